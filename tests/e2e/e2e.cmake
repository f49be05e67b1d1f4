# Shell: end-to-end checks of the real program (tests/e2e/check_*.py), each on
# a private X server started by the harness (quillet_e2e.py). They skip
# (code 77) when Xvfb, xdotool, ImageMagick's import or Pillow is missing.
# libxkbcommon-x11 hands strndup a buffer without a terminating zero, which
# strict string checks report inside that library; they are off here only.
find_program(QL_E2E_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(QL_E2E_PYTHON AND TARGET quillet)
  file(GLOB QL_E2E_CHECKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/check_*.py)
  set(QL_E2E_ENV ${QL_TEST_ENV})
  list(FILTER QL_E2E_ENV EXCLUDE REGEX "^(QT_QPA_PLATFORM|ASAN_OPTIONS)=")
  list(APPEND QL_E2E_ENV "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
       "PYTHONDONTWRITEBYTECODE=1")
  foreach(check ${QL_E2E_CHECKS})
    get_filename_component(name ${check} NAME_WE)
    string(REGEX REPLACE "^check_" "e2e_" name ${name})
    add_test(NAME ${name} COMMAND ${QL_E2E_PYTHON} ${check} $<TARGET_FILE:quillet>)
    # One at a time and alone: a loaded machine slows the program past what a person would wait.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QL_E2E_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL ON)
  endforeach()
  add_test(NAME e2e_no_display COMMAND ${QL_E2E_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/no_display.py $<TARGET_FILE:quillet>)
  set_tests_properties(e2e_no_display PROPERTIES ENVIRONMENT "${QL_E2E_ENV}" TIMEOUT 120)
endif()
