# SPDX-License-Identifier: Apache-2.0
# fmana_module(<subsystem> SOURCES ...) adds the sources of one subsystem to
# the core object library; each subsystem lists its own files, so adding a
# file touches only that subsystem's CMakeLists.txt.
function(fmana_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  target_sources(fmana_core PRIVATE ${ARG_SOURCES})
endfunction()

# fmana_gtest(<name> [SHARED_LIBRARY] SOURCES ... [LIBS ...]) builds one
# GoogleTest binary and registers its cases with CTest. It links the core
# library, or with SHARED_LIBRARY only libfmana.so, as a caller would.
function(fmana_gtest name)
  cmake_parse_arguments(ARG "SHARED_LIBRARY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_SHARED_LIBRARY)
    set(library fmana)
  else()
    set(library fmana_core)
  endif()
  target_link_libraries(${name} PRIVATE ${library} fmana_warnings GTest::gtest GTest::gtest_main ${ARG_LIBS})
  # Fixtures shared by several subsystems' tests: #include "support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Each case is labelled with its binary, so a run can select or leave out
  # whole binaries (ctest -L/-LE). In a cross build with an emulator
  # (CMAKE_CROSSCOMPILING_EMULATOR: the 32-bit build under qemu-i386 where
  # the kernel cannot run 32-bit code) the cases are listed and run through
  # it, and FMANA_TEST_EMULATOR holds its command line for a test that
  # starts one of the build's programs itself: the kernel would refuse it.
  set(properties TIMEOUT 600 LABELS ${name})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    list(APPEND properties ENVIRONMENT "FMANA_TEST_EMULATOR=${emulator}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# fmana_benchmark(<name> SOURCES ... [LIBS ...]) builds one Google Benchmark binary.
function(fmana_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE fmana_core fmana_warnings benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
  # The benchmark input shared by the subsystems: #include "bench_signal.hpp".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# fmana_operation(<code> <name> <function>) registers an engine operation:
# the function (void <function>(fmana::OperationContext&)) runs for the
# one-letter code, which code reads as fmana::Operation::<name>. The engine's
# operation list is generated from these calls, so a subsystem adds an
# operation in its own CMakeLists.txt.
function(fmana_operation code name function)
  set_property(GLOBAL APPEND PROPERTY FMANA_OPERATIONS "X('${code}', ${name}, ${function})")
endfunction()

# fmana_work_area(<member> <type> <header>) registers the fixed work buffers of
# a subsystem: a <type> (declared in <header>, relative to src/) becomes one
# member of every engine's workspace, reached through
# <type>& <member>_work(fmana::Workspace&), which the header declares. The
# engine holds the workspace without knowing what is in it.
function(fmana_work_area member type header)
  set_property(GLOBAL APPEND PROPERTY FMANA_WORK_MEMBERS ${member})
  set_property(GLOBAL APPEND PROPERTY FMANA_WORK_TYPES ${type})
  set_property(GLOBAL APPEND PROPERTY FMANA_WORK_HEADERS ${header})
endfunction()

# Writes the generated operation list and the workspace of the registered work
# areas; called once all subsystems have registered theirs.
function(fmana_write_engine_tables)
  get_property(operations GLOBAL PROPERTY FMANA_OPERATIONS)
  list(JOIN operations " \\\n    " FMANA_OPERATION_LINES)
  configure_file(${PROJECT_SOURCE_DIR}/src/engine/operation_list.hpp.in
                 ${PROJECT_BINARY_DIR}/generated/engine/operation_list.hpp @ONLY)

  get_property(members GLOBAL PROPERTY FMANA_WORK_MEMBERS)
  get_property(types GLOBAL PROPERTY FMANA_WORK_TYPES)
  get_property(headers GLOBAL PROPERTY FMANA_WORK_HEADERS)
  set(FMANA_WORK_INCLUDES "")
  set(FMANA_WORK_FIELDS "")
  set(FMANA_WORK_ACCESSORS "")
  foreach(member type header IN ZIP_LISTS members types headers)
    string(APPEND FMANA_WORK_INCLUDES "#include \"${header}\"\n")
    string(APPEND FMANA_WORK_FIELDS "    ${type} ${member};\n")
    string(APPEND FMANA_WORK_ACCESSORS "${type}& ${member}_work(Workspace& work) { return work.areas->${member}; }\n")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/src/engine/work_areas.cpp.in
                 ${PROJECT_BINARY_DIR}/generated/engine/work_areas.cpp @ONLY)
  target_sources(fmana_core PRIVATE ${PROJECT_BINARY_DIR}/generated/engine/work_areas.cpp)
endfunction()
