# The option dialogs' eyedropper shows the program's own cursor resource.
if(TARGET test_app_files)
  target_link_libraries(test_app_files PRIVATE qlresources)
endif()
