# Installs like a C library on Linux: the shared library with its SONAME
# links, the public header, the command-line converter and a pkg-config file.
include(GNUInstallDirs)

install(TARGETS nxpdfconv
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/nxpdf.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(TARGET nxpdf-convert)
  # Finds the library beside it wherever the tree is installed.
  file(RELATIVE_PATH bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(nxpdf-convert PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  install(TARGETS nxpdf-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

file(RELATIVE_PATH NXPDF_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" NXPDF_PC_TO_PREFIX "${NXPDF_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/nxpdfconv.pc.in ${PROJECT_BINARY_DIR}/nxpdfconv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nxpdfconv.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
