# SPDX-License-Identifier: Apache-2.0
# Checks the dynamic symbols that libfmana.so defines: the C symbols are
# exactly the exports listed in the public header (FMANA_EXPORTS), and every
# C++ symbol lies in namespace fmana. Run as
#   cmake -DLIBRARY=<path to libfmana.so> -DHEADER=<path to fmana.h> -P exported_symbols.cmake
cmake_minimum_required(VERSION 3.25)

# One entry of the list per line: "    X(name, (parameters), (arguments))".
file(READ "${HEADER}" header_text)
string(REGEX MATCHALL "\n *X\\([A-Za-z_][A-Za-z0-9_]*," entries "${header_text}")
set(exports "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n *X\\(([A-Za-z_][A-Za-z0-9_]*),$" "\\1" name "${entry}")
  list(APPEND exports "${name}")
endforeach()
if(NOT exports)
  message(FATAL_ERROR "no exports listed in ${HEADER}")
endif()
set(required ${exports})

execute_process(COMMAND nm -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(found "")
set(bad "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "^_Z")
    # C++: fmana::Engine and whatever else the compiler exports must stay in
    # namespace fmana (plain or as type information / vtable).
    if(NOT name MATCHES "^_Z(T[ISV])?N5fmana")
      list(APPEND bad "${name}")
    endif()
  elseif(name IN_LIST exports)
    list(APPEND found "${name}")
  else()
    list(APPEND bad "${name}")
  endif()
endforeach()

foreach(name IN LISTS required)
  if(NOT name IN_LIST found)
    message(FATAL_ERROR "libfmana.so does not export ${name}")
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "libfmana.so exports symbols outside its interface: ${bad}")
endif()
list(LENGTH found count)
message(STATUS "libfmana.so exports ${count} C functions: ${found}")
