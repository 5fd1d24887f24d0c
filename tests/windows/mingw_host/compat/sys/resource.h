// getrusage for the benchmark when it is built with MinGW: CPU time and peak working set of
// the process.
#pragma once

#include <windows.h>

#include <psapi.h>  // after windows.h, whose types it uses

#define RUSAGE_SELF 0

struct rusage {
    struct timeval ru_utime;
    struct timeval ru_stime;
    long ru_maxrss;  // KiB
};

inline int getrusage(int, struct rusage* usage) {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return -1;
    auto toTimeval = [](const FILETIME& t) {
        const unsigned long long units = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        struct timeval tv;
        tv.tv_sec = static_cast<long>(units / 10000000ull);
        tv.tv_usec = static_cast<long>(units % 10000000ull / 10);
        return tv;
    };
    usage->ru_utime = toTimeval(user);
    usage->ru_stime = toTimeval(kernel);
    PROCESS_MEMORY_COUNTERS counters{};
    usage->ru_maxrss = K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
                           ? static_cast<long>(counters.PeakWorkingSetSize / 1024)
                           : 0;
    return 0;
}
