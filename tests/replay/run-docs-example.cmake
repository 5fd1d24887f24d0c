# The complete example of docs/replay-format.md runs as the document says: taken from the first
# ```json block after the "complete example" marker, saved beside a copy of examples/images.
#   -DTOOL= -DDOC= -DIMAGES= -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${IMAGES} DESTINATION ${WORK})
file(READ ${DOC} doc)
string(FIND "${doc}" "<!-- complete example -->" marker)
if(marker EQUAL -1)
  message(FATAL_ERROR "no complete example in ${DOC}")
endif()
string(SUBSTRING "${doc}" ${marker} -1 doc)
string(FIND "${doc}" "```json\n" start)
string(FIND "${doc}" "\n```\n" end)
math(EXPR start "${start} + 8")
math(EXPR length "${end} - ${start} + 1")
string(SUBSTRING "${doc}" ${start} ${length} json)
file(WRITE ${WORK}/notice.json "${json}")
execute_process(COMMAND ${TOOL} notice.json -o notice.pptx --validate WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "notice.pptx: 1 slide, 1 text box, 1 table, 1 picture, 1 rule line;")
  message(FATAL_ERROR "exit status ${status}\nstdout:\n${out}\nstderr:\n${err}")
endif()
