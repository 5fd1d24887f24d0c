// Locale names of LCIDs by binary search in the table of locale_names.cpp.
#include "platform/locale.h"

#include <algorithm>

namespace pptx::platform {

std::string LocaleNameFromLcid(std::uint32_t lcid) {
    const std::span<const LcidName> names = KnownLcidNames();
    const auto found = std::lower_bound(names.begin(), names.end(), lcid,
                                        [](const LcidName& entry, std::uint32_t id) { return entry.lcid < id; });
    if (found == names.end() || found->lcid != lcid) return std::string();
    return found->name;
}

}  // namespace pptx::platform
