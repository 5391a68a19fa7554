# The URL parser: parse never fails on its own serialisation, and reparsing
# gives the same serialisation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_URL_ICU REQUIRED IMPORTED_TARGET icu-uc)
add_executable(fuzz_url
  ${TALVO_SOURCE_DIR}/fuzz/url_fuzz.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/host.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/parser.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/text.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/url.cpp)
target_include_directories(fuzz_url PRIVATE ${TALVO_SOURCE_DIR}/vessel/url/include)
target_link_libraries(fuzz_url PRIVATE PkgConfig::FUZZ_URL_ICU)
