// Reads a .pptx back with libzip: the package checker's reader (check/zip_reader.h), under the
// names the tests use.
#pragma once

#include "check/zip_reader.h"

namespace pptx::test {

using check::PackageReader;
using check::ZipEntryInfo;

}  // namespace pptx::test
