// Settings store: KEY=VALUE lines in the file named by the environment variable
// PPTXEXPORT_SETTINGS. An absent file, an absent key and a malformed value all read as absent;
// so does anything but a regular file of at most 1 MiB (a FIFO or a device is never waited for).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pptx::platform {

// The integer value of key, or nothing.
std::optional<long long> SettingGetInt(std::string_view key);

// The same, from the text of a settings file (for tests and tools).
std::optional<long long> SettingGetIntFromText(std::string_view fileText, std::string_view key);

// The text value of key (trimmed, never empty), or nothing: for settings that name something.
std::optional<std::string> SettingGetText(std::string_view key);
std::optional<std::string> SettingGetTextFromText(std::string_view fileText, std::string_view key);

// Every key of the store with the value its last line gives, sorted by key; empty without a
// readable store. What a recording of the calls keeps, so that a replay runs under the same
// settings.
std::vector<std::pair<std::string, std::string>> SettingsInForce();
std::vector<std::pair<std::string, std::string>> SettingsInForceFromText(std::string_view fileText);

}  // namespace pptx::platform
