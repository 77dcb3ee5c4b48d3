# SPDX-License-Identifier: Apache-2.0
# fmana_python_test(<name> MODULES <module>... COMMAND <script> [<arg>...])
# registers a test that runs a Python script with Debian's /usr/bin/python3.
# Where one of the modules is not installed the test is reported as skipped,
# naming the module and its Debian package, instead of failing.
function(fmana_python_test name)
  cmake_parse_arguments(ARG "" "" "MODULES;COMMAND" ${ARGN})
  list(JOIN ARG_MODULES "," modules)
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/python_test.py ${modules} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
