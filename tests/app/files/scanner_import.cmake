# Scanner import: the stand-in source manager beside the test program, the
# test scanner in its own folder.
if(TARGET test_app_files)
  add_dependencies(test_app_files twain_32 qltestsource)
  target_compile_definitions(test_app_files PRIVATE QL_TWAIN_TEST_SOURCES="${QL_OUT}/twain_test_sources")
  target_include_directories(test_app_files PRIVATE ${CMAKE_SOURCE_DIR}/platform/twain)
endif()
