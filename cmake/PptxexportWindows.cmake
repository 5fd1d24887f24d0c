# The Windows build (cross-compiled with MinGW-w64, see cmake/toolchain-i686-w64-mingw32.cmake):
# pptxexport.dll on zlib, libdeflate and libxml2 linked statically, and the tests that run under Wine.
find_package(ZLIB REQUIRED)
find_package(Libdeflate REQUIRED)
find_package(LibXml2 REQUIRED)
# libxml2 is a static library here: its declarations must not ask for DLL imports.
add_compile_definitions(LIBXML_STATIC)
# Debugging information for the separate symbols file (pptxexport.debug), with the source and
# build folders named alike wherever the build runs, so that the same sources give the same
# bytes. -g changes no generated code.
add_compile_options(-g -ffile-prefix-map=${PROJECT_SOURCE_DIR}=pptxexport -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
# A host built with Microsoft's compiler keeps the stack 4-byte aligned, while GCC assumes 16
# bytes on entry: code that keeps SSE values on the stack (the SHA-256 of the media store) would
# then fault on an aligned access. Every function that needs more alignment realigns its frame.
add_compile_options(-mincoming-stack-boundary=2)
# The version resource (windres).
enable_language(RC)

# The DLL and every test program in one folder, where Windows finds the DLL for the programs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_subdirectory(src)

# The licence notices of what the DLL has linked in, beside it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/NOTICES.txt
                   COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/notices windows
                           ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/NOTICES.txt
                   DEPENDS ${PROJECT_SOURCE_DIR}/scripts/notices VERBATIM)
add_custom_target(pptx-notices ALL DEPENDS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/NOTICES.txt)

# What a Windows host receives (scripts/build-windows --package archives this tree): the DLL,
# its symbols and notices in bin, the import library and module-definition file in lib, the
# header, and a short README.
install(FILES $<TARGET_FILE:pptxexport> ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/pptxexport.debug
              ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/NOTICES.txt DESTINATION bin)
install(FILES $<TARGET_LINKER_FILE:pptxexport> DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/src/api/exports.def DESTINATION lib RENAME pptxexport.def)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/pptxexport DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt DESTINATION . RENAME README.txt)
if(PPTXEXPORT_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
