# The Windows build (cross-compiled with MinGW-w64, see cmake/toolchain-i686-w64-mingw32.cmake):
# pptxexport.dll on zlib and libxml2 linked statically, and the tests that run under Wine.
find_package(ZLIB REQUIRED)
find_package(LibXml2 REQUIRED)
# libxml2 is a static library here: its declarations must not ask for DLL imports.
add_compile_definitions(LIBXML_STATIC)

# The DLL and every test program in one folder, where Windows finds the DLL for the programs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_subdirectory(src)
if(PPTXEXPORT_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
