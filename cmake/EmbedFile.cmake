# talvo_embed_file(TARGET <lib> INPUT <file> SYMBOL <name> [NAMESPACE <ns>])
# Makes a static library whose one header declares
#   inline constexpr std::string_view <ns>::<name>
# holding the bytes of INPUT, regenerated whenever INPUT changes.
function(talvo_embed_file)
  cmake_parse_arguments(E "" "TARGET;INPUT;SYMBOL;NAMESPACE;HEADER" "" ${ARGN})
  if(NOT E_NAMESPACE)
    set(E_NAMESPACE talvo::embedded)
  endif()
  if(NOT E_HEADER)
    set(E_HEADER "${E_SYMBOL}.h")
  endif()
  set(out_dir ${CMAKE_BINARY_DIR}/generated/embedded)
  set(out ${out_dir}/${E_HEADER})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${E_INPUT} -DOUTPUT=${out} -DSYMBOL=${E_SYMBOL}
            -DNAMESPACE=${E_NAMESPACE} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_file_run.cmake
    DEPENDS ${E_INPUT} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_file_run.cmake
    COMMENT "Embedding ${E_INPUT}"
    VERBATIM)
  add_custom_target(${E_TARGET}_gen DEPENDS ${out})
  add_library(${E_TARGET} INTERFACE)
  add_dependencies(${E_TARGET} ${E_TARGET}_gen)
  target_include_directories(${E_TARGET} INTERFACE ${CMAKE_BINARY_DIR}/generated)
endfunction()
