// Runs of a paragraph: a text run ("a:r" with its character properties and text) and the
// end-of-paragraph run properties ("a:endParaRPr") that spacer paragraphs of table cells carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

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

// "a:r":
//   "a:rPr" lang [sz] [b] [i] [u] [strike] [baseline] [spc]:
//     ["a:solidFill"], ["a:latin" typeface [pitchFamily] [panose]], ["a:ea" ...], ["a:cs" ...]
//     ("a:ea" and "a:cs" carry the run's face like "a:latin", when it has a face name and its
//     text holds East Asian or complex-script characters: platform/scripts.h)
//   "a:t" text
class TextRun : public Element {
public:
    TextRun() : Element("a:r") {}
    xmlNodePtr WriteXml(xmlNodePtr parent) override;

    // The run written for a paragraph without runs: lang="en-US" and an empty "a:t".
    static xmlNodePtr WriteDefault(xmlNodePtr parent);
    // A run with the character properties of style (its text is not used) and text.
    static xmlNodePtr WriteStyled(xmlNodePtr parent, const TextRun& style, std::string_view text);
    // True when both have the same character properties (their texts are not compared).
    static bool SameStyle(const TextRun& a, const TextRun& b);

    // A document holds hundreds of thousands of runs until it is written: the fields are laid
    // out largest first, texts are shared (the call layer gives every run of a font the same
    // name), and the flags and codes take a byte each.
    SharedText language;                // "lang"; empty: "en-US"
    SharedText typeface;                // latin font
    SharedText panose;                  // 20 upper-case hexadecimal digits
    SharedText text;                    // UTF-8, without line feeds or carriage returns
    SolidFill fill;                     // text colour
    std::int32_t size = kUnset;         // hundredths of a point
    std::int32_t spacing = kUnsetWide;  // hundredths of a point
    std::int32_t baseline = kUnset;     // thousandths of a percent
    std::int8_t pitchFamily = kUnset;   // the caller's pitch-family byte; -1: not written
    bool bold = false;
    bool italic = false;
    bool strike = false;  // single strike-through
    std::optional<Underline> underline;
};

// The character properties of a run, held by every run that has the same ones: a TextRun
// without text, with a count of holders, behind one pointer. Copies share it.
class SharedRunStyle {
public:
    SharedRunStyle() noexcept = default;
    // A copy of run's properties (not its text); std::bad_alloc when memory runs out.
    explicit SharedRunStyle(const TextRun& run);
    SharedRunStyle(const SharedRunStyle& other) noexcept : block_(other.block_) { Hold(); }
    SharedRunStyle(SharedRunStyle&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedRunStyle& operator=(const SharedRunStyle& other) noexcept;
    SharedRunStyle& operator=(SharedRunStyle&& other) noexcept;
    ~SharedRunStyle() { Release(); }

    // Null when empty.
    const TextRun* get() const noexcept { return block_ == nullptr ? nullptr : &block_->style; }

private:
    struct Block {
        explicit Block(const TextRun& run) : style(run) { style.text = SharedText(); }
        std::uint32_t holders = 1;
        TextRun style;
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
    SharedRunStyle Share(const TextRun& run);
    void Clear() noexcept { styles_.clear(); }

    static constexpr std::size_t kCapacity = 4096;

private:
    std::unordered_multimap<std::size_t, SharedRunStyle> styles_;
};

// "a:endParaRPr" [sz] [baseline].
class EndParaTextRun : public Element {
public:
    EndParaTextRun() : Element("a:endParaRPr") {}
    xmlNodePtr WriteXml(xmlNodePtr parent) override;

    std::int32_t size = kUnset;      // hundredths of a point
    std::int32_t baseline = kUnset;  // thousandths of a percent
};

}  // namespace pptx
