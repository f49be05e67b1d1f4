# The dialog templates are the program's own (its resource table) and the
# plug-ins' (loaded from the program's folder).
if(TARGET test_app_resources)
  target_link_libraries(test_app_resources PRIVATE qlresources)
  file(GLOB QL_FIT_PLUGIN_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/plugins/pens/* ${CMAKE_SOURCE_DIR}/plugins/formats/*
       ${CMAKE_SOURCE_DIR}/plugins/filters/*)
  foreach(dir ${QL_FIT_PLUGIN_DIRS})
    get_filename_component(name ${dir} NAME)
    if(TARGET ${name})
      add_dependencies(test_app_resources ${name})
    endif()
  endforeach()
endif()
