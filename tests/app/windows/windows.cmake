# Editor windows: their tests open the real dialogs from the program's resource table.
if(TARGET test_app_windows)
  target_link_libraries(test_app_windows PRIVATE qlresources)
endif()
# The animated-GIF export is read back with giflib.
if(TARGET test_app_windows)
  find_package(GIF REQUIRED)
  target_link_libraries(test_app_windows PRIVATE GIF::GIF)
endif()
