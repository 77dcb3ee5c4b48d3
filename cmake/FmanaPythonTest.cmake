# SPDX-License-Identifier: Apache-2.0
# fmana_python_test(<name> MODULES <module>... [ENVIRONMENT <VAR=value>...] COMMAND <script> [<arg>...])
# registers a test that runs a Python script with Debian's /usr/bin/python3.
# Where one of the modules is not installed the test is reported as skipped,
# naming the module and its Debian package, instead of failing. ENVIRONMENT
# sets variables for the test (PYTHONPATH for the fmana package, say).
function(fmana_python_test name)
  cmake_parse_arguments(ARG "" "" "MODULES;ENVIRONMENT;COMMAND" ${ARGN})
  list(JOIN ARG_MODULES "," modules)
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/python_test.py ${modules} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
