// Nothing to prepare on POSIX systems: the C++ runtime throws under memory exhaustion
// (its exception globals are thread-local storage set up by the loader, and its emergency pool
// needs no allocation).
#include "api/raise.h"

namespace pptx::api {

bool PrepareCall() noexcept {
    return true;
}

}  // namespace pptx::api
