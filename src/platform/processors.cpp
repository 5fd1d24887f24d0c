#include "platform/processors.h"

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <sys/prctl.h>
#endif

namespace pptx::platform {

unsigned UsableProcessors() {
#if defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

void NameCurrentThread(const char* name) {
#if defined(_WIN32)
    (void)name;  // thread descriptions need a newer Windows than the DLL supports
#else
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
#endif
}

}  // namespace pptx::platform
