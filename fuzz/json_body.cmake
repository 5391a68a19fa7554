# The call body parser against nlohmann::json::parse on any bytes, both held to
# the depth limit: both accept or both refuse, for the same reason, and an
# accepted body gives the same value and the same text.
find_package(nlohmann_json REQUIRED)
add_executable(fuzz_json_body
  ${TALVO_SOURCE_DIR}/fuzz/json_body_fuzz.cpp
  ${TALVO_SOURCE_DIR}/vessel/src/json_body.cpp)
target_include_directories(fuzz_json_body PRIVATE ${TALVO_SOURCE_DIR}/vessel/src)
target_link_libraries(fuzz_json_body PRIVATE nlohmann_json::nlohmann_json)
