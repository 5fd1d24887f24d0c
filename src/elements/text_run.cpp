#include "elements/text_run.h"

#include "platform/scripts.h"
#include "xml/xml.h"

namespace pptx {

namespace {
constexpr const char* kDefaultLanguage = "en-US";

// "a:latin", "a:ea" or "a:cs" typeface [pitchFamily] [panose]: the run's face.
void WriteFont(xmlNodePtr rPr, const char* name, const TextRun& s) {
    xmlNodePtr font = xml::AddChild(rPr, name);
    xml::SetAttr(font, "typeface", s.typeface.c_str());
    if (const std::int32_t value = PitchFamilyValue(s.pitchFamily); value != kUnset) {
        xml::SetIntAttr(font, "pitchFamily", value);
    }
    if (!s.panose.empty()) xml::SetAttr(font, "panose", s.panose.c_str());
}
}  // namespace

std::int32_t PitchFamilyValue(std::int32_t pitchFamily) {
    if (pitchFamily == kUnset) return kUnset;
    const std::int32_t byte = pitchFamily & 0xFF;
    std::int32_t family = byte >> 4;
    std::int32_t pitch = byte & 0x03;
    if (family > 5) family = 0;
    if (pitch > 2) pitch = 0;
    return family * 16 + pitch;
}

xmlNodePtr TextRun::WriteDefault(xmlNodePtr parent) {
    xmlNodePtr run = xml::AddChild(parent, "a:r");
    xmlNodePtr rPr = xml::AddChild(run, "a:rPr");
    xml::SetAttr(rPr, "lang", kDefaultLanguage);
    xml::AddChild(run, "a:t");
    return run;
}

xmlNodePtr TextRun::WriteXml(xmlNodePtr parent) {
    return WriteStyled(parent, *this, text.view());
}

xmlNodePtr TextRun::WriteStyled(xmlNodePtr parent, const TextRun& style, std::string_view text) {
    const TextRun& s = style;
    xmlNodePtr run = xml::AddChild(parent, s.tagName);

    xmlNodePtr rPr = xml::AddChild(run, "a:rPr");
    xml::SetAttr(rPr, "lang", s.language.empty() ? kDefaultLanguage : s.language.c_str());
    if (s.size != kUnset) xml::SetIntAttr(rPr, "sz", s.size);
    if (s.bold) xml::SetAttr(rPr, "b", "1");
    if (s.italic) xml::SetAttr(rPr, "i", "1");
    if (const char* name = NameAt(UnderlineNames, s.underline)) xml::SetAttr(rPr, "u", name);
    if (s.strike) xml::SetAttr(rPr, "strike", "sngStrike");
    if (s.baseline != kUnset) xml::SetIntAttr(rPr, "baseline", s.baseline);
    if (s.spacing != kUnsetWide) xml::SetIntAttr(rPr, "spc", s.spacing);

    s.fill.WriteXml(rPr);

    // "typeface" is required on "a:latin": a run with a PANOSE value but no face name writes it
    // empty. A face name is also given to the East Asian and complex-script characters that
    // the text holds (platform/scripts.h).
    if (!s.typeface.empty() || !s.panose.empty()) WriteFont(rPr, "a:latin", s);
    if (!s.typeface.empty()) {
        const platform::TextScripts scripts = platform::ScriptsOf(text);
        if (scripts.eastAsian) WriteFont(rPr, "a:ea", s);
        if (scripts.complexScript) WriteFont(rPr, "a:cs", s);
    }

    xmlNodePtr t = xml::AddChild(run, "a:t");
    xml::SetText(t, text);
    return run;
}

bool TextRun::SameStyle(const TextRun& a, const TextRun& b) {
    return a.fill.color == b.fill.color && a.size == b.size && a.spacing == b.spacing && a.baseline == b.baseline &&
           a.pitchFamily == b.pitchFamily && a.bold == b.bold && a.italic == b.italic && a.strike == b.strike &&
           a.underline == b.underline && a.language.view() == b.language.view() &&
           a.typeface.view() == b.typeface.view() && a.panose.view() == b.panose.view();
}

SharedRunStyle::SharedRunStyle(const TextRun& run) : block_(new Block(run)) {}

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

namespace {
std::size_t Mix(std::size_t hash, std::size_t value) {
    return hash ^ (value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
}
}  // namespace

SharedRunStyle RunStyleTable::Share(const TextRun& run) {
    std::size_t hash = std::hash<std::string_view>()(run.typeface.view());
    hash = Mix(hash, std::hash<std::string_view>()(run.language.view()));
    hash = Mix(hash, std::hash<std::string_view>()(run.panose.view()));
    hash = Mix(hash, run.fill.color);
    hash = Mix(hash, static_cast<std::uint32_t>(run.size));
    hash = Mix(hash, static_cast<std::uint32_t>(run.spacing));
    hash = Mix(hash, static_cast<std::uint32_t>(run.baseline));
    hash = Mix(hash, static_cast<std::uint8_t>(run.pitchFamily));
    hash = Mix(hash, (run.bold ? 1u : 0u) | (run.italic ? 2u : 0u) | (run.strike ? 4u : 0u) |
                         (run.underline ? 8u + static_cast<std::uint8_t>(*run.underline) : 0u));
    auto [first, last] = styles_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (TextRun::SameStyle(*it->second.get(), run)) return it->second;
    }
    SharedRunStyle style(run);
    if (styles_.size() >= kCapacity) styles_.clear();
    styles_.emplace(hash, style);
    return style;
}

xmlNodePtr EndParaTextRun::WriteXml(xmlNodePtr parent) {
    xmlNodePtr node = xml::AddChild(parent, tagName);
    if (size != kUnset) xml::SetIntAttr(node, "sz", size);
    if (baseline != kUnset) xml::SetIntAttr(node, "baseline", baseline);
    return node;
}

}  // namespace pptx
