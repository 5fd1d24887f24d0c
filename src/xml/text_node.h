// Text handed to libxml2 in pieces it can hold.
//
// libxml2 counts the bytes of a text node in an int: when the node is made (xmlNewDocTextLen,
// xmlNodeAddContentLen) and again when it is serialised (the length of its content). A longer
// text, cast to int, would be cut to its length modulo 2^32 or dropped, and the part would no
// longer be well-formed. Text is therefore held in nodes of at most TextNodeLimit() bytes each,
// cut between UTF-8 sequences, and the serialiser writes them one after another: the same bytes
// as one node. (The slides, layouts and master are streamed as markup, markup_writer.h, whose
// writer has no such limit: only the parts still built as trees use these nodes.)
#pragma once

#include <cstddef>
#include <string_view>

#include <libxml/tree.h>

namespace pptx::xml {

// The most bytes one text node holds: 1 GiB, well below the int range.
inline constexpr std::size_t kTextNodeLimit = std::size_t{1} << 30;

// The limit in force: kTextNodeLimit, unless a test set a smaller one.
std::size_t TextNodeLimit();
// For tests only: a small limit has text of a few bytes cut as a text of gigabytes would be.
// 0 restores kTextNodeLimit.
void SetTextNodeLimitForTests(std::size_t bytes);

// The end of the first piece of text: at most `limit` bytes, shortened to end between UTF-8
// sequences (one whole sequence when the limit is smaller than that).
std::size_t PieceEnd(std::string_view text, std::size_t limit);

// Appends text as the last children of parent, one text node per piece. Raw text is written as
// it is (markup); other text is escaped by the serialiser. The nodes are linked by hand:
// xmlAddChild merges a text node into its text neighbour, copying both. Throws std::bad_alloc
// when a node cannot be made; nothing happens for empty text.
void AppendTextNodes(xmlNodePtr parent, std::string_view text, bool raw);

}  // namespace pptx::xml
