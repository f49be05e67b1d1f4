# Pens: the pen tests link the stroke engine and load the built pens.
if(TARGET test_plugins_pens)
  target_link_libraries(test_plugins_pens PRIVATE penengine qlresources)
  add_dependencies(test_plugins_pens Wetnib)
  target_compile_definitions(test_plugins_pens PRIVATE QL_WETNIB_PATH="$<TARGET_FILE:Wetnib>")
endif()
