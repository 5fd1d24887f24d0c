/*
 * Cuts a text into pieces and hangs each on an element as its own text node. AppendTextNodes reads
 * the limit once, then takes PieceEnd's cut off the front until nothing is left.
 */
#include "xml/text_node.h"

#include <atomic>
#include <new>

#include <libxml/parserInternals.h>

namespace pptx::xml {

namespace {
std::atomic<std::size_t> limit{kTextNodeLimit};
}  // namespace

std::size_t TextNodeLimit() {
    return limit.load(std::memory_order_relaxed);
}

void SetTextNodeLimitForTests(std::size_t bytes) {
    limit.store(bytes == 0 || bytes > kTextNodeLimit ? kTextNodeLimit : bytes, std::memory_order_relaxed);
}

std::size_t PieceEnd(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // Bytes of the form 10xxxxxx continue a sequence. With limit 4, "abcé" (5 bytes) has one at
    // index 4, so the cut moves back to 3.
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    std::size_t end = limit;
    while (end > 0 && continuation(end)) --end;
    if (end == 0) {
        end = 1;
        while (end < text.size() && continuation(end)) ++end;
    }
    return end;
}

void AppendTextNodes(xmlNodePtr parent, std::string_view text, bool raw) {
    const std::size_t pieceLimit = TextNodeLimit();
    while (!text.empty()) {
        const std::size_t end = PieceEnd(text, pieceLimit);
        // end <= kTextNodeLimit < INT_MAX (or one UTF-8 sequence): the int holds it.
        xmlNodePtr node =
            xmlNewDocTextLen(parent->doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(end));
        // The node is not linked yet, so it is freed here; pieces appended earlier stay with
        // parent.
        if (node == nullptr || node->content == nullptr) {
            if (node != nullptr) xmlFreeNode(node);
            throw std::bad_alloc();
        }
        // The serialiser recognises this name by its address, so an equal string would not do.
        if (raw) node->name = xmlStringTextNoenc;  // written as it is
        node->parent = parent;
        node->prev = parent->last;
        if (parent->last != nullptr) {
            parent->last->next = node;
        } else {
            parent->children = node;
        }
        parent->last = node;
        text.remove_prefix(end);
    }
}

}  // namespace pptx::xml
