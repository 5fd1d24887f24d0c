/*
 * Maps each status to a string literal, so the returned pointer stays valid for the whole run and
 * is not to be freed.
 */
#include "package/package_status.h"

namespace pptx::package {

const char* Describe(PackageStatus status) {
    switch (status) {
        case PackageStatus::kOk: return "ok";
        case PackageStatus::kTargetFailed: return "the output target failed";
        case PackageStatus::kOutOfMemory: return "out of memory";
        case PackageStatus::kCompressionFailed: return "compression failed";
        case PackageStatus::kRefused: return "operation refused by the container";
        case PackageStatus::kDeliveryFailed: return "the memory image could not be delivered";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

}  // namespace pptx::package
