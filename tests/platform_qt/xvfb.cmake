# The window layer end to end on a real X server: Xvfb through xvfb-run.
# libxkbcommon-x11 hands strndup a buffer without a terminating zero, which
# strict string checks report inside that library; they are off here only.
find_program(QL_XVFB_RUN xvfb-run)
if(QL_XVFB_RUN AND TARGET test_platform_qt)
  add_test(NAME test_platform_qt_xvfb
           COMMAND ${QL_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_platform_qt>)
  set(QL_XVFB_ENV ${QL_TEST_ENV})
  list(FILTER QL_XVFB_ENV EXCLUDE REGEX "^(QT_QPA_PLATFORM|ASAN_OPTIONS)=")
  list(APPEND QL_XVFB_ENV "QT_QPA_PLATFORM=xcb"
       "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1")
  set_tests_properties(test_platform_qt_xvfb PROPERTIES ENVIRONMENT "${QL_XVFB_ENV}" TIMEOUT 300)
endif()
