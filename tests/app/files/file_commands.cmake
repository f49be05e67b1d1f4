# File commands: a test loader and a test saver, built into a folder of their
# own (never beside the program, whose scan would load them).
set(QL_FILE_COMMANDS_PLUGIN_DIR ${CMAKE_BINARY_DIR}/file_commands_plugins)
ql_add_plugin(fc_loader SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_commands_plugin.cc
              OUTPUT_DIRECTORY ${QL_FILE_COMMANDS_PLUGIN_DIR} LIBRARIES qlplatform
              DEFINITIONS FC_DECODER FC_FLAGS=0x2002 [[FC_FILE_TYPE="Test(*.TST)"]])
ql_add_plugin(fc_saver SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_commands_plugin.cc
              OUTPUT_DIRECTORY ${QL_FILE_COMMANDS_PLUGIN_DIR} LIBRARIES qlplatform
              DEFINITIONS FC_ENCODER FC_FLAGS=0x2001 [[FC_FILE_TYPE="Test save(*.TST)"]])
if(TARGET test_app_files)
  add_dependencies(test_app_files fc_loader fc_saver)
  target_compile_definitions(test_app_files PRIVATE QL_FILE_COMMANDS_PLUGIN_DIR="${QL_FILE_COMMANDS_PLUGIN_DIR}")
endif()
