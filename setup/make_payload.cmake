# Builds the installer's payload archive: payload/ with the programs, the
# engine, the application's skins, the marker and the manifest, and the
# installer's own layout in skin/Install/. Called with STAGE, OUT, SKIN,
# NXDESK, NXUNINSTALL and ENGINE.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/payload ${STAGE}/skin/Install)
file(COPY ${NXDESK} DESTINATION ${STAGE}/payload)
file(COPY ${NXUNINSTALL} DESTINATION ${STAGE}/payload)
file(COPY ${ENGINE} DESTINATION ${STAGE}/payload)
file(COPY ${SKIN}/main ${SKIN}/UnInstall DESTINATION ${STAGE}/payload/skin)
file(COPY ${SKIN}/Install/progress_fore.png DESTINATION ${STAGE}/payload/skin/Install)
file(COPY ${SKIN}/Install/skin.xml ${SKIN}/Install/progress_fore.png DESTINATION ${STAGE}/skin/Install)
file(WRITE ${STAGE}/payload/folvane.marker "FOLVANE_PRODUCT_V1\n")
file(GLOB_RECURSE files RELATIVE ${STAGE}/payload ${STAGE}/payload/*)
list(SORT files)
set(manifest "FOLVANE_PRODUCT_V1\n")
foreach(f ${files})
  string(APPEND manifest "${f}\n")
endforeach()
file(WRITE ${STAGE}/payload/install-manifest.txt "${manifest}")
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip payload skin
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "payload archive not written")
endif()
