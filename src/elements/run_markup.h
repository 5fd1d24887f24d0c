// The markup of a run, written as text instead of as elements: the one writer of "a:r".
//
// A paragraph can hold a million runs; written element by element each run takes a:r, a:rPr
// and a:t with their attributes and text. The runs are written instead as the markup that
// libxml2 writes for those nodes, byte for byte (the tests hold it against libxml2's
// serialisation of the nodes), appended in place into the markup writer's buffer
// (xml::MarkupWriter::MarkupOf). Text and attribute values are escaped by
// platform/xml_escape.h; an element without children is written as an empty-element tag.
#pragma once

#include <string>
#include <string_view>

namespace pptx {

struct RunStyle;

// Appends "a:r" with style's "a:rPr" and text as "a:t":
//   "a:rPr" lang [sz] [b] [i] [u] [strike] [baseline] [spc]:
//     ["a:solidFill" / "a:srgbClr" val], ["a:latin" typeface [pitchFamily] [panose]],
//     ["a:ea" ...], ["a:cs" ...] (the run's face like "a:latin", when it has a face name and its
//     text holds East Asian or complex-script characters: platform/scripts.h)
//   "a:t" text
// The attributes and when each is written are listed once, in run_markup.cpp.
void AppendRunMarkup(std::string& out, const RunStyle& style, std::string_view text);
// The same markup in three steps, for a text too long to escape into one string: the run up to
// its text (text only decides which faces the run names), then kRunTextStart, the escaped text
// (platform::AppendEscapedText, in as many pieces as wanted) and kRunEnd. (An empty text is
// written "<a:t/></a:r>" by AppendRunMarkup.)
void AppendRunStart(std::string& out, const RunStyle& style, std::string_view text);
inline constexpr std::string_view kRunTextStart = "<a:t>";
inline constexpr std::string_view kRunEnd = "</a:t></a:r>";

}  // namespace pptx
