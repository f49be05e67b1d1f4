# The life cycle of the five pens built on the stroke engine or the pen record alone.
if(TARGET test_plugins_pens_lifecycle)
  target_link_libraries(test_plugins_pens_lifecycle PRIVATE qlresources)
  add_dependencies(test_plugins_pens_lifecycle feltmark crayonette plumebrush bendline rampfill)
  target_compile_definitions(test_plugins_pens_lifecycle PRIVATE
    QL_FELTMARK_PATH="$<TARGET_FILE:feltmark>" QL_CRAYONETTE_PATH="$<TARGET_FILE:crayonette>"
    QL_PLUMEBRUSH_PATH="$<TARGET_FILE:plumebrush>" QL_BENDLINE_PATH="$<TARGET_FILE:bendline>"
    QL_RAMPFILL_PATH="$<TARGET_FILE:rampfill>")
endif()
