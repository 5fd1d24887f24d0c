// The error value reaches the caller as a C++ exception of this runtime.
#include <pptxexport/pptxexport.h>

#include "api/raise.h"

namespace pptx::api {

void RaiseExportError() {
    throw ZATERR_EXPORT;
}

}  // namespace pptx::api
