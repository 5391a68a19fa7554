# The framework's argument readers on any call body, read as the IPC reads
# it: every reader answers a value, none or an "invalid args" text, and a
# body past the depth limit is refused with the reader's reason.
find_package(nlohmann_json REQUIRED)
add_executable(fuzz_vessel_args
  ${TALVO_SOURCE_DIR}/fuzz/vessel_args_fuzz.cpp
  ${TALVO_SOURCE_DIR}/vessel/src/invoke.cpp
  ${TALVO_SOURCE_DIR}/vessel/src/json_body.cpp
  ${TALVO_SOURCE_DIR}/text/quoted_literal.cpp
  ${TALVO_SOURCE_DIR}/text/text.cpp)
target_include_directories(fuzz_vessel_args PRIVATE
  ${TALVO_SOURCE_DIR}/vessel/include ${TALVO_SOURCE_DIR}/vessel/url/include
  ${TALVO_SOURCE_DIR}/vessel/src ${TALVO_SOURCE_DIR}/text/include)
target_link_libraries(fuzz_vessel_args PRIVATE PkgConfig::FUZZ_ICU nlohmann_json::nlohmann_json)
