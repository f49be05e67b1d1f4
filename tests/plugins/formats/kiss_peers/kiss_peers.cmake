# KiSS files written by the savers, read by outside KiSS readers (GIMP's
# CEL loader in batch mode); the savers are loaded from the output folder.
if(TARGET test_plugins_formats_kiss_peers)
  foreach(p Dollsheet Dollpress)
    if(TARGET ${p})
      add_dependencies(test_plugins_formats_kiss_peers ${p})
    endif()
  endforeach()
endif()
