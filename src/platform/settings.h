// Settings store: KEY=VALUE lines in the file named by the environment variable
// PPTXEXPORT_SETTINGS. An absent file, an absent key and a malformed value all read as absent;
// so does anything but a regular file of at most 1 MiB (a FIFO or a device is never waited for).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pptx::platform {

// The integer value of key, or nothing.
std::optional<long long> SettingGetInt(std::string_view key);

// The same, from the text of a settings file (for tests and tools).
std::optional<long long> SettingGetIntFromText(std::string_view fileText, std::string_view key);

}  // namespace pptx::platform
