# The image window's commands, the album and the colour chooser run on image
# windows of their own (tests/app/canvas/window_rig.h) and open the real
# dialogs, so they are a program of their own with the resource table.
if(TARGET test_app_windows_commands)
  target_link_libraries(test_app_windows_commands PRIVATE qlresources)
endif()
