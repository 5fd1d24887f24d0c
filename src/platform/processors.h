// The processors this process may run on, and the names of its threads.
#pragma once

namespace pptx::platform {

// The processors of the process's affinity mask (what `taskset` or a container grants), at
// least 1; the machine's processor count where the mask cannot be read.
unsigned UsableProcessors();

}  // namespace pptx::platform

namespace pptx::platform {

// Gives the calling thread a name that debuggers, `top -H` and the test harness show (at most
// 15 characters are kept).
void NameCurrentThread(const char* name);

}  // namespace pptx::platform
