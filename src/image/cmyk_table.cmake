# The DeviceCMYK sample grid is third-party data that stays outside the
# repository. When the shared data folder is present beside the source tree,
# turn it into a source in the build tree; otherwise the engine samples a
# plain formula on the same grid.
set(NXPDF_CMYK_TABLE_FILE "${PROJECT_SOURCE_DIR}/../shared/data/device-cmyk-srgb.txt"
    CACHE FILEPATH "DeviceCMYK sample grid turned into a generated source when present")
if(EXISTS "${NXPDF_CMYK_TABLE_FILE}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NXPDF_CMYK_TABLE_FILE}")
  file(STRINGS "${NXPDF_CMYK_TABLE_FILE}" cmyk_lines REGEX "^[0-9]+ +[0-9]+ +[0-9]+ *$")
  list(LENGTH cmyk_lines cmyk_count)
  if(NOT cmyk_count EQUAL 6561)
    message(FATAL_ERROR "${NXPDF_CMYK_TABLE_FILE} holds ${cmyk_count} RGB triples instead of 6561")
  endif()
  set(cmyk_body "")
  foreach(line IN LISTS cmyk_lines)
    string(REGEX REPLACE "^([0-9]+) +([0-9]+) +([0-9]+) *$" "\\1,\\2,\\3," triple "${line}")
    string(APPEND cmyk_body "${triple}\n")
  endforeach()
  set(cmyk_out "${CMAKE_CURRENT_BINARY_DIR}/generated/device_cmyk_srgb_table.cpp")
  file(WRITE "${cmyk_out}.tmp"
    "// Generated from device-cmyk-srgb.txt at configure time; do not edit.\n"
    "#include <array>\n#include <cstdint>\n\n#include \"image/cmyk.h\"\n\n"
    "namespace nxpdf::pdf {\n"
    "extern const std::array<std::uint8_t, kCmykGridBytes> kDeviceCmykSrgbTable;\n"
    "const std::array<std::uint8_t, kCmykGridBytes> kDeviceCmykSrgbTable = {\n${cmyk_body}};\n"
    "}  // namespace nxpdf::pdf\n")
  file(COPY_FILE "${cmyk_out}.tmp" "${cmyk_out}" ONLY_IF_DIFFERENT)
  file(REMOVE "${cmyk_out}.tmp")
  target_sources(nxpdf_image PRIVATE "${cmyk_out}")
  target_compile_definitions(nxpdf_image PUBLIC NXPDF_HAVE_CMYK_TABLE=1)
  set(cmyk_built "sample grid from ${NXPDF_CMYK_TABLE_FILE}")
else()
  message(STATUS "DeviceCMYK sample grid not found at ${NXPDF_CMYK_TABLE_FILE}: "
                 "building the formula CMYK conversion instead")
  set(cmyk_built "formula (no sample grid at ${NXPDF_CMYK_TABLE_FILE})")
endif()
# Which of the two went in, for scripts that report the build (scripts/test.sh).
set(NXPDF_CMYK_TABLE_BUILT "${cmyk_built}" CACHE INTERNAL "DeviceCMYK conversion built into nxpdf_image")
