// Runs of a paragraph: a text run ("a:r" with its character properties and text) and the
// end-of-paragraph run properties ("a:endParaRPr") that spacer paragraphs of table cells carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "elements/field_count.h"
#include "elements/name_table.h"
#include "elements/shape_properties.h"
#include "elements/shared_text.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "u" of "a:rPr".
enum class Underline : std::int8_t {
    kNone = 0,
    kSingle = 1,
    kDouble = 2,
    kDash = 3,
    kDotted = 4,
};
inline constexpr auto UnderlineNames = MakeNameTable<Underline>({
    {Underline::kNone, "none"},
    {Underline::kSingle, "sng"},
    {Underline::kDouble, "dbl"},
    {Underline::kDash, "dash"},
    {Underline::kDotted, "dotted"},
});

// The pitch-family byte as the font's "pitchFamily" allows it: the family in the high nibble
// (0 don't care, 1 roman, 2 swiss, 3 modern, 4 script, 5 decorative) and the pitch in the low
// bits (0 default, 1 fixed, 2 variable). A family or pitch without a meaning there becomes 0,
// and the bits between them (2 and 3) are dropped, so that every written value is one of the
// eighteen the font's type allows; unset (-1) stays unset.
std::int32_t PitchFamilyValue(std::int32_t pitchFamily);

// The character properties of a run: everything that makes two runs look different, and
// nothing else. Key() holds every field (the texts as views); equality, and the hash by which
// the style table finds an equal style, both use it, and the check below the struct fails to
// compile when a field is added to the struct but not to Key(). The attributes and children
// that the fields become are listed once, in run_markup.cpp.
//
// A document holds hundreds of thousands of runs until it is written: the fields are laid out
// largest first, texts are shared (the call layer gives every run of a font the same name), and
// the flags and codes take a byte each.
struct RunStyle {
    SharedText language;                // "lang"; empty: "en-US"
    SharedText typeface;                // latin font
    SharedText panose;                  // 20 upper-case hexadecimal digits
    SolidFill fill;                     // text colour
    std::int32_t size = kUnset;         // hundredths of a point
    std::int32_t spacing = kUnsetWide;  // hundredths of a point
    std::int32_t baseline = kUnset;     // thousandths of a percent
    std::int8_t pitchFamily = kUnset;   // the caller's pitch-family byte; -1: not written
    bool bold = false;
    bool italic = false;
    bool strike = false;  // single strike-through
    std::optional<Underline> underline;

    auto Key() const noexcept {
        return std::tuple(language.view(), typeface.view(), panose.view(), fill.color, size, spacing, baseline,
                          pitchFamily, bold, italic, strike, underline);
    }
    friend bool operator==(const RunStyle& a, const RunStyle& b) noexcept { return a.Key() == b.Key(); }
    // Of every field of Key(); equal styles have equal hashes.
    std::size_t Hash() const noexcept;
};
static_assert(KeyHoldsEveryField<RunStyle>, "every field of RunStyle belongs in RunStyle::Key()");

// "a:r": "a:rPr" with the style's attributes and children (run_markup.cpp), "a:t" text.
// Written as markup, like the runs a paragraph holds by style.
class TextRun : public Element, public RunStyle {
public:
    TextRun() : Element("a:r") {}
    xml::Node WriteXml(xml::Node parent) const override;

    SharedText text;  // UTF-8, without line feeds or carriage returns
};

// The character properties of a run, held by every run that has the same ones: a RunStyle
// with a count of holders, behind one pointer. Copies share it.
class SharedRunStyle {
public:
    SharedRunStyle() noexcept = default;
    // A copy of style; std::bad_alloc when memory runs out.
    explicit SharedRunStyle(const RunStyle& style);
    SharedRunStyle(const SharedRunStyle& other) noexcept : block_(other.block_) { Hold(); }
    SharedRunStyle(SharedRunStyle&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedRunStyle& operator=(const SharedRunStyle& other) noexcept;
    SharedRunStyle& operator=(SharedRunStyle&& other) noexcept;
    ~SharedRunStyle() { Release(); }

    // Null when empty.
    const RunStyle* get() const noexcept { return block_ == nullptr ? nullptr : &block_->style; }

private:
    struct Block {
        explicit Block(const RunStyle& style) : style(style) {}
        std::uint32_t holders = 1;
        RunStyle style;
    };
    void Hold() const noexcept {
        if (block_ != nullptr) ++block_->holders;
    }
    void Release() noexcept;

    Block* block_ = nullptr;
};

// The styles of a document's runs, so that runs with the same character properties share
// them. It holds at most kCapacity styles: when a document has more, it starts afresh, and the
// runs keep the styles they were given.
class RunStyleTable {
public:
    SharedRunStyle Share(const RunStyle& style);
    void Clear() noexcept { styles_.clear(); }

    static constexpr std::size_t kCapacity = 4096;

private:
    std::unordered_multimap<std::size_t, SharedRunStyle> styles_;  // by RunStyle::Hash
};

// "a:endParaRPr" [sz] [baseline].
class EndParaTextRun : public Element {
public:
    EndParaTextRun() : Element("a:endParaRPr") {}
    xml::Node WriteXml(xml::Node parent) const override;

    std::int32_t size = kUnset;      // hundredths of a point
    std::int32_t baseline = kUnset;  // thousandths of a percent
};

}  // namespace pptx
