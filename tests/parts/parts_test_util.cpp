/*
 * Turns test paths into UTF-16, drives a presentation from opening to a written file, and lists
 * the relationships found in the result. Generate passes its path through U16, and the reader it
 * returns can be handed to Relationships.
 */
#include "parts_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <tuple>

#include "support/xml_doc.h"

namespace pptx::partstest {

std::u16string U16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length and the loop adds six bits per following byte.
        // Input must be valid UTF-8: a cut-off sequence would read past the end.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(length);
        // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

test::PackageReader Generate(PresentationMLPresentation& presentation, const std::filesystem::path& path) {
    if (!presentation.OpenPackage(U16(path.string()).c_str())) throw std::runtime_error("OpenPackage failed");
    if (!presentation.WritePackage()) throw std::runtime_error("WritePackage failed");
    return test::PackageReader::FromFile(path);
}

std::vector<Relationship> Relationships(const test::PackageReader& package, std::string_view relsPart) {
    test::XmlDoc doc(package.Read(relsPart), relsPart);
    std::vector<Relationship> result;
    const int count = doc.Count("/rel:Relationships/rel:Relationship");
    // XPath positions start at 1.
    for (int i = 1; i <= count; ++i) {
        const std::string element = "/rel:Relationships/rel:Relationship[" + std::to_string(i) + "]";
        result.emplace_back(doc.Attr(element, "Id").value_or(""), doc.Attr(element, "Type").value_or(""),
                            doc.Attr(element, "Target").value_or(""));
    }
    // Sorting lets tests compare without depending on the order in the part.
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace pptx::partstest
