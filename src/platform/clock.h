// Time of writing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pptx::platform {

// Seconds since 1970-01-01 00:00 UTC. When the environment variable SOURCE_DATE_EPOCH holds a
// valid integer, that value is the time of writing, so the same calls give identical packages.
std::int64_t TimeOfWriting();

// While a value is pinned, TimeOfWriting returns it: the recording of the calls takes the time
// once, pins it for the call that stamps the package, and keeps it, so that a replay stamps the
// same time. Nothing unpins. One thread, as everything in the library.
void PinTimeOfWriting(std::optional<std::int64_t> seconds);

// The value of a SOURCE_DATE_EPOCH text: decimal digits only (no sign, no spaces, nothing after
// them) of a value that fits a signed 64-bit integer; anything else gives nothing.
std::optional<std::int64_t> ParseEpochSeconds(std::string_view text);

// W3CDTF in UTC with seconds: "2026-12-22T19:30:00Z" (proleptic Gregorian calendar; a year
// outside 0000..9999 is written with its sign and all its digits).
std::string FormatW3cdtf(std::int64_t secondsSinceEpoch);

// MS-DOS date and time of a ZIP entry (local header and central directory) for the time, in
// UTC, seconds rounded down to even. Times before 1980 give 1980-01-01 00:00:00, times after
// 2107 give 2107-12-31 23:59:58. A null pointer receives nothing.
void ToDosDateTime(std::int64_t secondsSinceEpoch, std::uint16_t* dosDate, std::uint16_t* dosTime);

}  // namespace pptx::platform
