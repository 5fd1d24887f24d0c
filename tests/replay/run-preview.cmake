# An example renders through LibreOffice: the tool's --preview must succeed (it fails on an
# "Error" line from soffice or a missing PDF), the PDF must have the expected page count, hold
# the example's text (white space and line breaks normalised on both sides, so that wrapping
# never decides) and pass the geometry checks (scripts/pdf-geometry). Prints "LibreOffice is not
# installed" (the test is then skipped).
#   -DTOOL= -DLAYOUT= -DDIR= -DPAGES= -DTEXTS=a^b^c [-DGEOMETRY=checks -DCHECKER=pdf-geometry]
get_filename_component(name ${LAYOUT} NAME_WE)
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${TOOL} ${LAYOUT} -o ${DIR}/${name}.pptx --preview ${DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(err MATCHES "LibreOffice is not installed")
  message("${err}")
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\nstdout:\n${out}\nstderr:\n${err}")
endif()
execute_process(COMMAND pdfinfo ${DIR}/${name}.pdf RESULT_VARIABLE status OUTPUT_VARIABLE info)
if(NOT status EQUAL 0 OR NOT info MATCHES "Pages: +([0-9]+)")
  message(FATAL_ERROR "pdfinfo cannot read ${DIR}/${name}.pdf:\n${info}")
endif()
if(NOT CMAKE_MATCH_1 EQUAL PAGES)
  message(FATAL_ERROR "${name}.pdf has ${CMAKE_MATCH_1} pages, expected ${PAGES}")
endif()
execute_process(COMMAND pdftotext -raw -enc UTF-8 ${DIR}/${name}.pdf - RESULT_VARIABLE status OUTPUT_VARIABLE text)
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
string(REPLACE "^" ";" texts "${TEXTS}")
foreach(t ${texts})
  string(REGEX REPLACE "[ \t\r\n]+" " " want "${t}")
  string(FIND "${flat}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "\"${t}\" is not in the text of ${name}.pdf:\n${text}")
  endif()
endforeach()
if(GEOMETRY)
  execute_process(COMMAND python3 ${CHECKER} ${DIR}/${name}.pdf ${GEOMETRY}
                  RESULT_VARIABLE status OUTPUT_VARIABLE checked ERROR_VARIABLE problem)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "geometry checks of ${name}.pdf (status ${status}):\n${checked}${problem}")
  endif()
  message("${checked}")
endif()
message("${out}")
