# Shell: paste as a new image from another program's clipboard on a real X
# server (Xvfb through xvfb-run, xclip putting the image there). Strict string
# checks are off as for the window layer's Xvfb run (libxkbcommon-x11 hands
# strndup an unterminated buffer).
find_program(QL_SHELL_XVFB_RUN xvfb-run)
if(QL_SHELL_XVFB_RUN AND TARGET test_app_shell)
  add_test(NAME test_app_shell_paste_x11
           COMMAND ${QL_SHELL_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_app_shell>
                   --gtest_filter=FrameTest.PasteX11*)
  set(QL_SHELL_XVFB_ENV ${QL_TEST_ENV})
  list(FILTER QL_SHELL_XVFB_ENV EXCLUDE REGEX "^(QT_QPA_PLATFORM|ASAN_OPTIONS)=")
  list(APPEND QL_SHELL_XVFB_ENV "QT_QPA_PLATFORM=xcb" "QL_PASTE_X11=1"
       "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1")
  set_tests_properties(test_app_shell_paste_x11 PROPERTIES ENVIRONMENT "${QL_SHELL_XVFB_ENV}" TIMEOUT 300)
endif()
