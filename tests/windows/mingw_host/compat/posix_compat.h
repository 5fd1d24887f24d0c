// Force-included into the shared test and benchmark programs when they are built with MinGW:
// the few POSIX calls they make, on the C runtime of Windows.
#pragma once

#include <direct.h>
#include <stdlib.h>
#include <string.h>

inline char* mkdtemp(char* pattern) {
    if (_mktemp_s(pattern, strlen(pattern) + 1) != 0 || _mkdir(pattern) != 0) return nullptr;
    return pattern;
}

inline int setenv(const char* name, const char* value, int) {
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
