# One bad-input case of pptx-replay: the layout is copied into a fresh folder and replayed there,
# so that the message (which names the layout as given) is the same on every machine.
#   -DTOOL= -DCASE_DIR= -DCASE= -DSTATUS= -DOUTPUT= -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
file(COPY ${CASE_DIR}/${CASE}.json DESTINATION ${WORK})
execute_process(COMMAND ${TOOL} ${CASE}.json -o ${OUTPUT} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${CASE_DIR}/${CASE}.stderr expected)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; stderr:\n${err}")
endif()
if(NOT err STREQUAL expected)
  message(FATAL_ERROR "stderr:\n${err}\nexpected:\n${expected}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "nothing belongs on stdout, got:\n${out}")
endif()
file(GLOB left RELATIVE ${WORK} LIST_DIRECTORIES true ${WORK}/* ${WORK}/.* ${WORK}/out/* ${WORK}/out/.*)
list(REMOVE_ITEM left ${CASE}.json out)
if(left)
  message(FATAL_ERROR "files left behind: ${left}")
endif()
