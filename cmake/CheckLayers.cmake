# cmake -DSOURCE_DIR=src [-DLAYERS_FILE=...] -P CheckLayers.cmake
# Fails when a source file of src/ includes a project header ("folder/name.h") of a folder that
# is not its own and not below it. The allowed arrows are the layering of the library:
#   api -> parts, elements, xml, package, platform
#   parts -> elements, xml, package, platform
#   elements -> xml, platform
#   xml -> platform
#   package -> platform
#   platform -> (nothing)
# A folder of src/ that is not listed here fails as well, so a new folder gets its place in the
# layering on purpose.
cmake_policy(VERSION 3.25)
set(allowed_api parts elements xml package platform)
set(allowed_parts elements xml package platform)
set(allowed_elements xml platform)
set(allowed_xml platform)
set(allowed_package platform)
set(allowed_platform)
set(layers api parts elements xml package platform)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR is not set")
endif()
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(violations "")
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  if(NOT folder IN_LIST layers)
    string(APPEND violations "\n  src/${folder}/: a folder without a place in the layering")
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      if(line MATCHES "\"([a-z_]+)/[^\"]+\"")
        set(target ${CMAKE_MATCH_1})
        if(target STREQUAL folder OR NOT target IN_LIST layers)
          continue()
        endif()
        if(NOT target IN_LIST allowed_${folder})
          file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
          string(STRIP "${line}" line)
          string(APPEND violations "\n  src/${rel}: ${line} (${folder} may not include ${target})")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Includes against the layering:${violations}")
endif()
