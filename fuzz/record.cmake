# The shared record's reader: any text either gives nothing or a record that
# keeps the rules and reads back the same from its stored form.
add_executable(fuzz_record
  ${TALVO_SOURCE_DIR}/fuzz/record_fuzz.cpp
  ${TALVO_SOURCE_DIR}/shared-signin/src/shared_record.cpp
  ${TALVO_SOURCE_DIR}/shared-signin/src/wall_clock.cpp)
target_include_directories(fuzz_record PRIVATE
  ${TALVO_SOURCE_DIR}/shared-signin/include ${TALVO_SOURCE_DIR}/shared-signin/src)
