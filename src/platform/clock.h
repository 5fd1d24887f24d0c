// Time of writing.
#pragma once

#include <cstdint>
#include <string>

namespace pptx::platform {

// Seconds since 1970-01-01 00:00 UTC. When the environment variable SOURCE_DATE_EPOCH holds a
// valid integer, that value is the time of writing, so the same calls give identical packages.
std::int64_t TimeOfWriting();

// W3CDTF in UTC with seconds: "2026-12-22T19:30:00Z".
std::string FormatW3cdtf(std::int64_t secondsSinceEpoch);

// MS-DOS date and time of a ZIP entry (local header and central directory) for the time.
void ToDosDateTime(std::int64_t secondsSinceEpoch, std::uint16_t* dosDate, std::uint16_t* dosTime);

}  // namespace pptx::platform
