# The shell's pure rules on any bytes: the quoted literal reads back to its
# text, and the locale rules take any environment values.
add_executable(fuzz_rules ${TALVO_SOURCE_DIR}/fuzz/rules_fuzz.cpp)
target_link_libraries(fuzz_rules PRIVATE talvo_rules talvo_text)
