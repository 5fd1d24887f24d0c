# CTest driver: installs the build into a fresh prefix and runs consumer-test.sh on it.
# -DBUILD_DIR=... -DPREFIX=... -DSCRIPT=... [-DFLAGS=...]
file(REMOVE_RECURSE ${PREFIX})
foreach(component runtime development)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component ${component}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} --component ${component} failed")
  endif()
endforeach()
if(FLAGS)
  set(ENV{CXXFLAGS} "${FLAGS}")
  set(ENV{LDFLAGS} "${FLAGS}")
endif()
execute_process(COMMAND sh ${SCRIPT} ${PREFIX} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer-test.sh failed")
endif()
