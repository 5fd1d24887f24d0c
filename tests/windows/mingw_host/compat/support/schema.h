// Stands in for the test suite's compiled schema set (see check/package_check.h beside this).
#pragma once

#include "check/package_check.h"

namespace pptx::test {

inline const check::SchemaSet& Schemas() {
    static const check::SchemaSet schemas;
    return schemas;
}

}  // namespace pptx::test
