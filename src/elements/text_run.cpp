/*
 * Writes text runs as markup and lets runs with equal character properties share one style block.
 * RunStyleTable::Share finds a style by hash and then by equality, and hands out a counted
 * SharedRunStyle. The table keeps a holder of its own, so a style no run uses any more stays until
 * the table is emptied.
 */
#include "elements/text_run.h"

#include <functional>
#include <string>
#include <string_view>

#include "elements/run_markup.h"
#include "xml/markup_writer.h"

namespace pptx {

// Keeps the family (high four bits, 0 to 5) and the pitch (low two bits, 0 to 2) of the lowest
// byte, turning either to 0 when out of range: 0x2E gives 2 * 16 + 2 = 34, and 0x73 gives 0.
std::int32_t PitchFamilyValue(std::int32_t pitchFamily) {
    if (pitchFamily == kUnset) return kUnset;
    const std::int32_t byte = pitchFamily & 0xFF;
    std::int32_t family = byte >> 4;
    std::int32_t pitch = byte & 0x03;
    if (family > 5) family = 0;
    if (pitch > 2) pitch = 0;
    return family * 16 + pitch;
}

xml::Node TextRun::WriteXml(xml::Node parent) const {
    xml::MarkupWriter& writer = xml::WriterOf(parent);
    AppendRunMarkup(writer.MarkupOf(parent), *this, text.view());
    writer.Appended();
    return {};  // markup, no element that could take more
}

namespace {

std::size_t Mix(std::size_t hash, std::size_t value) {
    return hash ^ (value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
}

template <class Field>
std::size_t HashOf(const Field& field) {
    return std::hash<Field>()(field);
}

}  // namespace

std::size_t RunStyle::Hash() const noexcept {
    std::size_t hash = 0;
    std::apply([&hash](const auto&... field) { ((hash = Mix(hash, HashOf(field))), ...); }, Key());
    return hash;
}

SharedRunStyle::SharedRunStyle(const RunStyle& style) : block_(new Block(style)) {}

SharedRunStyle& SharedRunStyle::operator=(const SharedRunStyle& other) noexcept {
    Block* const held = other.block_;  // other may be this: Release empties it
    other.Hold();
    Release();
    block_ = held;
    return *this;
}

SharedRunStyle& SharedRunStyle::operator=(SharedRunStyle&& other) noexcept {
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void SharedRunStyle::Release() noexcept {
    if (block_ != nullptr && --block_->holders == 0) delete block_;
    block_ = nullptr;
}

SharedRunStyle RunStyleTable::Share(const RunStyle& run) {
    const std::size_t hash = run.Hash();
    auto [first, last] = styles_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        // Different styles can have the same hash, so equality decides.
        if (*it->second.get() == run) return it->second;
    }
    SharedRunStyle style(run);
    // Clearing drops only the table's holders: runs keep their blocks, and an equal style shared
    // later gets a new one.
    if (styles_.size() >= kCapacity) styles_.clear();
    styles_.emplace(hash, style);
    return style;
}

xml::Node EndParaTextRun::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, tagName);
    if (size != kUnset) xml::SetIntAttr(node, "sz", size);
    // Zero is a set value: a spacer's baseline of 0 is written.
    if (baseline != kUnset) xml::SetIntAttr(node, "baseline", baseline);
    return node;
}

}  // namespace pptx
