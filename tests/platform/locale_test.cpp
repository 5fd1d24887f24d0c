/*
 * Checks the mapping from Windows locale identifiers to names, first by sample and then over the
 * whole table. One list pins identifiers to the exact name expected, another holds identifiers
 * that must give an empty string. The last test walks the table from KnownLcidNames and feeds each
 * identifier back through LocaleNameFromLcid, so the lookup and the table cannot disagree. The
 * tests share no state and may run in any order.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace pptx::platform {
namespace {

TEST(LocaleNameFromLcid, NamesWindowsGives) {
    struct Case {
        std::uint32_t lcid;
        const char* name;
    };
    const std::vector<Case> cases = {
        {0x0409, "en-US"},
        {0x0809, "en-GB"},
        {0x0407, "de-DE"},
        {0x0807, "de-CH"},
        {0x040C, "fr-FR"},
        {0x0C0C, "fr-CA"},
        {0x0419, "ru-RU"},
        {0x0411, "ja-JP"},
        {0x0412, "ko-KR"},
        {0x0804, "zh-CN"},
        {0x0404, "zh-TW"},
        {0x0C04, "zh-HK"},
        {0x0401, "ar-SA"},
        {0x040D, "he-IL"},
        {0x241A, "sr-Latn-RS"},
        {0x081A, "sr-Latn-CS"},
        {0x0C1A, "sr-Cyrl-CS"},
        {0x0C0A, "es-ES"},
        {0x040A, "es-ES_tradnl"},
        {0x080A, "es-MX"},
        {0x0416, "pt-BR"},
        {0x0816, "pt-PT"},
        {0x0414, "nb-NO"},
        {0x0814, "nn-NO"},
        {0x0803, "ca-ES-valencia"},
        {0x580A, "es-419"},
        {0x0009, "en"},
        {0x0001, "ar"},
        {0x0004, "zh-Hans"},
        {0x7C04, "zh-Hant"},
        {0x7804, "zh"},
        {0x0014, "no"},
        {0x7C1A, "sr"},
        {0x00010407, "de-DE_phoneb"},
    };
    for (const Case& c : cases) EXPECT_EQ(LocaleNameFromLcid(c.lcid), c.name) << std::hex << c.lcid;
}

TEST(LocaleNameFromLcid, IdentifiersWithoutNameGiveEmpty) {
    // 0x0010409 is 0x00010409: its low 16 bits are those of en-US, but the bits above them are not
    // zero, so a lookup by the low half alone would wrongly give a name.
    for (std::uint32_t lcid : {0x0000u, 0x1234u, 0x0400u, 0x0800u, 0x007Fu, 0x0409FFFFu, 0xFFFFFFFFu, 0x0010409u}) {
        EXPECT_EQ(LocaleNameFromLcid(lcid), "") << std::hex << lcid;
    }
}

TEST(KnownLcidNames, TableIsSortedUniqueAndEveryNameIsWellFormed) {
    // language[-Script][-REGION|-digits][-variant][_sort], or a pseudo-locale.
    const std::regex shape(
        "([a-z]{2,3}(-[A-Z][a-z]{3})?(-([A-Z]{2}|[0-9]{3}))?(-valencia)?(_[a-z]{5,6})?)"
        "|qps-ploca?|qps-plocm|x-IV_mathan");
    const std::span<const LcidName> names = KnownLcidNames();
    EXPECT_GT(names.size(), 400u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The comparison is strict, so looking at neighbours proves both the ascending order and
        // that no identifier occurs twice.
        if (i > 0) {
            EXPECT_LT(names[i - 1].lcid, names[i].lcid) << i;
        }
        EXPECT_TRUE(std::regex_match(names[i].name, shape)) << names[i].name;
        // Different identifiers could still share a name, which the order check cannot see; insert
        // reports false for a name already in the set.
        EXPECT_TRUE(seen.insert(names[i].name).second) << "duplicate " << names[i].name;
        EXPECT_EQ(LocaleNameFromLcid(names[i].lcid), names[i].name);
    }
}

}  // namespace
}  // namespace pptx::platform
