// The markup of a paragraph's runs, written as text instead of as nodes.
//
// A paragraph can hold a million runs; as libxml2 nodes each takes seven of them (about 800
// bytes) while its slide is written. RunList writes its runs instead as the markup that
// libxml2 writes for those nodes, byte for byte, into one text node that the serialiser copies
// through unescaped. The markup follows libxml2's rules for a document saved as UTF-8:
// in text "<", ">", "&" and carriage returns are escaped; in attribute values also quotation
// marks, tabs and line feeds; every other byte (UTF-8 included) is written as it is; an element
// without children is written as an empty-element tag.
#pragma once

#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace pptx {

class TextRun;

// Appends what TextRun::WriteStyled(presentation, parent, style, text) writes once serialised.
void AppendRunMarkup(std::string& out, const TextRun& style, std::string_view text);
// The same markup in three steps, for a text too long to escape into one string: the run up to
// its text (text only decides which faces the run names: platform/scripts.h), then "<a:t>", the
// escaped text (AppendEscapedText, in as many pieces as wanted) and kRunEnd. (An empty text is
// written "<a:t/></a:r>" by AppendRunMarkup.)
void AppendRunStart(std::string& out, const TextRun& style, std::string_view text);
inline constexpr std::string_view kRunTextStart = "<a:t>";
inline constexpr std::string_view kRunEnd = "</a:t></a:r>";

// Appends text escaped as libxml2 escapes a text node.
void AppendEscapedText(std::string& out, std::string_view text);
// Appends ` name="value"`, the value escaped as libxml2 escapes an attribute.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value);

// Appends markup as the last children of parent: text nodes written unescaped, as many as
// libxml2's int lengths need (xml/text_node.h). Nothing happens for empty markup.
void AddMarkupNode(xmlNodePtr parent, std::string_view markup);

}  // namespace pptx
