// Text boxes, paragraphs and runs through the exported calls, checked in the slide part read
// back from the package.
#include <functional>
#include <set>

#include "api_test_util.h"
#include "support/package_check.h"
#include "support/xml_compare.h"

namespace pptx::test {
namespace {

// Fixture in three layers: OneRun describes one box, paragraph and run, Slide wraps that in a
// section and hands back the parsed slide part, and SlideWith does the document work and checks
// the package. A test that builds its slide through these helpers therefore also proves that its
// input gives a valid package. Tests that must look at the layout or at the raw bytes call
// SlideWith and keep the reader.
class TextTest : public ApiTest {
protected:
    // One section holding what content adds; the package is generated and checked.
    PackageReader SlideWith(const std::function<void()>& content) {
        // Starting with Create gives every call a document of its own, so tests can use the
        // helpers in a loop and still find their result in slide1.xml.
        Create();
        _SECTIONFORMAT page = Page();
        AddSection(&page);
        // content runs with the slide innermost. It has to close the boxes and paragraphs it
        // opens, because ExitSection comes straight after it.
        content();
        ExitSection();
        PackageReader package = Generate();
        // EXPECT and not ASSERT: a fatal assertion needs a function that returns void, and the
        // caller still gets the package to examine after a failure here.
        EXPECT_TRUE(PackageIsValid(package.Bytes()));
        return package;
    }
    XmlDoc Slide(const std::function<void()>& content) { return Part(SlideWith(content), "ppt/slides/slide1.xml"); }

    // A box with one paragraph of format p holding one run of text with format c.
    XmlDoc OneRun(_PARAGRAPHFORMAT p, std::u16string text, _CHARFORMAT c, _BOX box = Box(720, 720, 5000, 1000)) {
        // The lambda refers to OneRun's own by-value parameters. Whatever the library writes into
        // a record lands in these copies and not in the test's variable, so a test that wants to
        // see such a change must make the calls itself.
        return Slide([&] {
            AddTextBox(&box);
            AddParagraph(&p);
            AddTextRun(text.c_str(), &c);
            ExitParagraph();
            AddTextBoxFinished();
        });
    }
};

// Both paths go through p:sp, so they match text boxes on a slide and on a layout alike, but not
// text in a table's graphicFrame.
constexpr const char* kRPr = "//p:sp/p:txBody/a:p/a:r/a:rPr";
constexpr const char* kPPr = "//p:sp/p:txBody/a:p/a:pPr";

// The stored strings are what an XML parser returns after unescaping. CR and LF become one space
// each, so a CR LF pair leaves two. The control character U+000B and the unpaired surrogate
// U+D800, neither of which XML 1.0 allows, become one U+FFFD each, while a tab stays.
TEST_F(TextTest, RunTextIsConvertedEscapedOnceAndKeptWellFormed) {
    struct Case {
        std::u16string text;
        std::string stored;
    } cases[] = {
        {u"A\r\nB", "A  B"},
        {u"R&D <draft> \"q\"", "R&D <draft> \"q\""},
        {u"caf\u00E9 \U0001F600", "caf\u00C3\u00A9 \U0001F600"},
        {u"tab\there", "tab\there"},
        {std::u16string(u"bad") + char16_t(0x000B) + char16_t(0xD800) + u"x", "bad\uFFFD\uFFFDx"},
        {u"", " "},  // the box's one paragraph: its first run gets a space instead of nothing
    };
    // The expected values are given as UTF-8 bytes, which do not depend on the compiler's
    // character set: C3 A9 is U+00E9, F0 9F 98 80 is U+1F600 joined from its surrogate pair, and
    // EF BF BD is U+FFFD.
    cases[2].stored = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    cases[4].stored = "bad\xEF\xBF\xBD\xEF\xBF\xBDx";
    for (const Case& c : cases) {
        PackageReader package = SlideWith([&] {
            _BOX box = Box(720, 720, 5000, 1000);
            AddTextBox(&box);
            _PARAGRAPHFORMAT p = Para();
            AddParagraph(&p);
            _CHARFORMAT f = Sized(1200);
            AddTextRun(c.text.c_str(), &f);
            AddTextRun(u"second", &f);  // two runs: the completion leaves the first as it is
            ExitParagraph();
            AddTextBoxFinished();
        });
        XmlDoc slide = Part(package, "ppt/slides/slide1.xml");
        EXPECT_EQ(slide.String("(//p:sp//a:r/a:t)[1]"), c.stored);
        // Parsing hides how the text was escaped, so the case with an ampersand is also looked up
        // in the raw part: the escaped form must be there, and an ampersand escaped a second time
        // must not.
        std::string raw = package.Read("ppt/slides/slide1.xml");
        if (c.text.find(u'&') != std::u16string::npos) {
            EXPECT_NE(raw.find("R&amp;D &lt;draft&gt;"), std::string::npos);
            EXPECT_EQ(raw.find("&amp;amp;"), std::string::npos);
        }
    }
}

// Comparing the complete list of a:t elements shows more than the presence of the good run: the
// null text may not leave an empty element behind, and the run sent while the box is innermost may
// not turn up in the later paragraph.
TEST_F(TextTest, NullTextAddsNothingAndRunsOutsideParagraphsAreDropped) {
    XmlDoc slide = Slide([] {
        _BOX box = Box(720, 720, 5000, 1000);
        AddTextBox(&box);
        _CHARFORMAT f = Sized(1200);
        AddTextRun(u"outside any paragraph", &f);
        _PARAGRAPHFORMAT p = Para();
        AddParagraph(&p);
        AddTextRun(nullptr, &f);
        AddTextRun(u"kept", &f);
        ExitParagraph();
        AddTextBoxFinished();
    });
    EXPECT_EQ(slide.Strings("//p:sp//a:t"), std::vector<std::string>{"kept"});
}

TEST_F(TextTest, ParagraphOutsideATextBoxIsDroppedWithItsRuns) {
    XmlDoc slide = Slide([] {
        _PARAGRAPHFORMAT p = Para();
        _CHARFORMAT f = Sized(1200);
        // The placeholder takes the run and gives ExitParagraph something to close. Without it
        // ExitParagraph would meet the slide as the innermost element, which is an error, as
        // WrongNestingFollowsTheErrorConvention shows.
        EXPECT_TRUE(AddParagraph(&p));  // innermost is the slide: a placeholder
        AddTextRun(u"dropped", &f);
        ExitParagraph();
        AddTextBoxWithText(Box(720, 720, 5000, 1000), {u"kept"});
    });
    EXPECT_EQ(slide.Strings("//a:t"), std::vector<std::string>{"kept"});
}

TEST_F(TextTest, OneSpaceRunGetsSizeOneAndTheCallerRecordIsChanged) {
    // Declared outside the lambda and passed directly, not through OneRun, so that the library's
    // change to the record can be seen afterwards.
    _CHARFORMAT f = Sized(1200);
    XmlDoc slide = Slide([&] {
        _BOX box = Box(720, 720, 5000, 1000);
        AddTextBox(&box);
        _PARAGRAPHFORMAT p = Para();
        AddParagraph(&p);
        AddTextRun(u" ", &f);
        AddTextRun(u"x", &f);
        ExitParagraph();
        AddTextBoxFinished();
    });
    EXPECT_EQ(f.size, 100);
    // The second run is 100 too, although its text is not a space: it is sent with the same
    // record, whose size the first call changed from 1200 to 100. A caller that reuses a record
    // after a one-space run carries the small size along.
    EXPECT_EQ(slide.Strings("//a:r/a:rPr/@sz"), (std::vector<std::string>{"100", "100"}));
}

// Spacing comes in twips and is written in hundredths of a point, a factor of 5: 40 gives 200 and
// -60 gives -300. With style 2 the same -60, which is 3 pt condensed, gives 0. At scale 1100 a
// spacing of -20 gives -70 and not the plain -100. A rejected or zero spacing is still written, as
// "0".
TEST_F(TextTest, CharacterSpacingRules) {
    struct Case {
        std::int32_t style, spacing, scale;
        const char* spc;
    } cases[] = {
        {2, -60, 1000, "0"},                            // italic and condensed beyond 2 pt: no spacing
        {0, -60, 1000, "-300"}, {0, -20, 1100, "-70"},  // widened font: condensed spacing reduced
        {0, 100000, 1000, "0"},                         // outside the range
        {0, 0, 1000, "0"},      {1, 40, 1000, "200"},
    };
    for (const Case& c : cases) {
        _CHARFORMAT f = Sized(1200);
        // The bits are added to those Sized has set, since an assignment would drop the size.
        f.flags |= PPTX_CF_STYLE | PPTX_CF_SPACING;
        f.style = c.style;
        f.spacing = c.spacing;
        f.horizontalScale = c.scale;
        XmlDoc slide = OneRun(Para(), u"spaced", f);
        EXPECT_EQ(slide.Attr(kRPr, "spc"), c.spc) << c.style << " " << c.spacing << " " << c.scale;
    }
}

// Covers the route from each field to its attribute and the order of the child elements, fill
// before font. The size passes through unchanged, style 3 sets both bold and italic, and
// baselineShift 3 becomes 30000. The face name, pitch and panose have no bit among the flags set
// here and are written all the same.
TEST_F(TextTest, RunPropertiesInOrder) {
    static const std::u16string face = u"Times New Roman";
    _CHARFORMAT f = Char(PPTX_CF_SIZE | PPTX_CF_STYLE | PPTX_CF_UNDERLINE | PPTX_CF_STRIKE | PPTX_CF_BASELINE |
                         PPTX_CF_COLOR | PPTX_CF_LOCALE);
    f.size = 1400;
    f.style = 3;
    f.underline = 1;
    f.strike = 1;
    f.baselineShift = 3;
    f.color = 0x000000FFu;  // red in the low byte
    f.localeId = 0x0407;
    // The record holds a bare pointer, so the string must live until the run has been added.
    f.faceName = face.c_str();
    f.pitchAndFamily = 18;
    f.hasPanose = 1;
    const std::uint8_t panose[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
    // The ten bytes are written as two hex digits each, so 2, 2, 6, 3 start the attribute as
    // 02020603.
    std::copy(std::begin(panose), std::end(panose), f.panose);
    XmlDoc slide = OneRun(Para(), u"styled", f);
    EXPECT_TRUE(XmlEquals(SerializeNode(slide.Nodes("//p:sp//a:r")[0]),
                          R"(<a:r>
                                <a:rPr lang="de-DE" sz="1400" b="1" i="1" u="sng" strike="sngStrike" baseline="30000">
                                  <a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>
                                  <a:latin typeface="Times New Roman" pitchFamily="18" panose="02020603050405020304"/>
                                </a:rPr>
                                <a:t>styled</a:t>
                              </a:r>)"));
}

// The last case is an identifier the library has no language for: it falls back to en-US and does
// not leave the attribute out. 0x241A shows that a script subtag is kept.
TEST_F(TextTest, LanguageOfTheLocaleIdentifier) {
    struct Case {
        std::uint32_t lcid;
        const char* lang;
    } cases[] = {{0x0409, "en-US"}, {0x0407, "de-DE"},      {0x040C, "fr-FR"}, {0x0419, "ru-RU"},
                 {0x0411, "ja-JP"}, {0x0804, "zh-CN"},      {0x0404, "zh-TW"}, {0x0401, "ar-SA"},
                 {0x040D, "he-IL"}, {0x241A, "sr-Latn-RS"}, {0x1234, "en-US"}};
    for (const Case& c : cases) {
        _CHARFORMAT f = Sized(1200);
        f.flags |= PPTX_CF_LOCALE;
        f.localeId = c.lcid;
        EXPECT_EQ(OneRun(Para(), u"x", f).Attr(kRPr, "lang"), c.lang) << std::hex << c.lcid;
    }
}

TEST_F(TextTest, PanoseWithoutFaceNameStillNamesATypeface) {
    _CHARFORMAT f = Char(PPTX_CF_SIZE);
    f.size = 1200;
    f.hasPanose = 1;
    f.panose[0] = 2;
    XmlDoc slide = OneRun(Para(), u"x", f);
    // Attr returns an optional, so comparing with an empty string requires the attribute to exist
    // with no value. String could not tell that from a missing attribute.
    EXPECT_EQ(slide.Attr("//a:rPr/a:latin", "typeface"), "");
    EXPECT_EQ(slide.Attr("//a:rPr/a:latin", "panose"), "02000000000000000000");
}

// Each setter assigns flags outright, so exactly the named bits are active in its case. The XPath
// expressions wrap their result in string, concat or count, which lets one string comparison serve
// for values, for missing attributes and for counts.
TEST_F(TextTest, ParagraphProperties) {
    struct Case {
        const char* what;
        std::function<void(_PARAGRAPHFORMAT&)> set;
        const char* xpath;
        std::string expected;
    } cases[] = {
        {"left indent below zero",
         [](auto& p) {
             // A negative left indent is raised to 0, while the next case shows that a first-line
             // indent may stay negative, as a hanging indent needs.
             p.flags = PF_LEFTINDENT;
             p.leftIndent = -100;
         },
         "string(//a:pPr/@marL)", "0"},
        {"indents",
         [](auto& p) {
             // Twips become EMU by a factor of 635: 720 gives 457200, 100 gives 63500 and -360
             // gives -228600.
             p.flags = PF_LEFTINDENT | PF_FIRSTINDENT | PF_RIGHTINDENT;
             p.leftIndent = 720;
             p.firstIndent = -360;
             p.rightIndent = 100;
         },
         "concat(//a:pPr/@marL, ' ', //a:pPr/@marR, ' ', //a:pPr/@indent)", "457200 63500 -228600"},
        {"exact spacing rounds to points",
         [](auto& p) {
             // 250 twips are 12.5 pt, which rounds up to 13 pt and is written as 1300. Without the
             // rounding it would be 1250.
             p.flags = PF_LINESPACING;
             p.lineSpacingRule = 3;
             p.lineSpacing = 250;
         },
         "string(//a:lnSpc/a:spcPts/@val)", "1300"},
        {"exact spacing 245",
         [](auto& p) {
             // 245 twips are 12.25 pt and round down to 12 pt. Rule 4 ends in spcPts just as rule
             // 3 does.
             p.flags = PF_LINESPACING;
             p.lineSpacingRule = 4;
             p.lineSpacing = 245;
         },
         "string(//a:lnSpc/a:spcPts/@val)", "1200"},
        {"one and a half",
         [](auto& p) {
             // Rule 2 carries its own factor, so the case sets no lineSpacing.
             p.flags = PF_LINESPACING;
             p.lineSpacingRule = 2;
         },
         "string(//a:lnSpc/a:spcPct/@val)", "150000"},
        {"percent",
         [](auto& p) {
             p.flags = PF_LINESPACING;
             p.lineSpacingRule = 5;
             p.lineSpacingPercent = 115;
         },
         "string(//a:lnSpc/a:spcPct/@val)", "115000"},
        {"space after",
         [](auto& p) {
             p.flags = PF_SPACEAFTER;
             p.spaceAfter = 120;
         },
         "string(//a:spcAft/a:spcPts/@val)", "600"},
        {"centred",
         [](auto& p) {
             p.flags = PF_ALIGNMENT;
             p.alignment = 2;
         },
         "string(//a:pPr/@algn)", "ctr"},
        {"justified",
         [](auto& p) {
             p.flags = PF_ALIGNMENT;
             p.alignment = 4;
         },
         "string(//a:pPr/@algn)", "just"},
        {"alignment outside the table",
         [](auto& p) {
             // A value with no counterpart drops the attribute and is not replaced by a default
             // alignment.
             p.flags = PF_ALIGNMENT;
             p.alignment = 9;
         },
         "count(//a:pPr/@algn)", "0"},
        {"alignment without its bit", [](auto& p) { p.alignment = 2; }, "count(//a:pPr/@*)", "0"},
    };
    for (const Case& c : cases) {
        _PARAGRAPHFORMAT p = Para();
        c.set(p);
        XmlDoc slide = OneRun(p, u"text", Sized(1200));
        EXPECT_EQ(slide.String(c.xpath), c.expected) << c.what;
    }
}

// Space before the first paragraph is added to the box's inset at the edge where the text starts:
// 240 twips are 152400 EMU, and with the 45720 already there the inset becomes 198120. The
// paragraph itself must then lose its spcBef, or the gap would count twice. The second paragraph
// keeps its own 12 pt. Table cells differ: there the first paragraph keeps its space.
TEST_F(TextTest, FirstParagraphSpaceBeforeMovesIntoTheInset) {
    for (std::int32_t orientation : {0, 5}) {
        _BOX box = Box(720, 720, 5000, 3000);
        // Insets are already in EMU and are written without conversion, unlike the box's position
        // and size.
        box.topInset = box.rightInset = 45720;
        box.orientation = orientation;
        XmlDoc slide = Slide([&] {
            AddTextBox(&box);
            for (int i = 0; i < 2; ++i) {
                _PARAGRAPHFORMAT p = Para(PF_SPACEBEFORE);
                p.spaceBefore = 240;
                AddParagraph(&p);
                _CHARFORMAT f = Sized(1200);
                AddTextRun(u"para", &f);
                ExitParagraph();
            }
            AddTextBoxFinished();
        });
        // With orientation 5 the text is turned and its first line lies along the right edge, so
        // the right inset grows and the top one must stay at 45720.
        const char* grown = orientation == 0 ? "tIns" : "rIns";
        const char* kept = orientation == 0 ? "rIns" : "tIns";
        EXPECT_EQ(slide.Attr("//p:sp/p:txBody/a:bodyPr", grown), "198120") << orientation;
        EXPECT_EQ(slide.Attr("//p:sp/p:txBody/a:bodyPr", kept), "45720") << orientation;
        EXPECT_EQ(slide.Count("(//p:sp//a:p)[1]/a:pPr/a:spcBef"), 0);
        EXPECT_EQ(slide.String("(//p:sp//a:p)[2]/a:pPr/a:spcBef/a:spcPts/@val"), "1200");
    }
}

// Type 1 writes a character bullet and ignores the start number. Types 2 and 4 write automatic
// numbering, with startAt left out when the start is 0. Byte 0x95 becomes the bullet U+2022, while
// a question mark and a zero byte both become a full stop.
TEST_F(TextTest, BulletsAndNumbering) {
    BulletRecord bullet{};
    const std::u16string symbol = u"Symbol";
    bullet.fontNamePointer = symbol.c_str();
    struct Case {
        std::int32_t type;
        unsigned char character;
        std::int32_t start;
        std::vector<std::string> expected;  // buFont typeface, buChar char, startAt, type
    } cases[] = {
        {1, 0x95, 3, {"Symbol", "\xE2\x80\xA2", "", ""}},
        {1, '?', 0, {"Symbol", ".", "", ""}},
        {1, 0, 0, {"Symbol", ".", "", ""}},
        {2, 0, 3, {"Symbol", "", "3", "arabicPeriod"}},
        {4, 0, 0, {"Symbol", "", "", "romanUcPeriod"}},
    };
    for (const Case& c : cases) {
        // One record serves all the cases through p.bullet, so its character has to be set again
        // in each round.
        bullet.character = c.character;
        _PARAGRAPHFORMAT p = Para(PF_BULLET);
        p.bulletType = c.type;
        p.numberingStart = c.start;
        p.bulletIndent = -360;
        p.level = 1;
        p.bullet = &bullet;
        XmlDoc slide = OneRun(p, u"item", Sized(1200));
        std::vector<std::string> got = {slide.String("//a:buFont/@typeface"), slide.String("//a:buChar/@char"),
                                        slide.String("//a:buAutoNum/@startAt"), slide.String("//a:buAutoNum/@type")};
        EXPECT_EQ(got, c.expected) << c.type;
        // The hanging indent comes from bulletIndent, -360 twips times 635, with no first-indent
        // bit set.
        EXPECT_EQ(slide.Attr(kPPr, "indent"), "-228600");
        EXPECT_EQ(slide.Attr(kPPr, "lvl"), "1");
    }
    // The font name stored in the record wins over the pointer.
    std::u16string inPlace = u"Wingdings";
    // The copy brings no terminator and relies on the record having been zeroed when it was
    // created. fontNamePointer still points to Symbol, so both names are present and the result
    // shows which one is taken.
    std::copy(inPlace.begin(), inPlace.end(), bullet.fontName);
    bullet.character = 'o';
    _PARAGRAPHFORMAT p = Para(PF_BULLET);
    p.bulletType = 1;
    p.bullet = &bullet;
    EXPECT_EQ(OneRun(p, u"item", Sized(1200)).String("//a:buFont/@typeface"), "Wingdings");
}

TEST_F(TextTest, TabStopsBeyondThirtyTwoAreNotWritten) {
    std::vector<TabStopRecord> tabs(40);
    // The alignment codes run through 0 to 5. The third stop has i = 2, thus code 2, which is
    // written as ctr, and position 2160 twips, which is 1371600 EMU.
    for (int i = 0; i < 40; ++i) tabs[i] = TabStopRecord{720 * (i + 1), i % 6, 0};
    _PARAGRAPHFORMAT p = Para();
    p.tabStops = tabs.data();
    p.tabCount = 40;
    XmlDoc slide = OneRun(p, u"a\tb", Sized(1200));
    EXPECT_EQ(slide.Count("//a:tabLst/a:tab"), 32);
    EXPECT_EQ(slide.String("concat((//a:tab)[3]/@algn, ' ', (//a:tab)[3]/@pos)"), "ctr 1371600");
    // A null tab pointer with a positive count means no tabs.
    _PARAGRAPHFORMAT none = Para();
    // The count alone must not make the library read through the null pointer, nor write an empty
    // tabLst.
    none.tabCount = 5;
    EXPECT_EQ(OneRun(none, u"x", Sized(1200)).Count("//a:tabLst"), 0);
}

// The direction comes with the run, after AddParagraph has already returned, so the paragraph's
// properties can be settled only once its runs are known. The layout holds a copy of the box and
// has to show the same result.
TEST_F(TextTest, RightToLeftRunMakesTheParagraphRightToLeftOnSlideAndLayout) {
    PackageReader package = SlideWith([] {
        _BOX box = Box(720, 720, 5000, 1000);
        AddTextBox(&box);
        _PARAGRAPHFORMAT p = Para(PF_ALIGNMENT);
        p.alignment = 1;
        AddParagraph(&p);
        _CHARFORMAT f = Sized(1200);
        f.direction = 2;
        AddTextRun(u"\u05E9\u05DC\u05D5\u05DD", &f);
        ExitParagraph();
        AddTextBoxFinished();
    });
    for (const char* part : {"ppt/slides/slide1.xml", "ppt/slideLayouts/slideLayout1.xml"}) {
        XmlDoc doc = Part(package, part);
        EXPECT_EQ(doc.Attr(kPPr, "rtl"), "1") << part;
        EXPECT_EQ(doc.Attr(kPPr, "algn"), "r") << part;
    }
}

// Colours carry red in the low byte, so 0x00FF0000 is written as 0000FF; the value 0xFF000002
// gives noFill. Orientation 2 mirrors the shape and leaves the text horizontal, while 3, 5 and 6
// change only the text direction. The offset and size are the same in all five cases: vertical
// text does not swap width and height.
TEST_F(TextTest, BoxGeometryFillAndOrientation) {
    struct Case {
        std::uint32_t fill;
        std::int32_t orientation;
        std::string fillXml, flip, vert;
    } cases[] = {
        {0x00FF0000u, 0, "0000FF", "", "horz"},    {0xFF000002u, 2, "noFill", "1", "horz"},
        {0x0000FF00u, 3, "00FF00", "", "eaVert"},  {0x00000000u, 5, "000000", "", "vert"},
        {0x00FFFFFFu, 6, "FFFFFF", "", "vert270"},
    };
    for (const Case& c : cases) {
        _BOX box = Box(1440, 2880, 2880, 720);
        box.fillColor = c.fill;
        box.orientation = c.orientation;
        XmlDoc slide = OneRun(Para(), u"box", Sized(1200), box);
        // A box without fill has no srgbClr to read, so noFill is looked for first and stands in
        // as the value to compare.
        std::string fill =
            slide.Has("//p:sp/p:spPr/a:noFill") ? "noFill" : slide.String("//p:sp/p:spPr/a:solidFill/a:srgbClr/@val");
        EXPECT_EQ(fill, c.fillXml);
        EXPECT_EQ(slide.String("string(//p:sp/p:spPr/a:xfrm/@flipH)"), c.flip);
        EXPECT_EQ(slide.Attr("//p:sp/p:txBody/a:bodyPr", "vert"), c.vert);
        EXPECT_EQ(slide.String("concat(//p:sp/p:spPr/a:xfrm/a:off/@x, ',', //p:sp/p:spPr/a:xfrm/a:off/@y, ',', "
                               "//p:sp/p:spPr/a:xfrm/a:ext/@cx, ',', //p:sp/p:spPr/a:xfrm/a:ext/@cy)"),
                  "914400,1828800,1828800,457200");
    }
}

// 20 twips are 1 pt, or 12700 EMU. Style 2 is written as width 0 with noFill even though a width
// is given, and a negative width ends the same way but keeps the dash of its style.
TEST_F(TextTest, BordersOfTheBox) {
    struct Case {
        BorderRecord border;
        std::string xml;
    } cases[] = {
        {Border(2, 20, 0), R"(<a:ln w="0" cmpd="sng"><a:noFill/><a:prstDash val="solid"/></a:ln>)"},
        {Border(4, 20, 0x000080),
         R"(<a:ln w="12700" cmpd="dbl"><a:solidFill><a:srgbClr val="800000"/></a:solidFill><a:prstDash val="solid"/></a:ln>)"},
        {Border(5, 20, 0),
         R"(<a:ln w="12700" cmpd="sng"><a:solidFill><a:srgbClr val="000000"/></a:solidFill><a:prstDash val="dash"/></a:ln>)"},
        {Border(6, -5, 0), R"(<a:ln w="0" cmpd="sng"><a:noFill/><a:prstDash val="dot"/></a:ln>)"},
    };
    for (const Case& c : cases) {
        _BOX box = Box(720, 720, 2000, 500);
        box.border = c.border;
        XmlDoc slide = OneRun(Para(), u"bordered", Sized(1200), box);
        EXPECT_TRUE(XmlEquals(SerializeNode(slide.Nodes("//p:sp/p:spPr/a:ln")[0]), c.xml)) << c.border.style;
    }
}

TEST_F(TextTest, FontScaleReachesTheCurrentTextBox) {
    XmlDoc slide = Slide([] {
        _BOX box = Box(720, 720, 5000, 1000);
        AddTextBox(&box);
        _PARAGRAPHFORMAT p = Para();
        AddParagraph(&p);
        _CHARFORMAT f = Sized(1200);
        f.flags |= PPTX_CF_FONTSCALE;
        // The scale is in tenths of a percent and fontScale in thousandths, so 800 is written as
        // 80000.
        f.horizontalScale = 900;
        AddTextRun(u"narrow", &f);
        f.horizontalScale = 800;  // the last scaled run of the box decides
        AddTextRun(u"narrower", &f);
        ExitParagraph();
        AddTextBoxFinished();
        AddTextBoxWithText(Box(720, 3000, 5000, 1000), {u"unscaled"});
    });
    // The list must have exactly one entry: the 900 of the first run is replaced, and the second
    // box, whose run sets no scale, gets none from the box before it.
    EXPECT_EQ(slide.Strings("//p:sp/p:txBody/a:bodyPr/a:normAutofit/@fontScale"), std::vector<std::string>{"80000"});
}

TEST_F(TextTest, LineBreakFollowsARunWhenAsked) {
    _CHARFORMAT f = Sized(1200);
    f.effects = 0x02;
    XmlDoc slide = OneRun(Para(), u"line", f);
    // The break is the paragraph's third child, after the paragraph properties and the run.
    EXPECT_EQ(slide.String("name((//a:p)[1]/*[3])"), "a:br");
}

// Ids are given in the order of the calls, 2 for the box with text and 3 for the empty one,
// whereas the slide lists the empty box first. Position and id therefore do not agree, and code
// that pairs slide and layout shapes must go by id.
TEST_F(TextTest, TextBoxesOnSlideAndLayout) {
    PackageReader package = SlideWith([] {
        _BOX empty = Box(0, 0, 12240, 2000);
        empty.fillColor = 0x00E0E0E0u;
        AddTextBoxWithText(Box(720, 720, 5000, 1000), {u"first", u"second paragraph"});
        AddTextBox(&empty);  // no paragraph: a background frame
        AddTextBoxFinished();
    });
    XmlDoc slide = Part(package, "ppt/slides/slide1.xml");
    XmlDoc layout = Part(package, "ppt/slideLayouts/slideLayout1.xml");
    // The empty box comes first on the slide (first pass) and is not on the layout.
    EXPECT_EQ(slide.Strings("//p:sp/p:nvSpPr/p:cNvPr/@id"), (std::vector<std::string>{"3", "2"}));
    // Even the box that received no paragraph ends up with a body holding a single space.
    EXPECT_EQ(slide.String("(//p:sp)[1]//a:t"), " ");
    EXPECT_EQ(layout.Strings("//p:sp/p:nvSpPr/p:cNvPr/@id"), std::vector<std::string>{"2"});
    EXPECT_EQ(SerializeNode(slide.Nodes("(//p:sp)[2]")[0]), SerializeNode(layout.Nodes("//p:sp")[0]));
}

// A client resolves what a placeholder inherits by its index: each box has its own index, and
// the layout's copy of a box carries the box's index and its own body properties.
TEST_F(TextTest, EachTextBoxHasItsOwnPlaceholderIndexOnSlideAndLayout) {
    PackageReader package = SlideWith([] {
        _BOX vertical = Box(720, 720, 1000, 4000);
        vertical.orientation = 5;
        AddTextBoxWithText(vertical, {u"vertical"});
        // Sending the background box between the two text boxes makes the slide's order and ids
        // differ from a simple count of placeholders, so an index that is merely a position would
        // show.
        _BOX background = Box(0, 0, 12240, 600);
        background.fillColor = 0x00E0E0E0u;
        AddTextBox(&background);
        AddTextBoxFinished();
        AddTextBoxWithText(Box(2880, 720, 5000, 1000), {u"horizontal"});
    });
    XmlDoc slide = Part(package, "ppt/slides/slide1.xml");
    XmlDoc layout = Part(package, "ppt/slideLayouts/slideLayout1.xml");
    // The background box received no text: it is no placeholder.
    const std::vector<std::string> indices = slide.Strings("//p:sp/p:nvSpPr/p:nvPr/p:ph/@idx");
    // Fatal, because the lookups below make sense only with two placeholders. The set on the next
    // line drops repeated values, so its size falls below 2 if the boxes share an index.
    ASSERT_EQ(indices.size(), 2u);
    EXPECT_EQ(std::set<std::string>(indices.begin(), indices.end()).size(), 2u) << "indices repeat";
    ASSERT_EQ(layout.Count("//p:sp"), 2);
    for (const std::string& id : layout.Strings("//p:sp/p:nvSpPr/p:cNvPr/@id")) {
        SCOPED_TRACE("box " + id);
        // The layout copy keeps the box's id, so the same path finds the matching shape in both
        // parts.
        const std::string onSlide = "//p:sp[p:nvSpPr/p:cNvPr/@id='" + id + "']";
        EXPECT_EQ(layout.Attr(onSlide + "/p:nvSpPr/p:nvPr/p:ph", "idx"),
                  slide.Attr(onSlide + "/p:nvSpPr/p:nvPr/p:ph", "idx"));
        EXPECT_EQ(layout.String("string(" + onSlide + "/p:txBody/a:bodyPr/@vert)"),
                  slide.String("string(" + onSlide + "/p:txBody/a:bodyPr/@vert)"));
    }
    // The vertical box's index leads to a vertical body on the layout, the horizontal one's not.
    const std::string verticalIndex =
        slide.Attr("//p:sp[.//a:t='vertical']/p:nvSpPr/p:nvPr/p:ph", "idx").value_or("none");
    EXPECT_EQ(layout.Attr("//p:sp[p:nvSpPr/p:nvPr/p:ph/@idx='" + verticalIndex + "']/p:txBody/a:bodyPr", "vert"),
              "vert");
    const std::string horizontalIndex =
        slide.Attr("//p:sp[.//a:t='horizontal']/p:nvSpPr/p:nvPr/p:ph", "idx").value_or("none");
    EXPECT_EQ(layout.Attr("//p:sp[p:nvSpPr/p:nvPr/p:ph/@idx='" + horizontalIndex + "']/p:txBody/a:bodyPr", "vert"),
              "horz");
}

// Leaving the section empties the stack. Paragraphs and runs are tolerated there, since
// AddParagraph puts a placeholder on the stack and a stray run is dropped, but opening or closing
// a box, or closing a paragraph that was not opened, is an error.
TEST_F(TextTest, CallsOnAnEmptyStack) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    ExitSection();
    _PARAGRAPHFORMAT p = Para();
    _CHARFORMAT f = Sized(1200);
    EXPECT_TRUE(AddParagraph(&p));  // a placeholder
    ExitParagraph();
    EXPECT_TRUE(AddTextRun(u"dropped", &f));
    _BOX box = Box(0, 0, 10, 10);
    EXPECT_ZATERR(AddTextBox(&box));
    // A failed call discards the document, so each further error case needs a new one with its
    // section opened and closed again.
    Create();
    AddSection(&page);
    ExitSection();
    EXPECT_ZATERR(AddTextBoxFinished());
    Create();
    AddSection(&page);
    ExitSection();
    EXPECT_ZATERR(ExitParagraph());
}

TEST_F(TextTest, WrongNestingFollowsTheErrorConvention) {
    // Each entry starts with the slide innermost. The third shows that a box cannot be opened
    // inside another. The last three show that a null format record is an error, in contrast to
    // null text, which AddTextRun accepts and skips.
    const std::function<void()> wrong[] = {
        [] { AddTextBoxFinished(); },  // innermost is the slide
        [] { ExitParagraph(); },
        [] {
            _BOX b = Box(0, 0, 10, 10);
            AddTextBox(&b);
            AddTextBox(&b);
        },
        [] { AddTextRun(u"x", nullptr); },
        [] { AddParagraph(nullptr); },
        [] { AddTextBox(nullptr); },
    };
    for (const auto& call : wrong) {
        Create();
        _SECTIONFORMAT page = Page();
        AddSection(&page);
        EXPECT_ZATERR(call());
        // The error lasts beyond the call that caused it: nothing can be generated until Create
        // starts again.
        EXPECT_ZATERR(GenerateOOXMLDocument());  // discarded
    }
}

}  // namespace
}  // namespace pptx::test

namespace pptx::test {
namespace {

// Values the engine should never send still give a package that validates: lengths saturate
// instead of overflowing, and values the format bounds are brought into its range.
TEST_F(TextTest, ValuesOutsideThePackageRangesAreBroughtIntoRange) {
    // The factor 635 takes these coordinates far past 32 bits, so they stop at the largest and
    // smallest 32-bit values and do not wrap around. The negative width becomes 0, as an extent
    // cannot be negative.
    _BOX box = Box(0x7FFFFFFF, -0x7FFFFFFF, -100, 0x7FFFFFFF);
    box.border = Border(1, 0x7FFFFFFF, 0);
    _PARAGRAPHFORMAT p = Para(PF_BULLET | PF_SPACEAFTER | PF_LINESPACING | PF_LEFTINDENT);
    BulletRecord bullet{};
    p.bulletType = 2;
    p.bullet = &bullet;
    p.level = 40;
    p.numberingStart = 100000;
    p.spaceAfter = -50;
    p.lineSpacingRule = 5;
    p.lineSpacingPercent = -3;
    p.leftIndent = 0x7FFFFFFF;
    _CHARFORMAT f = Sized(7);
    f.pitchAndFamily = 300;
    XmlDoc slide = OneRun(p, u"bounded", f, box);
    EXPECT_EQ(slide.String("concat(//p:sp/p:spPr/a:xfrm/a:off/@x, ' ', //p:sp/p:spPr/a:xfrm/a:off/@y)"),
              "2147483647 -2147483648");
    EXPECT_EQ(slide.String("concat(//p:sp/p:spPr/a:xfrm/a:ext/@cx, ' ', //p:sp/p:spPr/a:xfrm/a:ext/@cy)"),
              "0 2147483647");
    // The upper limit for a line is 1584 pt, which is 20116800 EMU.
    EXPECT_EQ(slide.Attr("//p:sp/p:spPr/a:ln", "w"), "20116800");
    // Levels count from 0, so 8 is the ninth and last one.
    EXPECT_EQ(slide.Attr(kPPr, "lvl"), "8");
    EXPECT_EQ(slide.Attr(kPPr, "marL"), "51206400");
    EXPECT_EQ(slide.String("//a:buAutoNum/@startAt"), "32767");
    EXPECT_EQ(slide.String("//a:spcAft/a:spcPts/@val"), "0");
    EXPECT_EQ(slide.String("//a:lnSpc/a:spcPct/@val"), "0");
    // A size of 7 hundredths of a point is raised to 1 pt, the smallest size written.
    EXPECT_EQ(slide.Attr(kRPr, "sz"), "100");
    // The pitch is the exception: a value out of range is left out and not clamped.
    EXPECT_EQ(slide.Count("//a:latin/@pitchFamily"), 0);

    // The slide size has a lower limit as well: 100 twips would be 63500 EMU and are raised to
    // 914400, which is one inch. The upper limit is 51206400, the same as for the left margin
    // above.
    for (auto [width, expected] : {std::pair{100, "914400"}, std::pair{0x7FFFFFFF, "51206400"}}) {
        Create();
        _SECTIONFORMAT page = Page(width, width);
        AddSection(&page);
        ExitSection();
        XmlDoc presentation = Part(Generate(), "ppt/presentation.xml");
        EXPECT_EQ(presentation.Attr("/p:presentation/p:sldSz", "cx"), expected);
    }
}

}  // namespace
}  // namespace pptx::test
