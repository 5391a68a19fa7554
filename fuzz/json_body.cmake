# The call body parser against nlohmann::json::parse on any bytes, both held to
# the depth limit: both accept or both refuse, for the same reason, and an
# accepted body gives the same value and the same text.
add_executable(fuzz_json_body ${TALVO_SOURCE_DIR}/fuzz/json_body_fuzz.cpp)
# The parser's header is the framework's own, beside its sources.
target_include_directories(fuzz_json_body PRIVATE ${TALVO_SOURCE_DIR}/vessel/src)
target_link_libraries(fuzz_json_body PRIVATE vessel_call)
