# Whole-process benchmarks of the shipped shell against the bare web view,
# run in the end-to-end sandbox by hand: `cmake --build . --target bench_e2e`.
include(${CMAKE_SOURCE_DIR}/bench/e2e/BareWebview.cmake)
if(TARGET talvo-hvac)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(bench_e2e_commands)
  foreach(benchmark startup ipc memory update_throughput)
    list(APPEND bench_e2e_commands
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/e2e/run.py
                 --shell $<TARGET_FILE:talvo-hvac> --bare $<TARGET_FILE:bare_webview>
                 ${CMAKE_SOURCE_DIR}/bench/e2e/${benchmark}.py)
  endforeach()
  add_custom_target(bench_e2e ${bench_e2e_commands} DEPENDS talvo-hvac bare_webview
                    USES_TERMINAL VERBATIM)
endif()
