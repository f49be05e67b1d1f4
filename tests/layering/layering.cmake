# The include rules of the tree: levels of app/core and of the program above
# it (state, then canvas, files, windows and resources, then the shell), no
# include circle, the engine and plug-ins apart from the program, Qt only in
# platform/.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME layering COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_layering.py ${CMAKE_SOURCE_DIR})
endif()
