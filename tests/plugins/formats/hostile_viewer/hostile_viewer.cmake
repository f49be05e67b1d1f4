# Spiloader against a fake viewer plug-in that sits beside its own test
# program, away from the program's folder and the real viewer.
if(TARGET test_plugins_formats_hostile_viewer)
  set(QL_HOSTILE_DIR ${QL_OUT}/hostile_viewer)
  add_library(fake_ifmag SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_viewer.cc)
  target_link_libraries(fake_ifmag PRIVATE qlplatform)
  set_target_properties(fake_ifmag PROPERTIES PREFIX "" OUTPUT_NAME ifmag SUFFIX ".spi"
                        LIBRARY_OUTPUT_DIRECTORY ${QL_HOSTILE_DIR} CXX_VISIBILITY_PRESET hidden
                        INSTALL_RPATH "\$ORIGIN/..")
  set_target_properties(test_plugins_formats_hostile_viewer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QL_HOSTILE_DIR}
                        INSTALL_RPATH "\$ORIGIN/..")
  add_dependencies(test_plugins_formats_hostile_viewer fake_ifmag)
  if(TARGET Spiloader)
    add_dependencies(test_plugins_formats_hostile_viewer Spiloader)
  endif()
endif()
