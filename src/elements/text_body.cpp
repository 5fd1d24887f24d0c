#include "elements/text_body.h"

#include <algorithm>

#include "elements/run_markup.h"
#include "elements/text_run.h"
#include "platform/format.h"
#include "platform/xml_escape.h"
#include "xml/markup_writer.h"

namespace pptx {

namespace {

// The written text of a paragraph's alignment. A right-to-left paragraph exchanges start and
// end (left and right); left stays left. Decimal aligns tab stops only: a paragraph has no such
// alignment and is written without one, as for codes outside the table. The stored alignment
// is not changed, so every write agrees.
const char* AlignmentText(std::optional<Alignment> alignment, bool rtl) {
    if (alignment == Alignment::kDecimal) return nullptr;
    if (rtl && alignment == Alignment::kStart) return NameAt(AlignmentNames, Alignment::kEnd);
    if (rtl && alignment == Alignment::kEnd) return NameAt(AlignmentNames, Alignment::kStart);
    return NameAt(AlignmentNames, alignment);
}

// A spacing child ("a:lnSpc", "a:spcBef", "a:spcAft") holding "a:spcPts" val.
void WriteSpacingPoints(xml::Node pPr, const char* name, double points) {
    xml::Node spacing = xml::AddChild(pPr, name);
    xml::SetAttr(xml::AddChild(spacing, "a:spcPts"), "val", platform::FormatDecimal(points));
}

}  // namespace

xml::Node Tab::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, "a:tab");
    // A tab stop aligns left, centred, right or on the decimal point: justified has no tab
    // alignment and is written as the default (left).
    if (alignment != Alignment::kJustified) {
        if (const char* name = NameAt(AlignmentNames, alignment)) xml::SetAttr(node, "algn", name);
    }
    if (position != kUnset) xml::SetIntAttr(node, "pos", position);
    return node;
}

xml::Node ParagraphProperties::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, "a:pPr");

    if (rtl) xml::SetAttr(node, "rtl", "1");
    if (level != kUnset) xml::SetIntAttr(node, "lvl", level);
    if (leftMargin != kUnsetDecimal) xml::SetAttr(node, "marL", platform::FormatDecimal(leftMargin));
    if (rightMargin != kUnsetDecimal) xml::SetAttr(node, "marR", platform::FormatDecimal(rightMargin));
    if (indent != kUnsetDecimal) xml::SetAttr(node, "indent", platform::FormatDecimal(indent));
    if (const char* name = AlignmentText(alignment, rtl)) xml::SetAttr(node, "algn", name);

    if (lineSpacingPercent != kUnset) {
        xml::Node lnSpc = xml::AddChild(node, "a:lnSpc");
        xml::SetIntAttr(xml::AddChild(lnSpc, "a:spcPct"), "val", lineSpacingPercent);
    } else if (lineSpacingPoints != kUnsetDecimal) {
        WriteSpacingPoints(node, "a:lnSpc", lineSpacingPoints);
    }
    if (spaceBefore != kUnsetDecimal) WriteSpacingPoints(node, "a:spcBef", spaceBefore);
    if (spaceAfter != kUnsetDecimal) WriteSpacingPoints(node, "a:spcAft", spaceAfter);

    if (!bulletFont.empty()) xml::SetAttr(xml::AddChild(node, "a:buFont"), "typeface", bulletFont.c_str());

    if (autoNumberType) {
        // "type" is required: a scheme without text writes no numbering at all.
        if (const char* scheme = NameAt(NumberingSchemeNames, autoNumberType)) {
            xml::Node autoNum = xml::AddChild(node, "a:buAutoNum");
            if (startAt != kUnset) xml::SetIntAttr(autoNum, "startAt", startAt);
            xml::SetAttr(autoNum, "type", scheme);
        }
    } else if (!bulletChar.empty()) {
        xml::SetAttr(xml::AddChild(node, "a:buChar"), "char", bulletChar.c_str());
    }

    if (!tabs.empty()) {
        xml::Node tabLst = xml::AddChild(node, "a:tabLst");
        const std::size_t count = std::min(tabs.size(), kMaxWrittenTabs);
        for (std::size_t i = 0; i < count; ++i) tabs[i].WriteXml(tabLst);
    }
    return node;
}

void RunList::push_back(std::unique_ptr<Element> run) {
    if (run != nullptr) entries_.emplace_back(std::move(run));
}

void RunList::AppendStyled(SharedRunStyle style, SharedText text) {
    if (style.get() != nullptr) entries_.emplace_back(StyledText{std::move(style), std::move(text)});
}

SharedText& RunList::FirstText() {
    for (Entry& entry : entries_) {
        if (auto* styled = std::get_if<StyledText>(&entry)) return styled->text;
        if (auto* element = std::get_if<std::unique_ptr<Element>>(&entry)) {
            if (auto* run = dynamic_cast<TextRun*>(element->get())) return run->text;
        }
    }
    auto created = std::make_unique<TextRun>();
    TextRun& run = *created;
    push_back(std::move(created));
    return run.text;
}

void RunList::WriteXml(xml::Node parent) const {
    // Runs and line breaks are markup written in place into the writer's buffer. A run's text
    // longer than a piece is escaped by the writer a piece at a time, so that no markup string
    // grows with it.
    constexpr std::size_t kMarkupPiece = 64 * 1024;
    xml::MarkupWriter& writer = xml::WriterOf(parent);
    for (const Entry& entry : entries_) {
        if (const auto* styled = std::get_if<StyledText>(&entry)) {
            const std::string_view text = styled->text.view();
            std::string& markup = writer.MarkupOf(parent);
            if (text.size() <= kMarkupPiece) {
                AppendRunMarkup(markup, *styled->style.get(), text);
                writer.Appended();
            } else {
                AppendRunStart(markup, *styled->style.get(), text);
                markup += kRunTextStart;
                writer.Appended();
                xml::SetText(parent, text);  // escaped as the run's markup escapes it
                writer.MarkupOf(parent) += kRunEnd;
                writer.Appended();
            }
        } else if (std::holds_alternative<LineBreakMark>(entry)) {
            writer.MarkupOf(parent) += "<a:br/>";
            writer.Appended();
        } else {
            std::get<std::unique_ptr<Element>>(entry)->WriteXml(parent);
        }
    }
}

namespace {
// The run written for a paragraph without runs: lang="en-US" and an empty "a:t".
void WriteDefaultRun(xml::Node paragraph) {
    xml::MarkupWriter& writer = xml::WriterOf(paragraph);
    AppendRunMarkup(writer.MarkupOf(paragraph), RunStyle{}, {});
    writer.Appended();
}
}  // namespace

xml::Node Paragraph::WriteDefault(xml::Node parent) {
    xml::Node node = xml::AddChild(parent, "a:p");
    xml::AddChild(node, "a:pPr");
    WriteDefaultRun(node);
    return node;
}

xml::Node Paragraph::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, "a:p");
    properties.WriteXml(node);
    if (runs.empty()) {
        WriteDefaultRun(node);
    } else {
        runs.WriteXml(node);
    }
    return node;
}

xml::Node TextBody::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, tagName);

    xml::Node bodyPr = xml::AddChild(node, "a:bodyPr");
    if (const char* name = NameAt(VerticalTypeNames, verticalType)) xml::SetAttr(bodyPr, "vert", name);
    if (leftInset != kUnsetWide) xml::SetIntAttr(bodyPr, "lIns", leftInset);
    if (topInset != kUnsetWide) xml::SetIntAttr(bodyPr, "tIns", topInset);
    if (rightInset != kUnsetWide) xml::SetIntAttr(bodyPr, "rIns", rightInset);
    if (bottomInset != kUnsetWide) xml::SetIntAttr(bodyPr, "bIns", bottomInset);
    xml::SetAttr(bodyPr, "anchor", "t");
    if (fontScale != kUnset) xml::SetIntAttr(xml::AddChild(bodyPr, "a:normAutofit"), "fontScale", fontScale);

    xml::AddChild(node, "a:lstStyle");

    if (paragraphs.empty()) {
        Paragraph::WriteDefault(node);
    } else {
        for (const Paragraph& paragraph : paragraphs) paragraph.WriteXml(node);
    }
    return node;
}

}  // namespace pptx
