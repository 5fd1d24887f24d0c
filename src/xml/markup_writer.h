// The streaming markup writer of the slides and layouts: their XML written as bytes straight
// into the part's stream, without a libxml2 tree.
//
// A part of a slide holds thousands of elements; as a libxml2 tree each of them is a node with
// its attribute and text nodes, the whole tree held while the part is written, serialised into
// libxml2's output buffer and copied again into the part stream. The writer instead writes each
// start tag, attribute and text as it is given into a buffer of its own of about kBlock bytes,
// which it hands to the sink (the part's stream) whenever it fills: a part is never held whole.
//
// The bytes are those libxml2 writes for the same nodes saved as UTF-8 without formatting (the
// tests hold them against libxml2's serialisation): the same declaration, the root's namespace
// declarations before its attributes, attribute values and text escaped by platform/
// xml_escape.h, an element without children written as an empty-element tag "<x/>", and a line
// feed after the root.
//
// The writer is driven through Node, a handle on one open element, by the same calls, in the
// same order, as xml.h's functions on libxml2 nodes: AddChild, SetAttr, SetIntAttr, SetText,
// AddRawMarkup. Appending to an element closes every element opened inside it before (its
// earlier children are complete); an attribute may only be set on the innermost open element
// before it has children. A call that breaks this order (or names an element already closed)
// would write other bytes than the tree it mirrors: it throws std::logic_error in every build,
// so a misordered writer fails the tests and never yields a part reported as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pptx::xml {

// Where a part's bytes go while it is written, by a MarkupWriter or by xml::SaveDocument.
class DocumentSink {
public:
    virtual ~DocumentSink() = default;
    // Takes up to size bytes and returns how many it took; fewer means the bytes are lost (the
    // writer hands nothing more on; libxml2's serialiser stops). May throw: the exception
    // reaches the writer's caller (SaveDocument raises it again once libxml2 has returned).
    virtual std::size_t Write(const char* data, std::size_t size) = 0;
    // After the last Write; may throw like Write.
    virtual void Close() = 0;
};

class MarkupWriter;

// One open element of a MarkupWriter (or none: false), as an xmlNodePtr is one node of a tree.
// Copied freely; valid while its element is open.
class Node {
public:
    Node() = default;
    explicit operator bool() const { return writer_ != nullptr; }
    MarkupWriter* writer() const { return writer_; }

private:
    friend class MarkupWriter;
    Node(MarkupWriter* writer, std::uint32_t depth, std::uint32_t serial)
        : writer_(writer), depth_(depth), serial_(serial) {}

    MarkupWriter* writer_ = nullptr;
    std::uint32_t depth_ = 0;   // 1: the root
    std::uint32_t serial_ = 0;  // which element opened at that depth
};

// A namespace declared on the root element: xmlns:prefix="uri".
struct NamespaceDeclaration {
    const char* prefix;
    const char* uri;
};

// While an object of this class lives, the markup writers made one after another (a package
// streams a slide, its layout and the master) reuse its buffer instead of each allocating and
// freeing its own block: the allocator would hand that memory back to the system and take it
// again, page by page, for every part. A writer made while another holds the buffer has its
// own. One document is written at a time, by one thread.
class SharedMarkupBuffer {
public:
    SharedMarkupBuffer();
    ~SharedMarkupBuffer();
    SharedMarkupBuffer(const SharedMarkupBuffer&) = delete;
    SharedMarkupBuffer& operator=(const SharedMarkupBuffer&) = delete;

private:
    friend class MarkupWriter;
    std::string buffer_;
    bool inUse_ = false;
    SharedMarkupBuffer* previous_;
};

class MarkupWriter {
public:
    // Bytes gathered before they are handed to the sink.
    static constexpr std::size_t kBlock = 64 * 1024;

    explicit MarkupWriter(DocumentSink& sink);
    MarkupWriter(const MarkupWriter&) = delete;
    MarkupWriter& operator=(const MarkupWriter&) = delete;
    ~MarkupWriter();  // closes nothing: Finish does

    // Writes the declaration (version 1.0, encoding UTF-8) and the root's start tag named
    // rootName with namespaces declared in order; returns the root. Once only.
    Node Begin(const char* rootName, std::span<const NamespaceDeclaration> namespaces);
    // Closes every open element, ends the document with its line feed, hands the rest to the
    // sink and closes the sink. Returns true when the sink took every byte.
    bool Finish();
    // False once the sink took fewer bytes than it was given.
    bool ok() const { return !failed_; }
    // The bytes the sink took so far and those the writer still holds (for tests).
    std::uint64_t written() const { return written_ + buffer_.size(); }

    // The operations of Node (the free functions below).
    Node AddChild(Node parent, const char* name);
    void SetAttr(Node node, std::string_view name, std::string_view value);
    void SetIntAttr(Node node, std::string_view name, std::int64_t value);
    void SetText(Node node, std::string_view text);
    void AddRawMarkup(Node parent, std::string_view markup);

    // For markup written as text in place (the runs, elements/run_markup.h): enters parent as
    // AddRawMarkup does and returns the buffer, to which the caller appends markup (at least one
    // byte), then calls Appended. Saves building the markup in a string of its own and copying it.
    std::string& MarkupOf(Node parent) {
        Enter(parent);
        return buffer_;
    }
    void Appended() { MaybeFlush(); }

    // Closes every element opened inside node: byte for byte what the next call on node would
    // close first.
    void CloseInside(Node node);

    // While a capture runs, every byte written is also appended to into, up to limit bytes of
    // it: a capture that would pass the limit is abandoned, into is cut back to where it stood,
    // and EndCapture returns false. A capture starts and ends between elements: the innermost
    // open element's start tag must be closed already (it has children), so that what is
    // captured is whole elements and text.
    void BeginCapture(std::string& into, std::size_t limit = SIZE_MAX);
    bool EndCapture();

private:
    struct Open {
        const char* name;
        std::uint32_t serial;
    };

    // Throws std::logic_error unless node is an open element of this writer.
    void CheckOpen(Node node) const;
    // Before content of node: closes what was opened inside it and its start tag.
    void Enter(Node node);
    void CloseInnermost();
    void MaybeFlush() {
        if (buffer_.size() >= kBlock) Flush();
    }
    void Flush();
    void Hand(const char* data, std::size_t size);
    // Appends what was written to the running capture, or abandons it at its limit.
    void Capture(const char* data, std::size_t size);

    DocumentSink& sink_;
    SharedMarkupBuffer* shared_;  // whose buffer this writer holds, or null
    std::string own_;
    std::string& buffer_;  // own_ or the shared buffer
    std::vector<Open> open_;
    std::uint32_t serial_ = 0;
    bool startOpen_ = false;  // the innermost element's start tag awaits its '>' or "/>"
    bool failed_ = false;
    std::uint64_t written_ = 0;  // taken by the sink
    std::string* capture_ = nullptr;
    std::size_t captureFrom_ = 0;   // where the capture goes on in buffer_
    std::size_t captureStart_ = 0;  // the size of *capture_ when it began
    std::size_t captureLimit_ = 0;
    bool captureLost_ = false;
};

// The calls of xml.h, for a part that is streamed. On no element (a false Node) they throw
// std::logic_error, as WriterOf does.
MarkupWriter& WriterOf(Node node);
Node AddChild(Node parent, const char* name);
void SetAttr(Node node, const char* name, std::string_view value);
void SetIntAttr(Node node, const char* name, std::int64_t value);
void SetText(Node node, std::string_view text);
void AddRawMarkup(Node parent, std::string_view markup);

}  // namespace pptx::xml
