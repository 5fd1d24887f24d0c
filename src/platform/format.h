// Number formatting for attribute values. Never depends on the process locale (the engine may
// have called setlocale), and never uses fixed-size buffers that could truncate.
#pragma once

#include <cstdint>
#include <string>

namespace pptx::platform {

// "%d"
std::string FormatInt(std::int64_t value);
void AppendInt(std::string& out, std::int64_t value);
// "%u"
std::string FormatUnsigned(std::uint64_t value);
void AppendUnsigned(std::string& out, std::uint64_t value);
// "%06X" of the low 24 bits.
std::string FormatHex6(std::uint32_t rgb);
void AppendHex6(std::string& out, std::uint32_t rgb);
// "%02X" of one byte.
void AppendHex2(std::string& out, std::uint8_t byte);
// "%.2f": two decimals, rounded as printf rounds, ASCII '-' and '.'. Not-a-number and the
// infinities give "nan", "-nan", "inf" and "-inf", as printf gives them.
std::string FormatFixed2(double value);
void AppendFixed2(std::string& out, double value);
// "%.2f", then trailing '0' characters removed, then a trailing '.' removed:
// 12.5 -> "12.5", 12.0 -> "12", 0.004 -> "0", -1.5 -> "-1.5".
std::string FormatDecimal(double value);

}  // namespace pptx::platform
