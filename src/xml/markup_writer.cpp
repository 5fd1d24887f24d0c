/*
 * Turns calls on Node handles into XML bytes, gathered in a buffer and handed to a sink as it
 * fills. open_ is the stack of elements that still need closing, and startOpen_ tells whether the
 * innermost start tag is unfinished; content goes through Enter, which settles both before bytes
 * are added. Begin must come first and Finish last. The free functions at the end find the writer
 * through the handle and forward to it.
 */
#include "xml/markup_writer.h"

#include <stdexcept>

#include "platform/format.h"
#include "platform/xml_escape.h"

namespace pptx::xml {

namespace {

// A text is escaped this many bytes at a time, so that the buffer grows by at most a few times
// this much past kBlock before it is handed on, however long the text.
constexpr std::size_t kTextPiece = MarkupWriter::kBlock / 8;
// Markup longer than a block bypasses the buffer, handed on in pieces of this size.
constexpr std::size_t kDirectPiece = std::size_t{1} << 20;

[[noreturn]] void OutOfOrder(const char* what) {
    throw std::logic_error(std::string("markup written out of order: ") + what);
}

}  // namespace

MarkupWriter& WriterOf(Node node) {
    if (!node) OutOfOrder("no element");
    return *node.writer();
}

namespace {
SharedMarkupBuffer* sharedBuffer = nullptr;  // the one that lives, if any

}  // namespace

// Nested objects form a stack through previous_, so they must be destroyed in the reverse order of
// their construction.
SharedMarkupBuffer::SharedMarkupBuffer() : previous_(sharedBuffer) {
    sharedBuffer = this;
}

SharedMarkupBuffer::~SharedMarkupBuffer() {
    sharedBuffer = previous_;
}

// Members initialise in declaration order, so shared_ and own_ exist by the time buffer_ is bound
// to one of their strings.
MarkupWriter::MarkupWriter(DocumentSink& sink)
    : sink_(sink),
      shared_(sharedBuffer != nullptr && !sharedBuffer->inUse_ ? sharedBuffer : nullptr),
      buffer_(shared_ != nullptr ? shared_->buffer_ : own_) {
    buffer_.clear();
    buffer_.reserve(kBlock);
    open_.reserve(32);
    if (shared_ != nullptr) shared_->inUse_ = true;
}

MarkupWriter::~MarkupWriter() {
    if (shared_ == nullptr) return;
    buffer_.clear();  // the capacity stays for the next writer
    shared_->inUse_ = false;
}

Node MarkupWriter::Begin(const char* rootName, std::span<const NamespaceDeclaration> namespaces) {
    if (serial_ != 0) OutOfOrder("a second root");
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    buffer_ += rootName;
    // Prefixes and URIs are written unescaped, so they must hold nothing that needs escaping.
    for (const NamespaceDeclaration& ns : namespaces) {
        buffer_ += " xmlns:";
        buffer_ += ns.prefix;
        buffer_ += "=\"";
        buffer_ += ns.uri;
        buffer_ += '"';
    }
    // Raised before use, the serial is 1 for the root, which leaves 0 to mean that Begin has not
    // run.
    open_.push_back(Open{rootName, ++serial_});
    startOpen_ = true;
    return Node(this, 1, serial_);
}

bool MarkupWriter::Finish() {
    if (serial_ == 0) OutOfOrder("no root");
    if (capture_ != nullptr) OutOfOrder("a capture still running");
    while (!open_.empty()) CloseInnermost();
    buffer_ += '\n';
    Flush();
    sink_.Close();
    return !failed_;
}

void MarkupWriter::CheckOpen(Node node) const {
    // Depth alone cannot tell siblings apart: once a child with depth 2 and serial 2 is closed and
    // another opened with serial 3, the old handle still fits the stack, but 2 differs from 3. The
    // depth tests come first to keep the index in range.
    if (node.writer() != this || node.depth_ == 0 || node.depth_ > open_.size() ||
        open_[node.depth_ - 1].serial != node.serial_) {
        OutOfOrder("an element that is not open");
    }
}

void MarkupWriter::Enter(Node node) {
    CheckOpen(node);
    while (open_.size() > node.depth_) CloseInnermost();
    // Still true only when node itself is innermost and has no content yet; closing anything
    // inside it has already cleared the flag.
    if (startOpen_) {
        buffer_ += '>';
        startOpen_ = false;
    }
}

void MarkupWriter::CloseInnermost() {
    if (startOpen_) {
        buffer_ += "/>";
        startOpen_ = false;
    } else {
        buffer_ += "</";
        buffer_ += open_.back().name;
        buffer_ += '>';
    }
    open_.pop_back();
}

Node MarkupWriter::AddChild(Node parent, const char* name) {
    Enter(parent);
    buffer_ += '<';
    buffer_ += name;
    // Only the pointer is kept, and the end tag is written from it, so name must outlive the open
    // element.
    open_.push_back(Open{name, ++serial_});
    startOpen_ = true;
    MaybeFlush();
    return Node(this, static_cast<std::uint32_t>(open_.size()), serial_);
}

void MarkupWriter::SetAttr(Node node, std::string_view name, std::string_view value) {
    CheckOpen(node);
    if (node.depth_ != open_.size() || !startOpen_) OutOfOrder("an attribute after the element's children");
    platform::AppendAttribute(buffer_, name, value);
    MaybeFlush();
}

void MarkupWriter::SetIntAttr(Node node, std::string_view name, std::int64_t value) {
    CheckOpen(node);
    if (node.depth_ != open_.size() || !startOpen_) OutOfOrder("an attribute after the element's children");
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    platform::AppendInt(buffer_, value);  // digits and '-': nothing to escape
    buffer_ += '"';
    MaybeFlush();
}

void MarkupWriter::SetText(Node node, std::string_view text) {
    if (text.empty()) {
        CheckOpen(node);  // no text, no content: the element may still be empty
        return;
    }
    Enter(node);
    // A cut may split a UTF-8 character, which does no harm: escaping works byte by byte and the
    // pieces follow each other. 20000 bytes go as 8192, 8192 and 3616.
    for (std::size_t done = 0; done < text.size(); done += kTextPiece) {
        platform::AppendEscapedText(buffer_, text.substr(done, kTextPiece));
        MaybeFlush();
    }
}

void MarkupWriter::AddRawMarkup(Node parent, std::string_view markup) {
    if (markup.empty()) {
        CheckOpen(parent);
        return;
    }
    Enter(parent);
    if (markup.size() < kBlock) {
        buffer_ += markup;
        MaybeFlush();
        return;
    }
    // Buffered bytes must reach the sink before this markup, which bypasses the buffer and so has
    // to be captured separately.
    Flush();
    if (capture_ != nullptr) Capture(markup.data(), markup.size());
    for (std::size_t done = 0; done < markup.size(); done += kDirectPiece) {
        const std::string_view piece = markup.substr(done, kDirectPiece);
        Hand(piece.data(), piece.size());
    }
}

// Unlike Enter, leaves an unfinished start tag of node itself alone, so attributes can still be
// set on it.
void MarkupWriter::CloseInside(Node node) {
    CheckOpen(node);
    while (open_.size() > node.depth_) CloseInnermost();
    MaybeFlush();
}

void MarkupWriter::BeginCapture(std::string& into, std::size_t limit) {
    if (capture_ != nullptr) OutOfOrder("a capture inside a capture");
    if (startOpen_) OutOfOrder("a capture inside an open start tag");
    capture_ = &into;
    captureFrom_ = buffer_.size();
    captureStart_ = into.size();
    captureLimit_ = limit;
    captureLost_ = false;
}

bool MarkupWriter::EndCapture() {
    if (capture_ == nullptr) OutOfOrder("the end of no capture");
    // Only the tail is left to copy; Flush captured whatever left the buffer earlier.
    Capture(buffer_.data() + captureFrom_, buffer_.size() - captureFrom_);
    capture_ = nullptr;
    return !captureLost_;
}

void MarkupWriter::Capture(const char* data, std::size_t size) {
    if (captureLost_) return;
    // Compared by subtraction because adding could overflow with a limit of SIZE_MAX. With a limit
    // of 100 and 60 bytes held, 40 more fit and 41 abandon the capture.
    if (size > captureLimit_ - (capture_->size() - captureStart_)) {
        captureLost_ = true;
        capture_->resize(captureStart_);
        return;
    }
    capture_->append(data, size);
}

void MarkupWriter::Flush() {
    if (capture_ != nullptr) {
        // Must happen before the buffer is cleared; the capture then goes on from the start of the
        // emptied buffer.
        Capture(buffer_.data() + captureFrom_, buffer_.size() - captureFrom_);
        captureFrom_ = 0;
    }
    Hand(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void MarkupWriter::Hand(const char* data, std::size_t size) {
    if (failed_ || size == 0) return;  // after a short write the part is lost anyway
    const std::size_t taken = sink_.Write(data, size);
    written_ += taken;
    if (taken != size) failed_ = true;
}

Node AddChild(Node parent, const char* name) {
    return WriterOf(parent).AddChild(parent, name);
}

void SetAttr(Node node, const char* name, std::string_view value) {
    WriterOf(node).SetAttr(node, name, value);
}

void SetIntAttr(Node node, const char* name, std::int64_t value) {
    WriterOf(node).SetIntAttr(node, name, value);
}

void SetText(Node node, std::string_view text) {
    WriterOf(node).SetText(node, text);
}

void AddRawMarkup(Node parent, std::string_view markup) {
    WriterOf(parent).AddRawMarkup(parent, markup);
}

}  // namespace pptx::xml
