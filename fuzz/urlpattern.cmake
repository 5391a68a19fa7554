# URL patterns and label globs on any text, with the URL parser beneath them.
add_executable(fuzz_urlpattern ${TALVO_SOURCE_DIR}/fuzz/urlpattern_fuzz.cpp)
target_link_libraries(fuzz_urlpattern PRIVATE vessel_url)
