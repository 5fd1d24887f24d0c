// The part of libzip's interface that the benchmark's read-back uses, for its MinGW build,
// where no libzip exists: opening a package always fails, so on Windows the benchmark runs
// with --export-only and the package is checked by its SHA-256 (the golden W1 package) instead.
#pragma once

#include <cstdint>

using zip_int64_t = std::int64_t;
using zip_uint64_t = std::uint64_t;
struct zip_t;
struct zip_file_t;
struct zip_error_t {
    int code;
};
struct zip_stat_t {
    zip_uint64_t valid;
    const char* name;
    zip_uint64_t size;
    zip_uint64_t comp_size;
    std::uint32_t crc;
    std::uint16_t comp_method;
};

#define ZIP_STAT_COMP_METHOD 0x0040u
#define ZIP_CM_STORE 0
#define ZIP_CM_DEFLATE 8
#define ZIP_RDONLY 16
#define ZIP_CHECKCONS 4

inline zip_t* zip_open(const char*, int, int* error) {
    *error = 1;
    return nullptr;
}
inline void zip_error_init_with_code(zip_error_t* error, int code) {
    error->code = code;
}
inline const char* zip_error_strerror(zip_error_t*) {
    return "reading packages back needs libzip, which the Windows build lacks (use --export-only)";
}
inline void zip_error_fini(zip_error_t*) {}
inline zip_int64_t zip_get_num_entries(zip_t*, int) {
    return 0;
}
inline void zip_stat_init(zip_stat_t* stat) {
    *stat = zip_stat_t{};
}
inline int zip_stat_index(zip_t*, zip_uint64_t, int, zip_stat_t*) {
    return -1;
}
inline zip_file_t* zip_fopen_index(zip_t*, zip_uint64_t, int) {
    return nullptr;
}
inline zip_int64_t zip_fread(zip_file_t*, void*, zip_uint64_t) {
    return -1;
}
inline int zip_fclose(zip_file_t*) {
    return 0;
}
inline void zip_discard(zip_t*) {}
