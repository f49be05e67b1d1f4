# The filter plug-ins' tests load the libraries from the output folder.
if(TARGET test_plugins_filters)
  add_dependencies(test_plugins_filters Tonesift Tintswap Insetline Hemline Rimline)
endif()
