# The GIF tests check the engine against giflib.
if(TARGET test_engine)
  find_package(GIF REQUIRED)
  target_link_libraries(test_engine PRIVATE GIF::GIF)
endif()
