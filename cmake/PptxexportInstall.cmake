# Installation of the library: the shared library, the public header, a CMake package
# (find_package(pptxexport) gives the imported target pptxexport::pptxexport) and a pkg-config
# file. Both package descriptions are relocatable: they find the prefix from where they lie.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PPTXEXPORT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pptxexport)

install(TARGETS pptxexport EXPORT pptxexportTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/pptxexport DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

install(EXPORT pptxexportTargets NAMESPACE pptxexport:: DESTINATION ${PPTXEXPORT_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pptxexportConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cmake/pptxexportConfig.cmake
                              INSTALL_DESTINATION ${PPTXEXPORT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/pptxexportConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/pptxexportConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/pptxexportConfigVersion.cmake
        DESTINATION ${PPTXEXPORT_CMAKE_DIR} COMPONENT development)

# pkg-config: the prefix is taken relative to the folder of the .pc file, so that
# `cmake --install --prefix DIR` gives a working file for any DIR.
set(PPTXEXPORT_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(PPTXEXPORT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(PPTXEXPORT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(PPTXEXPORT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _pptxexport_pc_up /${PPTXEXPORT_PC_DIR} /)
  string(REGEX REPLACE "/$" "" _pptxexport_pc_up "${_pptxexport_pc_up}")
  set(PPTXEXPORT_PC_PREFIX "\${pcfiledir}/${_pptxexport_pc_up}")
  set(PPTXEXPORT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(PPTXEXPORT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/pptxexport.pc.in ${PROJECT_BINARY_DIR}/cmake/pptxexport.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/pptxexport.pc DESTINATION ${PPTXEXPORT_PC_DIR} COMPONENT development)

# The licence notices of the libraries it uses (zlib, libxml2), installed with it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/NOTICES.txt
                   COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/notices linux ${PROJECT_BINARY_DIR}/NOTICES.txt
                   DEPENDS ${PROJECT_SOURCE_DIR}/scripts/notices VERBATIM)
add_custom_target(pptx-notices ALL DEPENDS ${PROJECT_BINARY_DIR}/NOTICES.txt)
install(FILES ${PROJECT_BINARY_DIR}/NOTICES.txt DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
