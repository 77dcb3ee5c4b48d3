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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# fmana_benchmark(<name> SOURCES ... [LIBS ...]) builds one Google Benchmark binary.
function(fmana_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE fmana_core fmana_warnings benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
  # The benchmark input shared by the subsystems: #include "bench_signal.hpp".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# fmana_operation(<code> <function>) registers an engine operation: the
# function (void <function>(fmana::OperationContext&)) runs for the one-letter
# code. The engine's operation list is generated from these calls, so a
# subsystem adds an operation in its own CMakeLists.txt.
function(fmana_operation code name)
  set_property(GLOBAL APPEND PROPERTY FMANA_OPERATIONS "X('${code}', ${name})")
endfunction()

# Writes the generated operation list header; called once all subsystems
# have registered their operations.
function(fmana_write_operation_list)
  get_property(operations GLOBAL PROPERTY FMANA_OPERATIONS)
  list(JOIN operations " \\\n    " FMANA_OPERATION_LINES)
  configure_file(${PROJECT_SOURCE_DIR}/src/engine/operation_list.hpp.in
                 ${PROJECT_BINARY_DIR}/generated/engine/operation_list.hpp @ONLY)
endfunction()
