# SPDX-License-Identifier: Apache-2.0
# Installation: libfmana.so with its public headers under include/fmana/, a
# CMake package (find_package(fmana) gives fmana::fmana) and fmana.pc for
# pkg-config. The C++ interfaces beyond libfmana.so come as static libraries
# in the same package: fmana::core (the RDS decoder, fmana/rds_*.hpp),
# fmana::io (capture.hpp), fmana::synth (synth.hpp) and fmana::stream
# (stream.hpp). A program links either libfmana.so or the core, not both:
# the core holds the engine's code as well.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The build tree uses the source headers; an installed consumer gets the
# installed ones.
set_property(TARGET fmana PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>")
add_library(fmana::fmana ALIAS fmana)

install(TARGETS fmana
        EXPORT fmanaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# fmana.h is the C interface; engine.hpp the C++ engine libfmana.so exports;
# the number and message texts are header only.
set(fmana_headers fmana.h engine.hpp param_table.hpp number_text.hpp audio_messages.hpp
                  rds_group.hpp rds_station.hpp rds_decoder.hpp rds_names.hpp)
set(fmana_static_libraries fmana_core)
foreach(library io synth stream)
  if(TARGET fmana_${library})
    list(APPEND fmana_static_libraries fmana_${library})
  endif()
endforeach()
if(TARGET fmana_io)
  list(APPEND fmana_headers capture.hpp)
endif()
if(TARGET fmana_synth)
  list(APPEND fmana_headers synth.hpp)
endif()
if(TARGET fmana_stream)
  list(APPEND fmana_headers stream.hpp)
endif()
install(TARGETS ${fmana_static_libraries}
        EXPORT fmanaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
list(TRANSFORM fmana_headers PREPEND ${PROJECT_SOURCE_DIR}/include/fmana/)
install(FILES ${fmana_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fmana COMPONENT development)

set(FMANA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/fmana)
install(EXPORT fmanaTargets
        NAMESPACE fmana::
        DESTINATION ${FMANA_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/fmanaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/fmanaConfig.cmake
                              INSTALL_DESTINATION ${FMANA_CMAKE_DIR})
# 0.x: a new minor version may change the interface, so only the same
# major.minor satisfies a request.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/fmanaConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/fmanaConfig.cmake ${PROJECT_BINARY_DIR}/package/fmanaConfigVersion.cmake
        DESTINATION ${FMANA_CMAKE_DIR} COMPONENT development)

# pkg-config: paths relative to the directory the file is found in, so the
# install can be moved (cmake --install --prefix) and the multiarch libdir
# (lib/x86_64-linux-gnu) works as well as lib.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(FMANA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(FMANA_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(FMANA_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH FMANA_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" FMANA_PC_UP "${FMANA_PC_UP}")
  set(FMANA_PC_PREFIX "\${pcfiledir}/${FMANA_PC_UP}")
  set(FMANA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(FMANA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/fmana.pc.in ${PROJECT_BINARY_DIR}/package/fmana.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/fmana.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The command-line tool, where it is built.
if(TARGET fmana_cli)
  install(TARGETS fmana_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
endif()
