# The sign pen's test loads the built library and reads the program's resources.
if(TARGET test_plugins_pens_feltmark)
  target_link_libraries(test_plugins_pens_feltmark PRIVATE qlresources)
  add_dependencies(test_plugins_pens_feltmark Feltmark)
  target_compile_definitions(test_plugins_pens_feltmark PRIVATE QL_FELTMARK_PATH="$<TARGET_FILE:Feltmark>")
endif()
