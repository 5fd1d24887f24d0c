// Reading a package that may come from anyone: the sizes an archive declares are claims, so every
// entry is inflated in bounded chunks, counted against a limit and compared with its claim before
// anything is allocated for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pptx::replay {

// Nothing when every entry of the archive holds exactly the bytes it declares and none holds more
// than `maxEntryBytes` (nor all together more than `maxTotalBytes`); otherwise what is wrong. A
// file that is not a regular file, or not a ZIP archive, is left to the package check to report
// only when it is a regular file.
std::string ArchiveBeyondLimits(const std::filesystem::path& package, std::uint64_t maxEntryBytes,
                                std::uint64_t maxTotalBytes);

}  // namespace pptx::replay
