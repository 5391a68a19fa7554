# The shell's pure rules on any bytes: the quoted literal reads back to its
# text, and the locale rules take any environment values.
add_executable(fuzz_rules
  ${TALVO_SOURCE_DIR}/fuzz/rules_fuzz.cpp
  ${TALVO_SOURCE_DIR}/src/main/rules/locale.cpp
  ${TALVO_SOURCE_DIR}/text/quoted_literal.cpp
  ${TALVO_SOURCE_DIR}/text/text.cpp)
target_include_directories(fuzz_rules PRIVATE
  ${TALVO_SOURCE_DIR}/src/main/rules ${TALVO_SOURCE_DIR}/src/main/rules/include
  ${TALVO_SOURCE_DIR}/text/include)
target_link_libraries(fuzz_rules PRIVATE PkgConfig::FUZZ_ICU)
