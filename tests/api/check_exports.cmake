# Fails unless the shared library's defined dynamic symbols are exactly the
# 17 nxpdf_ functions, each declared in the public header.
set(expected
  nxpdf_cancel nxpdf_convert_file nxpdf_convert_stream nxpdf_create nxpdf_create_v2
  nxpdf_destroy nxpdf_get_diagnostics nxpdf_get_last_error nxpdf_get_report nxpdf_get_warning
  nxpdf_options_init nxpdf_options_v2_init nxpdf_set_diagnostics_enabled nxpdf_set_font_resources
  nxpdf_set_text_flow_mode nxpdf_set_word_layout_feedback nxpdf_set_word_width_profile)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  # "address type name"; type A is the version node, not a symbol.
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +([^ ]+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported ${CMAKE_MATCH_2})
      if(NOT CMAKE_MATCH_1 STREQUAL "T")
        message(SEND_ERROR "exported symbol ${CMAKE_MATCH_2} is not a function (type ${CMAKE_MATCH_1})")
      endif()
    endif()
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  expected: ${expected}\n  exported: ${exported}")
endif()

file(READ ${HEADER} header)
foreach(name IN LISTS expected)
  if(NOT header MATCHES "NXPDF_API [a-z_ ]+\\*? *${name}\\(")
    message(FATAL_ERROR "${name} is not declared with NXPDF_API in ${HEADER}")
  endif()
endforeach()
message(STATUS "nxpdfconv exports exactly the 17 nxpdf_ functions")
