# The gradient tool's test loads the built library and reads the program's resources.
if(TARGET test_plugins_pens_rampfill)
  target_link_libraries(test_plugins_pens_rampfill PRIVATE qlresources)
  add_dependencies(test_plugins_pens_rampfill Rampfill)
  target_compile_definitions(test_plugins_pens_rampfill PRIVATE QL_RAMPFILL_PATH="$<TARGET_FILE:Rampfill>")
endif()
# The row-at-a-time gradient is tested against the pixel-at-a-time ramp.
if(TARGET test_plugins_pens_rampfill)
  target_include_directories(test_plugins_pens_rampfill PRIVATE ${CMAKE_SOURCE_DIR}/plugins/pens/Rampfill)
endif()
