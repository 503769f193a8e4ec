# Installs like a C library on Linux: the shared library with its SONAME
# links, the public header, the command-line converter and a pkg-config file.
include(GNUInstallDirs)

install(TARGETS nxpdfconv
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/nxpdf.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(TARGET nxpdf-convert)
  # The installed converter finds the library beside it wherever the tree is
  # installed. It is linked on its own with that path from the start: a
  # build-tree program whose path the install rewrote would be padded with
  # empty entries, which load libraries from the current folder.
  file(RELATIVE_PATH bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  get_target_property(convert_sources nxpdf-convert SOURCES)
  get_target_property(convert_dir nxpdf-convert SOURCE_DIR)
  list(TRANSFORM convert_sources PREPEND "${convert_dir}/")
  add_executable(nxpdf-convert-installed ${convert_sources})
  target_link_libraries(nxpdf-convert-installed PRIVATE nxpdfconv)
  set_target_properties(nxpdf-convert-installed PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/installed
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  install(PROGRAMS $<TARGET_FILE:nxpdf-convert-installed> DESTINATION ${CMAKE_INSTALL_BINDIR}
    RENAME nxpdf-convert COMPONENT runtime)
endif()

file(RELATIVE_PATH NXPDF_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" NXPDF_PC_TO_PREFIX "${NXPDF_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/nxpdfconv.pc.in ${PROJECT_BINARY_DIR}/nxpdfconv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nxpdfconv.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
