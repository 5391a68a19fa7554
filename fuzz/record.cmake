# The shared record's reader: any text either gives nothing or a record that
# keeps the rules and reads back the same from its stored form.
add_executable(fuzz_record
  ${TALVO_SOURCE_DIR}/fuzz/record_fuzz.cpp
  ${TALVO_SOURCE_DIR}/shared-signin/src/shared_record.cpp
  ${TALVO_SOURCE_DIR}/shared-signin/src/wall_clock.cpp)
target_include_directories(fuzz_record PRIVATE ${TALVO_SOURCE_DIR}/shared-signin/src)
target_compile_options(fuzz_record PRIVATE ${sanitize})
target_link_options(fuzz_record PRIVATE ${sanitize})
# libFuzzer's runtime on this machine is built against libstdc++ (named by file,
# as clang turns -lstdc++ into libc++).
target_link_options(fuzz_record PRIVATE -l:libstdc++.so.6)
