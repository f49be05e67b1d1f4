# The format plug-ins' tests load the libraries from the output folder.
if(TARGET test_plugins_formats)
  foreach(p Clutread Vramprint Pictoread Spinframe Dollsheet Scrollmark Dollpress Spiloader Reelwrite ifmag)
    if(TARGET ${p})
      add_dependencies(test_plugins_formats ${p})
    endif()
  endforeach()
endif()
