# Filter run: the recording test filter, built into a folder of its own
# (never beside the program, whose scan would load it).
set(QL_FILTER_RECORDER_DIR ${CMAKE_BINARY_DIR}/filter_run_fixtures)
ql_add_plugin(filter_run_recorder SOURCES ${CMAKE_CURRENT_LIST_DIR}/filter_run_recorder.c
              OUTPUT_DIRECTORY ${QL_FILTER_RECORDER_DIR})
target_include_directories(filter_run_recorder PRIVATE ${CMAKE_CURRENT_LIST_DIR})
if(TARGET test_app_shell)
  add_dependencies(test_app_shell filter_run_recorder Tonesift Tintswap Insetline Hemline Rimline)
  target_compile_definitions(test_app_shell PRIVATE
    QL_FILTER_RECORDER_PATH="$<TARGET_FILE:filter_run_recorder>")
endif()
