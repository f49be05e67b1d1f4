# ql_add_plugin(<name> SOURCES <files...> [OUTPUT_DIRECTORY <dir>] [DEFINITIONS <defs...>] [LIBRARIES <libs...>])
# Builds the plug-in library <name>.so (no "lib" prefix). Only the exports
# the interface header marks are visible: everything else is hidden, so the
# host sees _QLGetInfo and the export of the plug-in's kind. The library lands
# in the program's folder unless OUTPUT_DIRECTORY says otherwise (test
# fixtures must not sit beside the program, which would load them).
set(QL_PLUGIN_SDK_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
function(ql_add_plugin name)
  cmake_parse_arguments(PLUGIN "" "OUTPUT_DIRECTORY" "SOURCES;DEFINITIONS;LIBRARIES" ${ARGN})
  add_library(${name} SHARED ${PLUGIN_SOURCES})
  target_include_directories(${name} PRIVATE ${QL_PLUGIN_SDK_DIR})
  if(TARGET qlplatform)
    # Only the include path: a plug-in links the layer when it calls it.
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:qlplatform,INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
  if(PLUGIN_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${PLUGIN_DEFINITIONS})
  endif()
  if(PLUGIN_LIBRARIES)
    target_link_libraries(${name} PRIVATE ${PLUGIN_LIBRARIES})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  # A plug-in's own symbols bind inside it: the program exports names of the
  # same spelling (its resource table), which must never stand in for the
  # plug-in's (the address checker would also take them for one definition).
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  if(PLUGIN_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_OUTPUT_DIRECTORY})
  endif()
endfunction()
