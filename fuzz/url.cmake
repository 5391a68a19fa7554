# The URL parser: parse never fails on its own serialisation, and reparsing
# gives the same serialisation.
add_executable(fuzz_url ${TALVO_SOURCE_DIR}/fuzz/url_fuzz.cpp ${fuzz_url_parser_sources})
target_include_directories(fuzz_url PRIVATE ${TALVO_SOURCE_DIR}/vessel/url/include
                           ${TALVO_SOURCE_DIR}/text/include)
target_link_libraries(fuzz_url PRIVATE PkgConfig::FUZZ_ICU)
