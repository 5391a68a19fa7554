# The framework's argument readers on any call body: every reader answers a
# value, none or an "invalid args" text, and never fails otherwise.
add_executable(fuzz_vessel_args
  ${TALVO_SOURCE_DIR}/fuzz/vessel_args_fuzz.cpp
  ${TALVO_SOURCE_DIR}/vessel/src/invoke.cpp)
target_include_directories(fuzz_vessel_args PRIVATE
  ${TALVO_SOURCE_DIR}/vessel/include ${TALVO_SOURCE_DIR}/vessel/url/include)
target_link_libraries(fuzz_vessel_args PRIVATE PkgConfig::FUZZ_ICU)
