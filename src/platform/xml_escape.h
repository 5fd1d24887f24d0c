// Escaping of text and attribute values for XML markup written as bytes, the one set of rules
// for every writer that does not go through libxml2's nodes (a paragraph's runs, the content
// types and relationship parts). The rules are libxml2's for a document saved as UTF-8, so the
// bytes are the same whichever way a part is written: in text "<", ">", "&" and carriage
// returns are escaped; in an attribute value also quotation marks, tabs and line feeds (as
// character references, so that attribute-value normalisation gives them back unchanged);
// every other byte, UTF-8 included, is written as it is.
#pragma once

#include <string>
#include <string_view>

namespace pptx::platform {

// Appends text escaped for element content.
void AppendEscapedText(std::string& out, std::string_view text);

// Appends ` name="value"`, the value escaped for an attribute.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value);

}  // namespace pptx::platform
