# An example is written with --validate: exit 0, the summary line, and a valid package.
#   -DTOOL= -DLAYOUT= -DOUT= -DSLIDES=
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} ${LAYOUT} -o ${OUT} --validate
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\nstdout:\n${out}\nstderr:\n${err}")
endif()
set(slides_word slides)
if(SLIDES EQUAL 1)
  set(slides_word slide)
endif()
if(NOT out MATCHES "^[^\n]*: ${SLIDES} ${slides_word}, [0-9]+ text box(es)?, [0-9]+ tables?, [0-9]+ pictures?, [0-9]+ rule lines?; [1-9][0-9]* bytes written in [0-9.]+ m?s\n[^\n]*: valid \\(")
  message(FATAL_ERROR "unexpected output:\n${out}")
endif()
# No warning either, but those of the strict rules held back until the library's output meets
# them (check::kRulesAwaitingLibraryOutput), which say so.
string(REGEX REPLACE "[^\n]*: warning: [^\n]*\\(reported as a warning until the library writes it\\)\n" "" rest "${err}")
if(NOT rest STREQUAL "")
  message(FATAL_ERROR "unexpected stderr:\n${err}")
endif()
