// The markup of a paragraph's runs, written as text instead of as nodes.
//
// A paragraph can hold a million runs; as libxml2 nodes each run takes an element node for
// a:r, a:rPr and a:t, an attribute node and a text node for each attribute, and a text node
// for its text, while its slide is written. RunList writes its runs instead as the markup that
// libxml2 writes for those nodes, byte for byte, into one raw-markup node (xml::AddRawMarkup)
// that the serialiser copies through. Text and attribute values are escaped by
// platform/xml_escape.h; an element without children is written as an empty-element tag.
#pragma once

#include <string>
#include <string_view>

namespace pptx {

class TextRun;

// Appends what TextRun::WriteStyled(parent, style, text) writes once serialised.
void AppendRunMarkup(std::string& out, const TextRun& style, std::string_view text);
// The same markup in three steps, for a text too long to escape into one string: the run up to
// its text (text only decides which faces the run names: platform/scripts.h), then "<a:t>", the
// escaped text (platform::AppendEscapedText, in as many pieces as wanted) and kRunEnd. (An
// empty text is written "<a:t/></a:r>" by AppendRunMarkup.)
void AppendRunStart(std::string& out, const TextRun& style, std::string_view text);
inline constexpr std::string_view kRunTextStart = "<a:t>";
inline constexpr std::string_view kRunEnd = "</a:t></a:r>";

}  // namespace pptx
