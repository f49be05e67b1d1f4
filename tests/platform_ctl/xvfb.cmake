# The control tests on a real X server (Xvfb through xvfb-run): the dialog
# shown on the screen, the clipboard shared with another program (xclip),
# and accented text typed into a dialog's edit (xdotool).
# Strict string checks are off as for the window layer's Xvfb run
# (libxkbcommon-x11 hands strndup an unterminated buffer).
find_program(QL_CTL_XVFB_RUN xvfb-run)
if(QL_CTL_XVFB_RUN AND TARGET test_platform_ctl)
  add_test(NAME test_platform_ctl_xvfb
           COMMAND ${QL_CTL_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_platform_ctl>
                   --gtest_filter=Dialog.EveryControlIsDrawn:ClipboardX11.*:Typing.XdotoolTypes*)
  set(QL_CTL_XVFB_ENV ${QL_TEST_ENV})
  list(FILTER QL_CTL_XVFB_ENV EXCLUDE REGEX "^(QT_QPA_PLATFORM|ASAN_OPTIONS)=")
  list(APPEND QL_CTL_XVFB_ENV "QT_QPA_PLATFORM=xcb" "QL_CLIPBOARD_X11=1"
       "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1")
  set_tests_properties(test_platform_ctl_xvfb PROPERTIES ENVIRONMENT "${QL_CTL_XVFB_ENV}" TIMEOUT 300)
endif()
