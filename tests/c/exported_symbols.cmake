# Checks the dynamic symbols that libfmana.so defines: the only C symbols are
# exports of the public header, every C++ symbol lies in namespace fmana, and
# the exports that must always work are there. Run as
#   cmake -DLIBRARY=<path to libfmana.so> -P exported_symbols.cmake
cmake_minimum_required(VERSION 3.25)

set(exports
  get_api_version setting_param_default
  fm_vsa_rf_analysis fm_vsa_fmdemod_spectrum
  audio_vsa_mono_analysis audio_vsa_stereo_analysis
  fm_vsa_mono_analysis fm_vsa_stereo_analysis fm_vsa_analysis
  fm_vsa_RDS_analysis)
set(required get_api_version setting_param_default)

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
