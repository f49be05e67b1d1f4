# Pen host: the recording test pen, built into a folder of its own (never
# beside the program, whose scan would load it) and found there by the scan.
set(QL_TEST_PEN_DIR ${CMAKE_BINARY_DIR}/pen_host_fixtures)
ql_add_plugin(test_pen SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pen.c OUTPUT_DIRECTORY ${QL_TEST_PEN_DIR})
target_include_directories(test_pen PRIVATE ${CMAKE_CURRENT_LIST_DIR})
if(TARGET test_app_canvas)
  add_dependencies(test_app_canvas test_pen)
  target_compile_definitions(test_app_canvas PRIVATE QL_TEST_PEN_DIR="${QL_TEST_PEN_DIR}")
endif()
