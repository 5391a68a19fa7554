# The framework's argument readers on any call body, read as the IPC reads
# it: every reader answers a value, none or an "invalid args" text, and a
# body past the depth limit is refused with the reader's reason.
add_executable(fuzz_vessel_args ${TALVO_SOURCE_DIR}/fuzz/vessel_args_fuzz.cpp)
target_include_directories(fuzz_vessel_args PRIVATE ${TALVO_SOURCE_DIR}/vessel/src)
target_link_libraries(fuzz_vessel_args PRIVATE vessel_call)
