# The URL parser: parse never fails on its own serialisation, and reparsing
# gives the same serialisation.
add_executable(fuzz_url ${TALVO_SOURCE_DIR}/fuzz/url_fuzz.cpp)
target_link_libraries(fuzz_url PRIVATE vessel_url)
