// Names and relative targets of relationship parts.
#include "package/relationships_part.h"

#include <gtest/gtest.h>

namespace pptx::package {
namespace {

// An empty source stands for the package itself and gives "_rels/.rels". Otherwise the folder
// stays in front, "_rels/" goes before the last segment and ".rels" after it, so the extension is
// kept: "slide12.xml" becomes "slide12.xml.rels".
TEST(RelationshipsPart, NameSitsInTheRelsFolderBesideTheSource) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"", "_rels/.rels"},
        {"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels"},
        {"ppt/slides/slide12.xml", "ppt/slides/_rels/slide12.xml.rels"},
        {"root.xml", "_rels/root.xml.rels"},
    };
    for (const auto& c : cases) EXPECT_EQ(RelationshipsPart::NameFor(c.source), c.expected) << c.source;
}

// Folders shared from the start are dropped, and each source folder left over adds one "../", so
// "a/b/c/d.xml" climbs three levels to "x.xml". The "slides" and "slidesX" pairs require whole
// segments to match, not just leading characters.
TEST(RelationshipsPart, TargetIsRelativeToTheSourceFolder) {
    const struct {
        const char* source;
        const char* target;
        const char* expected;
    } cases[] = {
        {"", "ppt/presentation.xml", "ppt/presentation.xml"},
        {"ppt/presentation.xml", "ppt/slides/slide1.xml", "slides/slide1.xml"},
        {"ppt/slides/slide1.xml", "ppt/media/image1.png", "../media/image1.png"},
        {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml", "slide2.xml"},
        {"ppt/slidesX/a.xml", "ppt/slides/b.xml", "../slides/b.xml"},
        {"ppt/slides/a.xml", "ppt/slidesX/b.xml", "../slidesX/b.xml"},
        {"a/b/c/d.xml", "x.xml", "../../../x.xml"},
        {"root.xml", "a/b.xml", "a/b.xml"},
    };
    for (const auto& c : cases) {
        // A fresh string per case, because the function appends to what it is given.
        std::string out;
        RelationshipsPart::AppendRelativeTarget(out, c.source, c.target);
        EXPECT_EQ(out, c.expected) << c.source << " -> " << c.target;
    }
}

}  // namespace
}  // namespace pptx::package
