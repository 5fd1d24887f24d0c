// The name tables: every enumerator is written as its own text, whatever the order of the
// tables' source lines, and values outside a table have no text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "elements/name_table.h"
#include "elements/shape_properties.h"
#include "elements/table.h"
#include "elements/text_body.h"
#include "elements/text_run.h"

namespace pptx {
namespace {

// Code is the enum itself, so a row that names an enumerator of another enum does not compile.
template <class Code>
struct Expected {
    Code code;
    // Points at a string literal, so a row owns nothing and copies cheaply into the vector.
    const char* text;
};

// Every enumerator of the table, each with the text the file format expects for it.
template <class Code, std::size_t N>
void ExpectTexts(const char* what, const NameTable<Code, N>& table, const std::vector<Expected<Code>>& expected) {
    // The tables share the assertions below, so a failure needs this label to tell which table it
    // came from.
    SCOPED_TRACE(what);
    // The loop walks only the expected rows and would miss an entry that the table has and the
    // list lacks. The size check catches that, and as an EXPECT it still lets the loop run.
    EXPECT_EQ(table.size(), expected.size()) << "the table has an entry per enumerator";
    for (const Expected<Code>& e : expected) {
        const char* text = NameAt(table, e.code);
        // A null text has to stop here, because building a std::string from a null pointer is
        // undefined. ASSERT returns from this helper only, so the calling test goes on with its
        // next table.
        ASSERT_NE(text, nullptr) << "enumerator " << static_cast<std::int32_t>(e.code);
        // The std::string makes this a comparison of characters; two bare pointers would be
        // compared as addresses.
        EXPECT_EQ(std::string(text), e.text) << "enumerator " << static_cast<std::int32_t>(e.code);
    }
}

// Only Code is given in the calls; N is deduced from the table, so a table that grows needs a new
// row here but no other change.
TEST(NameTables, EveryEnumeratorIsWrittenAsItsText) {
    ExpectTexts<GeometryPreset>("preset geometry", PresetGeometryNames,
                                {
                                    {GeometryPreset::kRect, "rect"},
                                    {GeometryPreset::kLine, "line"},
                                    {GeometryPreset::kCube, "cube"},
                                    {GeometryPreset::kDiamond, "diamond"},
                                    {GeometryPreset::kDownArrow, "downArrow"},
                                    {GeometryPreset::kEllipse, "ellipse"},
                                });
    ExpectTexts<CompoundLine>("compound line", CompoundLineNames,
                              {
                                  {CompoundLine::kSingle, "sng"},
                                  {CompoundLine::kDouble, "dbl"},
                                  {CompoundLine::kThickThin, "thickThin"},
                                  {CompoundLine::kThinThick, "thinThick"},
                                  {CompoundLine::kTriple, "tri"},
                              });
    // Rows are looked up by enumerator, so their order is free: kSolid stands first here although
    // its code is 6 and kDash is 0.
    ExpectTexts<PresetDash>("preset dash", PresetDashNames,
                            {
                                {PresetDash::kSolid, "solid"},
                                {PresetDash::kDash, "dash"},
                                {PresetDash::kDot, "dot"},
                                {PresetDash::kSystemDash, "sysDash"},
                                {PresetDash::kSystemDot, "sysDot"},
                                {PresetDash::kDashDot, "dashDot"},
                                {PresetDash::kLargeDash, "lgDash"},
                                {PresetDash::kLargeDashDot, "lgDashDot"},
                                {PresetDash::kLargeDashDotDot, "lgDashDotDot"},
                                {PresetDash::kSystemDashDot, "sysDashDot"},
                                {PresetDash::kSystemDashDotDot, "sysDashDotDot"},
                            });
    ExpectTexts<VerticalType>("vertical type", VerticalTypeNames,
                              {
                                  {VerticalType::kHorizontal, "horz"},
                                  {VerticalType::kEastAsianVertical, "eaVert"},
                                  {VerticalType::kVertical, "vert"},
                                  {VerticalType::kVertical270, "vert270"},
                                  {VerticalType::kWordArtVerticalRtl, "wordArtVertRtl"},
                                  {VerticalType::kMongolianVertical, "mongolianVert"},
                              });
    // Two enumerators may share a text: kLeft and kStart are both written "l". Each still needs
    // its own row, since the size check counts entries and not distinct texts.
    ExpectTexts<Alignment>("alignment", AlignmentNames,
                           {
                               {Alignment::kLeft, "l"},
                               {Alignment::kStart, "l"},
                               {Alignment::kCenter, "ctr"},
                               {Alignment::kEnd, "r"},
                               {Alignment::kJustified, "just"},
                               {Alignment::kDecimal, "dec"},
                           });
    // The last three enumerators have the text of kArabicPlain instead of none, so NameAt gives no
    // null for them. Code that must tell them apart has to look at the enumerator, not at the
    // text.
    ExpectTexts<NumberingScheme>("numbering scheme", NumberingSchemeNames,
                                 {
                                     {NumberingScheme::kArabicPeriod, "arabicPeriod"},
                                     {NumberingScheme::kRomanLowerPeriod, "romanLcPeriod"},
                                     {NumberingScheme::kRomanUpperPeriod, "romanUcPeriod"},
                                     {NumberingScheme::kAlphaLowerPeriod, "alphaLcPeriod"},
                                     {NumberingScheme::kAlphaUpperPeriod, "alphaUcPeriod"},
                                     {NumberingScheme::kArabicPlain, "arabicPlain"},
                                     {NumberingScheme::kUnnamed, "arabicPlain"},
                                     {NumberingScheme::kNoBullet, "arabicPlain"},
                                     {NumberingScheme::kCharacterBullet, "arabicPlain"},
                                 });
    // kNone is a value with a text of its own, "none". It differs from an underline that is not
    // set, for which NameAt gives null.
    ExpectTexts<Underline>("underline", UnderlineNames,
                           {
                               {Underline::kNone, "none"},
                               {Underline::kSingle, "sng"},
                               {Underline::kDouble, "dbl"},
                               {Underline::kDash, "dash"},
                               {Underline::kDotted, "dotted"},
                           });
    ExpectTexts<CellAnchor>("cell anchor", CellAnchorNames,
                            {
                                {CellAnchor::kTop, "t"},
                                {CellAnchor::kCenter, "ctr"},
                                {CellAnchor::kBottom, "b"},
                            });
}

// CodeOf takes a plain integer and gives an optional, so a number from elsewhere is checked before
// it becomes an enumerator.
TEST(NameTables, CodeOfGivesTheEnumeratorInsideTheTableOnly) {
    struct CodeCase {
        std::int32_t code;
        std::optional<Underline> expected;
    };
    // Codes 0 and 4 are the two ends of the five entries, and 5 and -1 are the nearest values
    // outside. The extremes catch a check made after narrowing: cut to its low 16 bits, the
    // minimum would become 0 and pass for kNone.
    const CodeCase cases[] = {
        {0, Underline::kNone},
        {1, Underline::kSingle},
        {4, Underline::kDotted},
        {5, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<std::int32_t>::min(), std::nullopt},
        {std::numeric_limits<std::int32_t>::max(), std::nullopt},
    };
    // Both sides are optionals, so an empty result cannot pass for kNone, whose code is 0.
    for (const CodeCase& c : cases) EXPECT_EQ(UnderlineNames.CodeOf(c.code), c.expected) << c.code;
}

TEST(NameTables, ValuesOutsideTheTableOrUnsetHaveNoText) {
    // Up to the extremes an enumerator can hold.
    using AnchorValue = std::underlying_type_t<CellAnchor>;
    // The anchors have codes 0 to 2, so 3 is the first value past the end. The limits come from
    // the enum's underlying type, so the cast in the loop keeps them unchanged; int32_t limits
    // could be cut to another value if that type is narrower.
    const std::int32_t outside[] = {3, -1, std::numeric_limits<AnchorValue>::min(),
                                    std::numeric_limits<AnchorValue>::max()};
    for (std::int32_t value : outside) {
        EXPECT_EQ(NameAt(CellAnchorNames, static_cast<CellAnchor>(value)), nullptr) << value;
    }
    // Unset gives the same null as a value outside the table, so a caller needs one test for both.
    EXPECT_EQ(NameAt(CellAnchorNames, std::optional<CellAnchor>()), nullptr);
    // The counterpart of the line above: an optional that holds a value is looked up like the bare
    // enumerator.
    EXPECT_STREQ(NameAt(CellAnchorNames, std::optional<CellAnchor>(CellAnchor::kBottom)), "b");
}

}  // namespace
}  // namespace pptx
