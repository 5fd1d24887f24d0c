// Slides and media seen from the presentation: slide identities, the master's layout list and
// the relationships among presentation, slides, layouts and master; media numbering and types.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elements/picture.h"
#include "package/io_target.h"
#include "package/opc_container.h"
#include "parts/media_store.h"
#include "platform/sha256.h"
#include "parts/presentation.h"
#include "parts_test_util.h"
#include "support/command.h"
#include "support/package_check.h"
#include "support/xml_doc.h"

namespace pptx {
namespace {

using partstest::Relationship;
using testing::ElementsAre;
using testing::IsEmpty;

// Common start of the relationship types. The tests append the last word, so kRel + "slide" is the
// full type of a slide relationship.
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The members are built before a test body runs, so the environment is in place when the body
// creates its presentation. They are destroyed in reverse order, the folder before the two
// variables.
class SlidesMediaTest : public testing::Test {
protected:
    partstest::ScopedEnv epoch_{"SOURCE_DATE_EPOCH", partstest::kEpoch};
    partstest::ScopedEnv settings_{"PPTXEXPORT_SETTINGS", std::nullopt};
    test::TempDir dir_;
};

// Writes three slides without content, reads the package back and follows the links both ways:
// presentation to slides and master, master to layouts, each slide to the layout of its own
// number, and each layout back to the master.
TEST_F(SlidesMediaTest, ThreeSlidesAreNumberedAndRelatedThroughTheirLayouts) {
    PresentationMLPresentation presentation;
    // A new slide must be the last in the list and the current one at once, because content is
    // then added through currentSlide, as the media test below does.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        PresentationMLSlide* slide = presentation.AddSlide();
        EXPECT_EQ(slide->slideNumber, n);
        EXPECT_EQ(presentation.currentSlide, slide);
        EXPECT_EQ(&presentation.slides.back(), slide);
    }
    presentation.slideWidth = 7620000;  // the last section's size
    const test::PackageReader package = partstest::Generate(presentation, dir_ / "three.pptx");

    const test::XmlDoc pres(package.Read("ppt/presentation.xml"), "ppt/presentation.xml");
    // Slide identities start at 256, the smallest the format allows, so slide n gets 255 + n and
    // slide 3 gets 258. The relationship ids count from 1 instead, and both lists must be in slide
    // order.
    EXPECT_THAT(pres.Strings("/p:presentation/p:sldIdLst/p:sldId/@id"), ElementsAre("256", "257", "258"));
    EXPECT_THAT(pres.Strings("/p:presentation/p:sldIdLst/p:sldId/@r:id"), ElementsAre("sId1", "sId2", "sId3"));
    // The width was assigned after the slides were added, so this also shows that the size is
    // taken when the package is generated and not when a slide is created.
    EXPECT_EQ(pres.Attr("/p:presentation/p:sldSz", "cx"), "7620000");

    const test::XmlDoc master(package.Read("ppt/slideMasters/slideMaster.xml"), "master");
    // Layout identities lie above 2^31 = 2147483648, so layout n gets 2147483648 + n. This keeps
    // them clear of the slide identities, which start at 256.
    EXPECT_THAT(master.Strings("/p:sldMaster/p:sldLayoutIdLst/p:sldLayoutId/@id"),
                ElementsAre("2147483649", "2147483650", "2147483651"));
    EXPECT_THAT(master.Strings("/p:sldMaster/p:sldLayoutIdLst/p:sldLayoutId/@r:id"),
                ElementsAre("slId1", "slId2", "slId3"));

    // ElementsAre demands exactly these entries in this order, here alphabetical by id, so a
    // surplus or missing relationship fails as well as a wrong one. The ids must be those that the
    // slide list above refers to.
    EXPECT_THAT(partstest::Relationships(package, "ppt/_rels/presentation.xml.rels"),
                ElementsAre(Relationship{"msId", kRel + "slideMaster", "slideMasters/slideMaster.xml"},
                            Relationship{"propsId", kRel + "presProps", "presProps.xml"},
                            Relationship{"sId1", kRel + "slide", "slides/slide1.xml"},
                            Relationship{"sId2", kRel + "slide", "slides/slide2.xml"},
                            Relationship{"sId3", kRel + "slide", "slides/slide3.xml"},
                            Relationship{"tId", kRel + "theme", "theme/theme.xml"}));
    // Targets are relative to the folder of the part that owns them. From ppt/slideMasters a path
    // has to climb one level first, while the presentation, lying in ppt itself, needs no "../".
    EXPECT_THAT(partstest::Relationships(package, "ppt/slideMasters/_rels/slideMaster.xml.rels"),
                ElementsAre(Relationship{"slId1", kRel + "slideLayout", "../slideLayouts/slideLayout1.xml"},
                            Relationship{"slId2", kRel + "slideLayout", "../slideLayouts/slideLayout2.xml"},
                            Relationship{"slId3", kRel + "slideLayout", "../slideLayouts/slideLayout3.xml"},
                            Relationship{"tId", kRel + "theme", "../theme/theme.xml"}));
    // Slides and layouts are paired by number: slide 2 points to slideLayout2.xml through slId2,
    // the same id the master uses for that layout. Ids need to be unique only within one
    // relationship file, so msId can recur in each layout.
    for (int n = 1; n <= 3; ++n) {
        const std::string layout = "slideLayout" + std::to_string(n) + ".xml";
        EXPECT_THAT(partstest::Relationships(package, "ppt/slideLayouts/_rels/" + layout + ".rels"),
                    ElementsAre(Relationship{"msId", kRel + "slideMaster", "../slideMasters/slideMaster.xml"}));
        EXPECT_THAT(
            partstest::Relationships(package, "ppt/slides/_rels/slide" + std::to_string(n) + ".xml.rels"),
            ElementsAre(Relationship{"slId" + std::to_string(n), kRel + "slideLayout", "../slideLayouts/" + layout}));
    }
    EXPECT_THAT(test::CheckPackage(package), IsEmpty());
}

// Places four images on two slides, checks the references and part names while the package is
// open, then writes it and compares the stored bytes, content types and relationships.
TEST_F(SlidesMediaTest, MediaAreNumberedOverTheDocumentAndTypedByFormat) {
    PresentationMLPresentation presentation;
    // The package is opened before any image is added, because AddMedia puts the image into a part
    // at once, as the part names checked before WritePackage show.
    ASSERT_TRUE(presentation.OpenPackage(partstest::U16((dir_ / "media.pptx").string()).c_str()));

    struct Image {
        int format;
        std::string bytes;
        const char* part;
        const char* contentType;
    };
    // One counter runs over all kinds, so the BMP after image1.png is image2.bmp and not
    // image1.bmp. Codes 18, 10 and 7 select extension and content type together. The last entry
    // has no bytes and must still get a part of its own.
    const std::vector<Image> images = {{18, "png bytes", "ppt/media/image1.png", "image/png"},
                                       {10, "bmp bytes", "ppt/media/image2.bmp", "image/bmp"},
                                       {7, "jpeg bytes", "ppt/media/image3.jpg", "image/jpeg"},
                                       {18, "", "ppt/media/image4.png", "image/png"}};
    std::vector<Picture*> pictures;  // owned by the slides
    // A slide is added for i = 0 and i = 1 only, so images 2 and 3 join image 1 on the second
    // slide.
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The first picture on slide 1, the others on slide 2.
        if (i < 2) presentation.AddSlide();
        // The slide takes ownership of the picture, and the returned pointer is cast back to the
        // type just passed in. It stays usable as long as the slide keeps the element.
        auto* picture = static_cast<Picture*>(presentation.currentSlide->AppendElement(std::make_unique<Picture>()));
        // Positions and sizes are twips times 635, which gives EMU. The width is 635 * 1440 =
        // 914400, one inch, and the height half of that.
        picture->properties.transform.offset.x = 635 * 100;
        picture->properties.transform.offset.y = 635 * 200;
        picture->properties.transform.extent.cx = 635 * 1440;
        picture->properties.transform.extent.cy = 635 * 720;
        const auto* data = reinterpret_cast<const unsigned char*>(images[i].bytes.data());
        // AddMedia also records the reference in the picture, which is where the loop below reads
        // it from.
        presentation.AddMedia(data, images[i].bytes.size(), images[i].format, picture);
        pictures.push_back(picture);
    }
    EXPECT_EQ(presentation.media.count(), 4u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The id carries the number in the document, not the place on the slide: the first picture
        // of slide 2 has prId2.
        EXPECT_EQ(pictures[i]->media.RelationshipId(), "prId" + std::to_string(i + 1));
        // Part handles live as long as the container: look at them before it is closed.
        ASSERT_NE(presentation.media.Part(pictures[i]->media), nullptr);
        EXPECT_EQ(presentation.media.Part(pictures[i]->media)->name(), images[i].part);
    }
    ASSERT_TRUE(presentation.WritePackage());
    const test::PackageReader package = test::PackageReader::FromFile(dir_ / "media.pptx");

    const test::XmlDoc types(package.Read("[Content_Types].xml"), "[Content_Types].xml");
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].part);
        // The comparison covers length and content, so the empty image must come back as an
        // existing part of zero bytes.
        EXPECT_EQ(package.Read(images[i].part), images[i].bytes);
        // Part names in the content types start with a slash, which the names used for reading
        // lack, hence the slash put in front here.
        EXPECT_EQ(types.String(std::string("/ct:Types/ct:Override[@PartName='/") + images[i].part + "']/@ContentType"),
                  images[i].contentType);
    }
    // Slide 2 lists its own three images and not prId1, which belongs to slide 1. The numbering
    // therefore starts at 2 here.
    EXPECT_THAT(partstest::Relationships(package, "ppt/slides/_rels/slide2.xml.rels"),
                ElementsAre(Relationship{"prId2", kRel + "image", "../media/image2.bmp"},
                            Relationship{"prId3", kRel + "image", "../media/image3.jpg"},
                            Relationship{"prId4", kRel + "image", "../media/image4.png"},
                            Relationship{"slId2", kRel + "slideLayout", "../slideLayouts/slideLayout2.xml"}));
    EXPECT_THAT(test::CheckPackage(package), IsEmpty());
}

// Which images the store takes for the same: the same bytes to be stored as the same kind of
// part. Each case stores its images in order into a fresh store and gives the media number of
// each, with sharing on and off.
TEST_F(SlidesMediaTest, MediaStoreSharesExactlyTheSameBytesOfTheSameKind) {
    struct Image {
        std::string bytes;
        int format;
    };
    struct Case {
        const char* what;
        std::vector<Image> images;
        std::vector<std::uint32_t> shared;
    };
    // Images of which three do not fit the copies the store keeps, and one larger than all.
    const auto big = [](char c) { return std::string(MediaStore::kCopyLimit * 2 / 5, c); };
    const std::string huge(MediaStore::kCopyLimit + 1, 'h');
    // Numbers are given at first sight and reused later. In the case after a repetition, "abc" as
    // PNG is 1, "abd" is 2 and "abc" as BMP is 3; the images that follow find 1, 2, 3 and 3 again.
    // Codes 0 and 7 count as one kind because both give .jpg.
    const Case cases[] = {
        {"the same PNG three times", {{"abc", 18}, {"abc", 18}, {"abc", 18}}, {1, 1, 1}},
        {"JPEG codes that both give .jpg", {{"abc", 0}, {"abc", 7}}, {1, 1}},
        {"the same bytes as PNG, BMP and JPEG", {{"abc", 18}, {"abc", 10}, {"abc", 0}}, {1, 2, 3}},
        {"one byte different, same length", {{"abc", 18}, {"abd", 18}, {"abc", 18}}, {1, 2, 1}},
        {"a prefix", {{"abcd", 18}, {"abc", 18}, {"abcd", 18}}, {1, 2, 1}},
        {"two empty images", {{"", 18}, {"", 18}}, {1, 1}},
        {"a byte of zero against none", {{std::string(1, '\0'), 18}, {"", 18}}, {1, 2}},
        // From its second placement on, an image is found by comparing bytes with a copy.
        {"after a repetition: other bytes of that length, the same bytes of another kind",
         {{"abc", 18}, {"abc", 18}, {"abd", 18}, {"abc", 10}, {"abc", 18}, {"abd", 18}, {"abc", 10}, {"abc", 10}},
         {1, 1, 2, 3, 1, 2, 3, 3}},
        {"repeating images whose copies do not all fit",
         {{big('a'), 18}, {big('a'), 18}, {big('b'), 18}, {big('b'), 18}, {big('c'), 18}, {big('c'), 18},
          {big('a'), 18}, {big('b'), 18}, {big('c'), 18}, {big('a'), 18}},
         {1, 1, 2, 2, 3, 3, 1, 2, 3, 1}},
        {"an image larger than all copies may hold",
         {{huge, 18}, {huge, 18}, {huge, 18}, {huge, 10}}, {1, 1, 1, 2}},
    };
    // The digests: none given, each given (as the recording of the calls finds them), or every
    // other one given, mixing the copies and the digests.
    enum class Digests { kNone, kEach, kEveryOther };
    for (const Case& c : cases) {
        // The way an image is recognised must not change the numbers, so each case has one
        // expected list for all three ways of giving digests when sharing is on.
        for (const auto& [share, digests] : {std::pair{true, Digests::kNone}, std::pair{true, Digests::kEach},
                                             std::pair{true, Digests::kEveryOther}, std::pair{false, Digests::kNone},
                                             std::pair{false, Digests::kEach}}) {
            SCOPED_TRACE(testing::Message() << c.what << (share ? ", shared" : ", one part each") << ", digests "
                                            << static_cast<int>(digests));
            package::MemoryImage image(16u << 20);
            // Each run gets its own container and store, so numbering starts again at 1 and
            // nothing kept from an earlier run can match.
            std::unique_ptr<package::OpcContainer> container = package::OpcContainer::Open(image, 0);
            MediaStore store;
            store.SetSharing(share);
            std::vector<std::uint32_t> numbers;
            for (const Image& i : c.images) {
                const auto* data = reinterpret_cast<const unsigned char*>(i.bytes.data());
                const platform::Sha256Digest digest = platform::Sha256Of(data, i.bytes.size());
                // The size of numbers is the index of the current image. With every other digest
                // given, images 0 and 2 come without one and 1 and 3 with one, so a repeated image
                // can meet an entry stored the other way.
                const bool give = digests == Digests::kEach || (digests == Digests::kEveryOther && numbers.size() % 2 == 1);
                const MediaReference reference =
                    store.Store(*container, data, i.bytes.size(), i.format, give ? &digest : nullptr);
                ASSERT_NE(store.Part(reference), nullptr);
                numbers.push_back(reference.number);
            }
            std::vector<std::uint32_t> expected = c.shared;
            if (!share) {
                // Without sharing each image gets a part of its own, whatever its bytes: {1, 1, 1}
                // becomes {1, 2, 3}.
                for (std::size_t n = 0; n < expected.size(); ++n) expected[n] = static_cast<std::uint32_t>(n + 1);
            }
            EXPECT_EQ(numbers, expected);
            // Numbers have no gaps, so the highest one given is also the count of parts: {1, 2, 1}
            // means two.
            EXPECT_EQ(store.count(), *std::max_element(expected.begin(), expected.end()));
            // A default reference names no part and a number one past the last is out of range;
            // both must give null instead of a neighbouring part.
            EXPECT_EQ(store.Part(MediaReference{}), nullptr);
            EXPECT_EQ(store.Part(MediaReference{store.count() + 1}), nullptr);
            EXPECT_TRUE(container->Close());
        }
    }
}

}  // namespace
}  // namespace pptx
