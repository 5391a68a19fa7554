# URL patterns and label globs on any text, with the URL parser beneath them.
add_executable(fuzz_urlpattern
  ${TALVO_SOURCE_DIR}/fuzz/urlpattern_fuzz.cpp
  ${fuzz_url_parser_sources}
  ${TALVO_SOURCE_DIR}/vessel/url/src/glob.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/urlpattern.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/urlpattern_canonicalize.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/urlpattern_matcher.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/urlpattern_parser.cpp
  ${TALVO_SOURCE_DIR}/vessel/url/src/urlpattern_tokenizer.cpp)
target_include_directories(fuzz_urlpattern PRIVATE ${TALVO_SOURCE_DIR}/vessel/url/include
                           ${TALVO_SOURCE_DIR}/text/include)
target_link_libraries(fuzz_urlpattern PRIVATE PkgConfig::FUZZ_ICU)
