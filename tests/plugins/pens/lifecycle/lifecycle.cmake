# The life cycle of the five pens built on the stroke engine or the pen record alone.
if(TARGET test_plugins_pens_lifecycle)
  target_link_libraries(test_plugins_pens_lifecycle PRIVATE qlresources)
  add_dependencies(test_plugins_pens_lifecycle Feltmark Crayonette Plumebrush Bendline Rampfill)
  target_compile_definitions(test_plugins_pens_lifecycle PRIVATE
    QL_FELTMARK_PATH="$<TARGET_FILE:Feltmark>" QL_CRAYONETTE_PATH="$<TARGET_FILE:Crayonette>"
    QL_PLUMEBRUSH_PATH="$<TARGET_FILE:Plumebrush>" QL_BENDLINE_PATH="$<TARGET_FILE:Bendline>"
    QL_RAMPFILL_PATH="$<TARGET_FILE:Rampfill>")
endif()
