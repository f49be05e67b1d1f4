# The AVI writer is inside the platform library with hidden symbols; its
# tests build their own copy to reach a writer with a smaller largest size.
if(TARGET test_platform)
  target_sources(test_platform PRIVATE ${CMAKE_SOURCE_DIR}/platform/src/avi_writer.cpp)
  target_include_directories(test_platform PRIVATE ${CMAKE_SOURCE_DIR}/platform/src)
  target_link_libraries(test_platform PRIVATE qlcommon)
endif()
