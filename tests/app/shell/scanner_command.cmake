# Scanner commands: the stand-in source manager beside the test program, the
# test scanner in its own folder.
if(TARGET test_app_shell)
  add_dependencies(test_app_shell twain_32 qltestsource)
  target_compile_definitions(test_app_shell PRIVATE QL_TWAIN_TEST_SOURCES="${QL_OUT}/twain_test_sources")
  target_include_directories(test_app_shell PRIVATE ${CMAKE_SOURCE_DIR}/platform/twain)
endif()
