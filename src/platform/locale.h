// Locale names of Windows locale identifiers (LCIDs), as Windows names them ("en-US",
// "zh-CN", "sr-Latn-RS"). An identifier without a name gives the empty string.
#pragma once

#include <cstdint>
#include <string>

namespace pptx::platform {

std::string LocaleNameFromLcid(std::uint32_t lcid);

}  // namespace pptx::platform
