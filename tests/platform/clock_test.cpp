/*
 * Checks how times are obtained and written: as W3CDTF text, as packed DOS date and time, and as
 * digits parsed from SOURCE_DATE_EPOCH. TimeOfWriting joins the pieces: a pinned time comes first,
 * then a valid environment value, then the system clock. The environment and the pinned time
 * belong to the whole process, so the tests that change them have to undo it before they end.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace pptx::platform {
namespace {

TEST(FormatW3cdtf, KnownMoments) {
    struct Case {
        std::int64_t seconds;
        const char* expected;
    };
    // Times before 1970 must round down to the day, not towards zero: -86401 is second 86399 of
    // the day two before the epoch, hence 1969-12-30T23:59:59. Years have at least four digits, a
    // minus before year 0, and as many digits as the 64-bit limits need.
    const std::vector<Case> cases = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {4102444800, "2100-01-01T00:00:00Z"},
        {1234567890, "2009-02-13T23:31:30Z"},
        {1797967800, "2026-12-22T19:30:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-86400, "1969-12-31T00:00:00Z"},
        {-86401, "1969-12-30T23:59:59Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {-62167219200, "0000-01-01T00:00:00Z"},
        {-62167219201, "-0001-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
        {std::numeric_limits<std::int64_t>::max(), "292277026596-12-04T15:30:07Z"},
        {std::numeric_limits<std::int64_t>::min(), "-292277022657-01-27T08:29:52Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatW3cdtf(c.seconds), c.expected) << c.seconds;
}

TEST(FormatW3cdtf, AgreesWithGmtimeAcrossCenturies) {
    // From 1000 to 9999, in steps that visit every time of day, month end and leap rule.
    for (std::int64_t t = -30610224000; t < 253402300800; t += 7919 * 601 + 17) {
        const std::time_t time = static_cast<std::time_t>(t);
        std::tm broken{};
        ASSERT_NE(gmtime_r(&time, &broken), nullptr);
        char expected[64];
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &broken);
        ASSERT_EQ(FormatW3cdtf(t), expected) << t;
    }
}

TEST(ParseEpochSeconds, AcceptsOnlyPlainDecimalDigitsThatFit) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // The largest 64-bit value is accepted and the next one refused, not wrapped or cut to the
    // limit. Signs, blanks and trailing text are refused too, although the strtol family would
    // skip or stop at them. Leading zeros are allowed.
    const std::vector<Case> cases = {
        {"0", 0},
        {"1700000000", 1700000000},
        {"0001", 1},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"1e9", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseEpochSeconds(c.text), c.expected) << '"' << c.text << '"';
}

// Sets SOURCE_DATE_EPOCH for one test and restores what was there.
class SourceDateEpoch : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because a later setenv may invalidate the pointer from getenv.
        if (const char* value = std::getenv("SOURCE_DATE_EPOCH")) saved_ = value;
    }
    void TearDown() override {
        // An empty optional means the variable was not set, which differs from set but empty, so
        // it is removed again rather than set to "".
        if (saved_) {
            setenv("SOURCE_DATE_EPOCH", saved_->c_str(), 1);
        } else {
            unsetenv("SOURCE_DATE_EPOCH");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(SourceDateEpoch, ValidValueIsTheTimeOfWriting) {
    setenv("SOURCE_DATE_EPOCH", "1234567890", 1);
    EXPECT_EQ(TimeOfWriting(), 1234567890);
    // Zero is a valid time and must not be taken for a missing value.
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    EXPECT_EQ(TimeOfWriting(), 0);
}

TEST_F(SourceDateEpoch, InvalidOrAbsentValueGivesTheClock) {
    // The null entry stands for an unset variable, since an empty string is a case of its own.
    const std::vector<const char*> values = {"", "abc", "-5", "12abc", "99999999999999999999", nullptr};
    for (const char* invalid : values) {
        if (invalid != nullptr) {
            setenv("SOURCE_DATE_EPOCH", invalid, 1);
        } else {
            unsetenv("SOURCE_DATE_EPOCH");
        }
        // The clock may tick during the call, so the result is held between two readings instead
        // of being compared with one.
        const std::int64_t before = std::time(nullptr);
        const std::int64_t now = TimeOfWriting();
        const std::int64_t after = std::time(nullptr);
        EXPECT_GE(now, before) << (invalid ? invalid : "(unset)");
        EXPECT_LE(now, after) << (invalid ? invalid : "(unset)");
    }
}

TEST(ToDosDateTime, PacksUtcFieldsAndClampsToTheDosRange) {
    struct Case {
        std::int64_t seconds;
        std::uint16_t date;
        std::uint16_t time;
    };
    // The date packs years since 1980, month and day as 7, 4 and 5 bits; the time packs hour,
    // minute and half seconds as 5, 6 and 5 bits. Year 127 is 2107, and 29 stands for second 58,
    // the last that fits.
    constexpr std::uint16_t kEarliestDate = (0 << 9) | (1 << 5) | 1;
    constexpr std::uint16_t kLatestDate = (127 << 9) | (12 << 5) | 31;
    constexpr std::uint16_t kLatestTime = (23 << 11) | (59 << 5) | 29;
    // For 2009-02-13 23:31:30 the year field is 2009 - 1980 = 29 and the seconds field 30 / 2 =
    // 15. The 3723 seconds added to 2000-02-29 are 1 hour, 2 minutes and 3 seconds, and 3 / 2
    // gives 1.
    const std::vector<Case> cases = {
        {315532800, kEarliestDate, 0},  // 1980-01-01 00:00:00
        {315532801, kEarliestDate, 0},  // odd seconds round down
        {315532799, kEarliestDate, 0},  // 1979-12-31 23:59:59 clamps
        {0, kEarliestDate, 0},
        {std::numeric_limits<std::int64_t>::min(), kEarliestDate, 0},
        {1234567890, (29 << 9) | (2 << 5) | 13, (23 << 11) | (31 << 5) | 15},     // 2009-02-13 23:31:30
        {951782400 + 3723, (20 << 9) | (2 << 5) | 29, (1 << 11) | (2 << 5) | 1},  // 2000-02-29 01:02:03
        {4354819199, kLatestDate, kLatestTime},                                   // 2107-12-31 23:59:59
        {4354819200, kLatestDate, kLatestTime},                                   // 2108-01-01 clamps
        {std::numeric_limits<std::int64_t>::max(), kLatestDate, kLatestTime},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so an output left unwritten is noticed.
        std::uint16_t date = 0xDEAD;
        std::uint16_t time = 0xBEEF;
        ToDosDateTime(c.seconds, &date, &time);
        EXPECT_EQ(date, c.date) << c.seconds;
        EXPECT_EQ(time, c.time) << c.seconds;
    }
    std::uint16_t date = 0;
    ToDosDateTime(1234567890, &date, nullptr);  // a null pointer receives nothing
    EXPECT_EQ(date, (29 << 9) | (2 << 5) | 13);
}

}  // namespace
}  // namespace pptx::platform

namespace pptx::platform {
namespace {

TEST(PinTimeOfWriting, APinnedTimeWinsOverTheEnvironmentUntilUnpinned) {
    ::setenv("SOURCE_DATE_EPOCH", "1000", 1);
    EXPECT_EQ(TimeOfWriting(), 1000);
    PinTimeOfWriting(1766431800);
    EXPECT_EQ(TimeOfWriting(), 1766431800);
    // An empty optional lifts the pin. Without this the pinned time would stay in force for tests
    // that run later in the same process.
    PinTimeOfWriting(std::nullopt);
    EXPECT_EQ(TimeOfWriting(), 1000);
    ::unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
}  // namespace pptx::platform
