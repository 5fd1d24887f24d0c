# The geometry checks can fail: every claim of a file of false claims about a sample must be
# reported as failed, and lo-check must then exit 1.
#   -DLO_CHECK= -DCHECKS= -DFILE=
execute_process(COMMAND ${LO_CHECK} --geometry ${CHECKS} ${FILE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 77)
  message("${err}")
  return()
endif()
file(STRINGS ${CHECKS} lines REGEX "^(words|ink) ")
string(REGEX MATCHALL "\nFAIL  (words|ink) " failed "\n${out}")
string(REGEX MATCHALL "\nPASS  (words|ink) " passed "\n${out}")
list(LENGTH lines claims)
list(LENGTH failed failures)
if(NOT status EQUAL 1 OR passed OR NOT failures EQUAL claims OR NOT out MATCHES "PASS  LibreOffice opened")
  message(FATAL_ERROR "every false claim must fail (exit status ${status}):\n${out}\n${err}")
endif()
message("${out}")
