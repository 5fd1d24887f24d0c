/*
 * Compares the number formatting with printf, which serves as the reference for two-decimal text
 * and integers, and with fixed texts for the shortened decimals and hexadecimal digits. One set of
 * probe values feeds both the direct comparison and the locale test. The locale is shared by the
 * whole process, so that test collects its results first, restores the locale and only then checks
 * them.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pptx::platform {
namespace {

// The first call only measures, the second writes. The buffer has one more place for the closing
// zero, which the resize removes again. A small fixed buffer would not do, as the largest double
// takes 312 characters.
std::string Printf(const char* format, double value) {
    const int length = std::snprintf(nullptr, 0, format, value);
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Values that probe rounding, signs, magnitudes and the special values.
std::vector<double> Fixed2Probes() {
    // Decimals such as 0.005 or 2.675 have no exact double and lie slightly above or below the
    // tie, so the correct result depends on the stored value and not on the digits written here.
    std::vector<double> values = {
        0.0,
        -0.0,
        0.001,
        -0.001,
        0.004999,
        0.005,
        -0.005,
        0.015,
        0.025,
        0.125,
        0.375,
        0.625,
        2.675,
        1.005,
        1.115,
        1.125,
        1.135,
        0.5,
        1.5,
        2.5,
        9.995,
        99.995,
        999.995,
        1e15 + 0.125,
        635.0 * 1440,
        -127.0,
        1e20,
        -1e20,
        1e22,
        1.7976931348623157e308,
        -1.7976931348623157e308,
        4.9e-324,
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
    };
    // Every multiple of 1/8 up to 200: exact ties at the third decimal, rounded to even.
    for (int k = -1600; k <= 1600; ++k) values.push_back(k / 8.0);
    // Twips times 635 as EMU, as paragraph indents are written.
    for (int twips = -3000; twips <= 3000; twips += 7) values.push_back(twips * 635.0 / 3.0);
    // The fixed seed gives the same sequence on each run, so a failing probe can be found again.
    std::mt19937_64 random(20240229);
    std::uniform_real_distribution<double> small(-1000.0, 1000.0);
    std::uniform_int_distribution<int> exponent(-12, 40);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(small(random));
        // Scaling by 2^-12 to 2^40 spreads the values from far below a cent to about 1.1e15, where
        // doubles have few binary places left.
        values.push_back(std::ldexp(small(random), exponent(random)));
    }
    return values;
}

TEST(FormatFixed2, EqualsPrintfForEveryProbe) {
    for (double value : Fixed2Probes()) {
        // The message uses 17 significant digits, enough to identify the exact double that failed.
        ASSERT_EQ(FormatFixed2(value), Printf("%.2f", value)) << Printf("%.17g", value);
    }
}

TEST(FormatDecimal, DropsTrailingZerosAndPoint) {
    // The value is rounded to two places first and then shortened: 0.004 becomes 0.00 and then 0.
    // Zeros before the point stay, as in 100, and the sign survives even when nothing else does,
    // so -0.001 gives -0.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"}, {12.0, "12"},   {0.004, "0"},          {-1.5, "-1.5"},       {100.0, "100"},
        {0.1, "0.1"},   {-0.001, "-0"}, {1234.567, "1234.57"}, {914400.0, "914400"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatDecimal(value), text) << value;
}

TEST(FormatFixed2, KnownTexts) {
    EXPECT_EQ(FormatFixed2(-0.001), "-0.00");
    EXPECT_EQ(FormatFixed2(0.005), "0.01");  // the double is slightly above 0.005
    EXPECT_EQ(FormatFixed2(0.125), "0.12");  // exact tie, to even
    // Also an exact tie, between 0.37 and 0.38. The even last digit is 8, so this one goes up
    // where 0.125 went down.
    EXPECT_EQ(FormatFixed2(0.375), "0.38");
    EXPECT_EQ(FormatFixed2(1e20), "100000000000000000000.00");
    EXPECT_EQ(FormatFixed2(914400.0), "914400.00");
    EXPECT_EQ(FormatFixed2(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(FormatFixed2(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(FormatFixed2(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(FormatFixed2(-std::numeric_limits<double>::quiet_NaN()), "-nan");
    EXPECT_EQ(FormatFixed2(1.7976931348623157e308), Printf("%.2f", 1.7976931348623157e308));
    // 309 digits before the point, the point and two decimals make 312.
    EXPECT_EQ(FormatFixed2(1.7976931348623157e308).size(), 312u);
}

TEST(FormatIntegers, MatchPrintfIncludingLimits) {
    // The smallest 64-bit value has no positive counterpart, so code that negates first and then
    // writes digits would overflow on it.
    const std::vector<std::int64_t> signedValues = {0,
                                                    1,
                                                    -1,
                                                    9,
                                                    10,
                                                    -10,
                                                    635,
                                                    2147483647,
                                                    -2147483648LL,
                                                    std::numeric_limits<std::int64_t>::max(),
                                                    std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t v : signedValues) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(v));
        EXPECT_EQ(FormatInt(v), expected);
        // The Append form must keep the text already there and add the same digits as the Format
        // form.
        std::string appended = "id";
        AppendInt(appended, v);
        EXPECT_EQ(appended, std::string("id") + expected);
    }
    // 4294967295 and 4294967296 lie on either side of the 32-bit limit, where a narrower type on
    // the way would turn the second into 0.
    const std::vector<std::uint64_t> unsignedValues = {0, 1, 4294967295u, 4294967296u,
                                                       std::numeric_limits<std::uint64_t>::max()};
    for (std::uint64_t v : unsignedValues) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(v));
        EXPECT_EQ(FormatUnsigned(v), expected);
        std::string appended = "slide";
        AppendUnsigned(appended, v);
        EXPECT_EQ(appended, std::string("slide") + expected);
    }
}

TEST(FormatHex, UppercaseZeroPaddedLow24Bits) {
    struct Case {
        std::uint32_t rgb;
        const char* expected;
    };
    // Only the low 24 bits count: 0x7F00FF00 loses its top byte and gives 00FF00. Small values are
    // padded to six digits.
    for (const Case& c : {Case{0x000000, "000000"}, Case{0x00000F, "00000F"}, Case{0xABCDEF, "ABCDEF"},
                          Case{0x102030, "102030"}, Case{0xFFFFFFFF, "FFFFFF"}, Case{0x7F00FF00, "00FF00"}}) {
        EXPECT_EQ(FormatHex6(c.rgb), c.expected);
        std::string appended = "#";
        AppendHex6(appended, c.rgb);
        EXPECT_EQ(appended, std::string("#") + c.expected);
    }
    std::string bytes;
    // Each byte adds exactly two digits, so 0x09 gives 09 and the digits of neighbouring bytes
    // cannot run together.
    for (unsigned b : {0x00u, 0x09u, 0x0Au, 0xA5u, 0xFFu}) AppendHex2(bytes, static_cast<std::uint8_t>(b));
    EXPECT_EQ(bytes, "00090AA5FF");
}

// The engine may switch the process to a locale with a decimal comma; nothing written changes.
TEST(FormatFixed2, IgnoresTheProcessLocale) {
    // The reference texts are made before the locale changes, since printf itself would write a
    // comma afterwards.
    const std::vector<double> values = Fixed2Probes();
    std::vector<std::string> expected;
    for (double v : values) expected.push_back(Printf("%.2f", v));

    // Copied into a string because the next setlocale call may overwrite the text returned here.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A null result leaves the current locale in force, so skipping here needs no restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    const bool decimalComma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    std::vector<std::string> formatted;
    for (double v : values) formatted.push_back(FormatFixed2(v));
    const std::string integer = FormatInt(-1234567);
    // Restored before the first check, so that a failing assertion cannot leave the comma in force
    // for other tests.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_TRUE(decimalComma);  // the locale really changes printf
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(formatted[i], expected[i]) << Printf("%.17g", values[i]);
    }
    EXPECT_EQ(integer, "-1234567");
}

}  // namespace
}  // namespace pptx::platform
