/*
 * Thin wrappers over the os layer, with a standard-library fallback for the processor count.
 */
#include "platform/processors.h"

#include <thread>

#include "platform/os.h"

namespace pptx::platform {

unsigned UsableProcessors() {
    if (const std::optional<unsigned> count = os::AffinityProcessors()) return *count;
    const unsigned machine = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when it cannot tell.
    return machine > 0 ? machine : 1;
}

void NameCurrentThread(const char* name) {
    os::NameCurrentThread(name);
}

}  // namespace pptx::platform
