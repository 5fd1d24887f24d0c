// Locale names of Windows locale identifiers (LCIDs), as Windows names them ("en-US",
// "zh-CN", "sr-Latn-RS"). An identifier without a name gives the empty string.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pptx::platform {

std::string LocaleNameFromLcid(std::uint32_t lcid);

// One identifier and its name.
struct LcidName {
    std::uint32_t lcid;
    const char* name;
};

// Every identifier that has a name, in strictly ascending order of identifier.
std::span<const LcidName> KnownLcidNames();

}  // namespace pptx::platform
