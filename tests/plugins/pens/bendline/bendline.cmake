# The curve pen's test loads the built library and reads the program's resources.
if(TARGET test_plugins_pens_bendline)
  target_link_libraries(test_plugins_pens_bendline PRIVATE qlresources)
  add_dependencies(test_plugins_pens_bendline Bendline)
  target_compile_definitions(test_plugins_pens_bendline PRIVATE QL_BENDLINE_PATH="$<TARGET_FILE:Bendline>")
endif()
