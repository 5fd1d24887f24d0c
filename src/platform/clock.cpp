// Time of writing and its two written forms (core properties, ZIP entries).
#include "platform/clock.h"

#include <charconv>

#include "platform/os.h"

namespace pptx::platform {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Broken-down UTC time. The year is 64-bit: every int64 second count has one.
struct UtcTime {
    std::int64_t year;
    int month;  // 1..12
    int day;    // 1..31
    int hour;
    int minute;
    int second;
};

// Proleptic Gregorian date of a day count since 1970-01-01 (days from civil, inverted: eras of
// 400 years starting on March 1st, so the leap day is the last day of a year).
UtcTime CivilFromDays(std::int64_t days) {
    days += 719468;  // from 1970-01-01 to 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;  // [0, 146096]
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // March = 0
    UtcTime t{};
    t.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
    return t;
}

UtcTime ToUtc(std::int64_t secondsSinceEpoch) {
    // Floor division, so that times before 1970 fall on the day they belong to.
    std::int64_t days = secondsSinceEpoch / kSecondsPerDay;
    std::int64_t secondOfDay = secondsSinceEpoch % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    UtcTime t = CivilFromDays(days);
    t.hour = static_cast<int>(secondOfDay / 3600);
    t.minute = static_cast<int>(secondOfDay / 60 % 60);
    t.second = static_cast<int>(secondOfDay % 60);
    return t;
}

void AppendTwoDigits(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::optional<std::int64_t> ParseEpochSeconds(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

namespace {
std::optional<std::int64_t> pinnedTime;
}  // namespace

void PinTimeOfWriting(std::optional<std::int64_t> seconds) {
    pinnedTime = seconds;
}

std::int64_t TimeOfWriting() {
    if (pinnedTime) return *pinnedTime;
    if (const std::optional<std::string> epoch = os::Environment("SOURCE_DATE_EPOCH")) {
        if (const std::optional<std::int64_t> value = ParseEpochSeconds(*epoch)) return *value;
    }
    return os::CurrentTime();
}

std::string FormatW3cdtf(std::int64_t secondsSinceEpoch) {
    const UtcTime t = ToUtc(secondsSinceEpoch);
    std::string out;
    out.reserve(20);
    // At least four year digits; years before 1 BC and after 9999 keep their sign and digits.
    std::uint64_t year = t.year < 0 ? 0 - static_cast<std::uint64_t>(t.year) : static_cast<std::uint64_t>(t.year);
    if (t.year < 0) out.push_back('-');
    char digits[20];
    const auto [yearEnd, ec] = std::to_chars(digits, digits + sizeof digits, year);
    static_cast<void>(ec);  // 20 digits hold every 64-bit value
    for (auto width = yearEnd - digits; width < 4; ++width) out.push_back('0');
    out.append(digits, yearEnd);
    out.push_back('-');
    AppendTwoDigits(out, t.month);
    out.push_back('-');
    AppendTwoDigits(out, t.day);
    out.push_back('T');
    AppendTwoDigits(out, t.hour);
    out.push_back(':');
    AppendTwoDigits(out, t.minute);
    out.push_back(':');
    AppendTwoDigits(out, t.second);
    out.push_back('Z');
    return out;
}

void ToDosDateTime(std::int64_t secondsSinceEpoch, std::uint16_t* dosDate, std::uint16_t* dosTime) {
    const UtcTime t = ToUtc(secondsSinceEpoch);
    std::uint16_t date;
    std::uint16_t time;
    if (t.year < 1980) {
        date = (1 << 5) | 1;  // 1980-01-01 00:00:00, the earliest DOS time
        time = 0;
    } else if (t.year > 2107) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);  // 2107-12-31 23:59:58
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    } else {
        date = static_cast<std::uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
        time = static_cast<std::uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    }
    if (dosDate != nullptr) *dosDate = date;
    if (dosTime != nullptr) *dosTime = time;
}

}  // namespace pptx::platform
