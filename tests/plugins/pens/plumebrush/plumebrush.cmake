# The brush pen's test loads the built library, reads the program's resources
# and checks the stroke engine's wide kernels.
if(TARGET test_plugins_pens_plumebrush)
  target_link_libraries(test_plugins_pens_plumebrush PRIVATE penengine qlresources)
  add_dependencies(test_plugins_pens_plumebrush Plumebrush)
  target_compile_definitions(test_plugins_pens_plumebrush PRIVATE QL_PLUMEBRUSH_PATH="$<TARGET_FILE:Plumebrush>")
endif()
