# The shared record's reader: any text either gives nothing or a record that
# keeps the rules and reads back the same from its stored form.
add_executable(fuzz_record ${TALVO_SOURCE_DIR}/fuzz/record_fuzz.cpp)
target_link_libraries(fuzz_record PRIVATE shared_signin_record)
