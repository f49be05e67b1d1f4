# The colour pencil's test loads the built library and reads the program's resources.
if(TARGET test_plugins_pens_crayonette)
  target_link_libraries(test_plugins_pens_crayonette PRIVATE qlresources)
  add_dependencies(test_plugins_pens_crayonette Crayonette)
  target_compile_definitions(test_plugins_pens_crayonette PRIVATE QL_CRAYONETTE_PATH="$<TARGET_FILE:Crayonette>")
endif()
