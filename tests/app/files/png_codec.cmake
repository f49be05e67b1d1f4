# The codec tests compare with zlib and libpng.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
if(TARGET test_app_files)
  target_link_libraries(test_app_files PRIVATE ZLIB::ZLIB PNG::PNG)
endif()
