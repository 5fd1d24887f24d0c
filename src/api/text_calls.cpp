// Text boxes, paragraphs and runs.
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "api/calls.h"
#include "api/convert.h"
#include "api/document.h"
#include "elements/shape.h"
#include "elements/table.h"
#include "elements/text_body.h"
#include "elements/text_run.h"
#include "platform/format.h"
#include "platform/locale.h"
#include "platform/text.h"

namespace pptx::api {

namespace {

// Adds a length to an inset; an inset the caller left unset counts as 0.
std::int32_t AddToInset(std::int32_t inset, std::int32_t add) {
    // The sum is formed in 64 bits, so two large lengths cannot overflow before the clamp brings
    // the result back to 32 bits.
    std::int64_t base = inset == kUnsetWide ? 0 : inset;
    std::int64_t sum = base + add;
    return static_cast<std::int32_t>(Clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min() + 1,
                                                         std::numeric_limits<std::int32_t>::max()));
}

// Hundredths of a point from twips: (twips x 100) / 20.0, the product in 32-bit arithmetic
// (wrapping as the engine's does, without undefined behaviour), kept in the format's range.
double SpacingPoints(std::int32_t twips) {
    // 240 twips give 24000, then 1200 (12 points). A product past 32 bits wraps: 21474837 twips
    // become -2147483596, which the clamp below turns into 0.
    std::int32_t hundred = static_cast<std::int32_t>(static_cast<std::uint32_t>(twips) * 100u);
    return Clamp(hundred / 20.0, 0.0, kMaxSpacingPoints);
}

std::string StringOf(const char16_t* text) {
    return platform::Utf8FromUtf16(text);
}

// The font name stored inside a bullet record: NUL-terminated, never read past the field.
template <std::size_t N>
std::string InPlaceName(const char16_t (&name)[N]) {
    // A name that fills the whole field has no NUL, so the bound N ends the scan and all N units
    // are taken.
    std::size_t length = 0;
    while (length < N && name[length] != u'\0') ++length;
    return platform::Utf8FromUtf16(std::u16string_view(name, length));
}

}  // namespace

// Builds the box from the record and leaves it on top of the stack, where AddParagraph finds it.
// All the checks come before the slide is changed.
bool AddTextBoxCall(_BOX* box) {
    const _BOX& record = Require(box);
    Document();
    if (StackEmpty()) throw CallError("AddTextBox: no open section");
    PresentationMLSlide& slide = TopAs<PresentationMLSlide>("AddTextBox: innermost element is not a slide");

    auto shape = std::make_unique<Shape>();
    TextBody& body = shape->textBody;
    body.topInset = record.topInset;
    body.bottomInset = record.bottomInset;
    body.rightInset = record.rightInset;
    body.leftInset = record.leftInset;
    ApplyBorder(shape->properties.outline, record.border);
    shape->properties.geometry.preset = GeometryPreset::kRect;
    if (record.fillColor == PPTXEXPORT_NO_FILL) {
        shape->properties.noFill = true;
    } else {
        shape->properties.fill.color = ColorRefToRgb(record.fillColor);
    }
    TwoDTransform& xfrm = shape->properties.transform;
    xfrm.offset.x = TwipsToEmu(record.left);
    xfrm.offset.y = TwipsToEmu(record.top);
    xfrm.extent.cx = TwipsToEmuNonNegative(record.width);
    xfrm.extent.cy = TwipsToEmuNonNegative(record.height);
    // Orientation 2 never reaches VerticalTypeOfDirection. It is kept as a flip, which
    // AddTableCall later reads to make a table that replaces this box right-to-left.
    if (record.orientation == 2) {
        xfrm.flipH = true;  // the text stays horizontal
    } else if (std::optional<VerticalType> vertical = VerticalTypeOfDirection(record.orientation)) {
        body.verticalType = vertical;
    }
    // The slide takes ownership, so the stack must get the pointer AppendElement returns: `shape`
    // is empty after the move.
    Push(slide.AppendElement(std::move(shape)));
    return true;
}

// AddTableCall removes the announcing box from the slide and leaves a placeholder in its stack
// entry, so a placeholder must be accepted here as well as a Shape.
void AddTextBoxFinishedCall() {
    PopPlaceholderOr<Shape>("AddTextBoxFinished: innermost element is not a text box");
}

// Appends to the innermost text box or table cell and pushes the paragraph for the runs that
// follow. Fields whose flag is not set keep their defaults.
bool AddParagraphCall(_PARAGRAPHFORMAT* format) {
    const _PARAGRAPHFORMAT& f = Require(format);
    Document();
    TextBody* body = nullptr;
    bool inShape = false;
    if (Shape* shape = TopIf<Shape>()) {
        body = &shape->textBody;
        inShape = true;
    } else if (Cell* cell = TopIf<Cell>()) {
        body = &cell->textBody;
    }
    if (body == nullptr) {
        // The placeholder keeps the stack balanced: AddTextRun finds no paragraph on top and drops
        // its text, and the matching ExitParagraph pops it.
        Push(Placeholder{});  // dropped with everything sent into it
        return true;
    }

    // Appended before the format is applied, so a count of 1 below means that this is the body's
    // first paragraph.
    Paragraph& paragraph = body->AppendParagraph();
    ParagraphProperties& pp = paragraph.properties;
    const std::uint32_t flags = f.flags & 0xFFu;

    // One twip is 635 EMU, so 720 twips (half an inch) give 457200. The first-line indent may be
    // negative, for a hanging line; the margins below stop at 0.
    if (flags & PF_FIRSTINDENT) pp.indent = Clamp(f.firstIndent * 635.0, -kMaxTextIndent, kMaxTextIndent);
    if (flags & PF_LEFTINDENT)
        pp.leftMargin = f.leftIndent > 0 ? Clamp(f.leftIndent * 635.0, 0.0, kMaxTextMargin) : 0.0;
    if (flags & PF_RIGHTINDENT) pp.rightMargin = Clamp(f.rightIndent * 635.0, 0.0, kMaxTextMargin);
    if (flags & PF_LINESPACING) {
        switch (f.lineSpacingRule) {
            case 0: pp.lineSpacingPercent = 100000; break;
            case 1: pp.lineSpacingPercent = 200000; break;
            case 2: pp.lineSpacingPercent = 150000; break;
            case 3:
            case 4: {
                // The spacing is rounded to whole points before it becomes hundredths: 250 twips
                // are 12.5 points, rounded to 13 and stored as 1300.
                double points = static_cast<double>(TruncToInt32(f.lineSpacing / 20.0 + 0.5));
                pp.lineSpacingPoints = Clamp(points * 100.0, 0.0, kMaxSpacingPoints);
                break;
            }
            case 5:
                // Whole percents become thousandths, 120 giving 120000; the product is taken in 64
                // bits so that a large value reaches the clamp unwrapped.
                pp.lineSpacingPercent = static_cast<std::int32_t>(
                    Clamp<std::int64_t>(static_cast<std::int64_t>(f.lineSpacingPercent) * 1000, 0, kMaxSpacingPercent));
                break;
            default: break;
        }
    }
    if (flags & PF_SPACEBEFORE) {
        // Table cells are left out: their first paragraph keeps its own space before, as later
        // paragraphs do.
        if (inShape && body->paragraphs.size() == 1) {
            // The first paragraph's space before moves into the box's inset.
            std::int32_t emu = TwipsToEmu(f.spaceBefore);
            if (body->verticalType == VerticalType::kHorizontal) {
                body->topInset = AddToInset(body->topInset, emu);
            } else {
                body->rightInset = AddToInset(body->rightInset, emu);
            }
        } else {
            pp.spaceBefore = SpacingPoints(f.spaceBefore);
        }
    }
    if (flags & PF_SPACEAFTER) pp.spaceAfter = SpacingPoints(f.spaceAfter);
    if (flags & PF_ALIGNMENT) pp.alignment = AlignmentOfCode(f.alignment);
    // A code outside the scheme table is a numbering without a scheme: its font, level and
    // indent are kept, and no numbering is written.
    const std::optional<NumberingScheme> scheme = NumberingSchemeOfCode(f.bulletType);
    // An empty `scheme` also compares unequal to kNoBullet, so a code outside the table enters
    // this branch and takes the numbering path.
    if ((flags & PF_BULLET) && scheme != NumberingScheme::kNoBullet) {
        const BulletRecord* bullet = f.bullet;
        const bool character = scheme == NumberingScheme::kCharacterBullet;
        if (character) {
            if (bullet != nullptr) {
                pp.bulletFont =
                    bullet->fontName[0] != u'\0' ? InPlaceName(bullet->fontName) : StringOf(bullet->fontNamePointer);
            }
            unsigned char c = bullet != nullptr ? bullet->character : 0;
            // A missing record, a zero character and a question mark all end up as a full stop, so
            // a character bullet always has a glyph.
            if (c == 0 || c == '?') c = '.';
            pp.bulletChar = platform::Utf8FromAnsiByte(c);
        } else {
            pp.autoNumberType = scheme;
            if (bullet != nullptr) pp.bulletFont = StringOf(bullet->fontNamePointer);
        }
        if (f.level > 0) pp.level = f.level > kMaxIndentLevel ? kMaxIndentLevel : f.level;
        // Must stay after the first-line indent above: for a bulleted paragraph the bullet's
        // indent replaces it.
        pp.indent = Clamp(f.bulletIndent * 635.0, -kMaxTextIndent, kMaxTextIndent);
        if (f.numberingStart > 0 && !character)
            pp.startAt = f.numberingStart > kMaxStartAt ? kMaxStartAt : f.numberingStart;
    }
    // No flag guards the tab stops; the pointer and the count alone decide.
    if (f.tabStops != nullptr) {
        for (std::int32_t i = 0; i < f.tabCount; ++i) {
            Tab tab;
            tab.position = TwipsToEmu(f.tabStops[i].position);
            tab.alignment = AlignmentOfCode(f.tabStops[i].alignment);
            pp.AppendTab(tab);
        }
    }
    // The stack holds the paragraph's address, so it must stay in place until ExitParagraph. While
    // it is on top, AddParagraph appends nothing to this body.
    Push(&paragraph);
    return true;
}

void ExitParagraphCall() {
    PopPlaceholderOr<Paragraph>("ExitParagraph: innermost element is not a paragraph");
}

// Returns true for dropped text too. The caller's record is not const because its size may be
// rewritten below.
bool AddTextRunCall(const char16_t* text, std::size_t units, _CHARFORMAT* format) {
    PresentationMLPresentation& doc = Document();
    if (text == nullptr) return true;  // nothing is read, not even the format
    _CHARFORMAT& f = Require(format);

    auto run = std::make_unique<TextRun>();
    std::string converted = platform::Utf8FromUtf16(std::u16string_view(text, units));
    // Done before the one-space test, so a run holding just a line feed counts as one space.
    // Replacing single bytes is sound because UTF-8 never uses these values inside a longer
    // sequence.
    for (char& c : converted) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // A run of one space is given a size of one point, in the caller's record as well.
    if (converted.size() == 1 && converted[0] == ' ') f.size = 100;

    const std::uint32_t flags = f.flags;
    if (flags & PPTX_CF_COLOR) run->fill.color = ColorRefToRgb(f.color);
    RecentNames& names = State().names;
    if (flags & PPTX_CF_LOCALE) run->language = names.Share(platform::LocaleNameFromLcid(f.localeId));
    run->typeface = names.Share(StringOf(f.faceName));
    // A value that does not fit in a signed byte is stored as -1 instead of being cut down to its
    // low bits.
    run->pitchFamily =
        static_cast<std::int8_t>((f.pitchAndFamily >= -128 && f.pitchAndFamily <= 127) ? f.pitchAndFamily : -1);
    if (flags & PPTX_CF_STYLE) {
        if (f.style == 1 || f.style == 3) run->bold = true;
        if (f.style == 2 || f.style == 3) run->italic = true;
    }
    if ((flags & PPTX_CF_UNDERLINE) && f.underline != 0) run->underline = UnderlineOfCode(f.underline);
    // The one-point size given to a single space reaches the run only when this flag is set.
    if (flags & PPTX_CF_SIZE) run->size = Clamp(f.size, kMinFontSize, kMaxFontSize);
    if (f.hasPanose != 0) {
        std::string panose;
        panose.reserve(20);
        for (std::uint8_t byte : f.panose) platform::AppendHex2(panose, byte);
        run->panose = names.Share(panose);
    }
    if ((flags & PPTX_CF_STRIKE) && f.strike == 1) run->strike = true;
    if (flags & PPTX_CF_SPACING) {
        double s = f.spacing;
        const double a = f.horizontalScale;
        // Negative spacing shrinks as the scale rises above 1000: at 1250 the factor is 1 - 0.75,
        // so -100 becomes -25, stored below as -125 hundredths of a point.
        if (a > 1000 && s < 0) s = static_cast<double>(TruncToInt32(s * (1.0 - (a - 1000) * 3.0 / 1000.0)));
        // Tests the spacing after the scaling above, and needs the italic flag already set from
        // the style.
        if (run->italic && s < -40) {
            run->spacing = 0;
        } else {
            std::int32_t spc = TruncToInt32(s / 20.0 * 100.0);
            // Spacing out of range is dropped to 0, not held at the limit.
            run->spacing = (spc < -400000 || spc > 400000) ? 0 : spc;
        }
    }
    if (flags & PPTX_CF_BASELINE) {
        if (f.baselineShift == 2) run->baseline = -25000;
        if (f.baselineShift == 3) run->baseline = 30000;
    }
    // The scale belongs to the whole text box, so the last run below 1000 decides it: 900 is
    // stored as 90000. Runs at 1000 or more leave it as it is.
    if ((flags & PPTX_CF_FONTSCALE) && doc.currentSlide != nullptr && doc.currentSlide->currentTextBox != nullptr &&
        f.horizontalScale < 1000) {
        std::int64_t scale = static_cast<std::int64_t>(f.horizontalScale) * 100;
        doc.currentSlide->currentTextBox->textBody.fontScale =
            static_cast<std::int32_t>(Clamp<std::int64_t>(scale, kMinFontScale, kMaxFontScale));
    }

    // Looked up only now, so a dropped run has still set the box's font scale and the size in the
    // caller's record.
    Paragraph* paragraph = TopIf<Paragraph>();
    if (paragraph == nullptr) return true;  // dropped: not inside a paragraph
    // One such run turns the whole paragraph right-to-left, and later runs do not turn it back.
    if (f.direction == 2) paragraph->properties.rtl = true;
    // The paragraph keeps the text and the document's shared style of these properties.
    paragraph->runs.AppendStyled(State().styles.Share(*run), SharedText(converted));
    // The break follows the run's text. Line feeds inside the text became spaces above, so this
    // bit is what makes a break here.
    if (f.effects & 0x02) paragraph->runs.AppendLineBreak();
    return true;
}

}  // namespace pptx::api
