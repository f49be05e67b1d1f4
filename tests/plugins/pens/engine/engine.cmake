# The stroke engine's fast paths are tested against its plain forms.
if(TARGET test_plugins_pens_engine)
  target_link_libraries(test_plugins_pens_engine PRIVATE penengine)
endif()
