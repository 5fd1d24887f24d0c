// The streaming markup writer against the reference: the same calls made on libxml2 nodes and
// serialised by libxml2 give the same bytes, for escaping, empty elements, nesting, mixed
// content, raw markup and text outside ASCII, in a fragment and as a whole part; calls out of
// order are refused; the sink gets the bytes in blocks, a short write ends the writing, and a
// capture holds exactly the markup written while it runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "element_xml.h"
#include "xml/markup_writer.h"
#include "xml/xml.h"

namespace pptx {
namespace {

using test::WriteMarkup;
using test::WriteNodes;

// One call of the writer's interface: on element `on` (0: the root; each child made becomes the
// next number).
struct Op {
    enum Kind { kChild, kAttr, kIntAttr, kText, kRaw } kind;
    int on;
    const char* name = "";
    std::string value{};
    std::int64_t number = 0;
};
Op Child(int on, const char* name) {
    return {Op::kChild, on, name};
}
Op Attr(int on, const char* name, std::string value) {
    return {Op::kAttr, on, name, std::move(value)};
}
Op IntAttr(int on, const char* name, std::int64_t number) {
    return {Op::kIntAttr, on, name, {}, number};
}
Op Text(int on, std::string text) {
    return {Op::kText, on, "", std::move(text)};
}
Op Raw(int on, std::string markup) {
    return {Op::kRaw, on, "", std::move(markup)};
}

// The same calls on either kind of element.
template <class N>
void Apply(N root, const std::vector<Op>& ops) {
    std::vector<N> made{root};
    for (const Op& op : ops) {
        const N on = made.at(static_cast<std::size_t>(op.on));
        switch (op.kind) {
            case Op::kChild: made.push_back(xml::AddChild(on, op.name)); break;
            case Op::kAttr: xml::SetAttr(on, op.name, op.value); break;
            case Op::kIntAttr: xml::SetIntAttr(on, op.name, op.number); break;
            case Op::kText: xml::SetText(on, op.value); break;
            case Op::kRaw: xml::AddRawMarkup(on, op.value); break;
        }
    }
}

std::string Reference(const std::vector<Op>& ops) {
    return WriteNodes([&](xmlNodePtr root) { Apply(root, ops); });
}
std::string Streamed(const std::vector<Op>& ops) {
    return WriteMarkup([&](xml::Node root) { Apply(root, ops); });
}

// Every byte below 0x80 that XML allows, then multi-byte UTF-8.
std::string EveryCharacter() {
    std::string text = "\t\n\r";
    for (int c = 0x20; c < 0x80; ++c) text += static_cast<char>(c);
    return text + "caf\xC3\xA9 \xE2\x80\x9C\xE2\x80\x9D \xF0\x9F\x98\x80 ]]> &amp; \"'";
}

struct WriterCase {
    const char* name;
    std::vector<Op> ops;
};

std::vector<WriterCase> WriterCases() {
    const std::string every = EveryCharacter();
    const std::string longText = std::string(3 * xml::MarkupWriter::kBlock, 'x') + "&<>\r" + every;
    std::string longMarkup;
    while (longMarkup.size() < 2 * xml::MarkupWriter::kBlock) longMarkup += "<a:r><a:t>x&amp;y</a:t></a:r>";
    return {
        {"nothing", {}},
        {"an empty element", {Child(0, "a:x")}},
        {"empty elements nested", {Child(0, "a"), Child(1, "b"), Child(1, "c"), Child(3, "d")}},
        {"a sibling after deep nesting closes every level",
         {Child(0, "a"), Child(1, "b"), Child(2, "c"), Child(3, "d"), Child(0, "e"), Child(5, "f"), Child(5, "g")}},
        {"attributes in call order", {Child(0, "a:off"), Attr(1, "x", "0"), Attr(1, "y", "1"), Child(1, "a:ext")}},
        {"every special character in an attribute", {Child(0, "a:t"), Attr(1, "v", every), Child(1, "a:u")}},
        {"every special character in text", {Child(0, "a:t"), Text(1, every)}},
        {"an empty attribute value", {Child(0, "p:cNvPr"), IntAttr(1, "id", 1), Attr(1, "name", "")}},
        {"numbers", {Child(0, "n"), IntAttr(1, "min", std::numeric_limits<std::int64_t>::min()),
                     IntAttr(1, "max", std::numeric_limits<std::int64_t>::max()), IntAttr(1, "zero", 0),
                     IntAttr(1, "minus", -1)}},
        {"empty text leaves the element empty", {Child(0, "a:t"), Text(1, ""), Child(0, "b")}},
        {"mixed content", {Child(0, "a:p"), Text(1, "a&b"), Child(1, "a:br"), Text(1, "c>d"), Raw(1, "<x/>"),
                           Text(1, "\r")}},
        {"raw markup, then elements", {Child(0, "a:p"), Child(1, "a:pPr"), Raw(1, "<a:r><a:t>&lt;</a:t></a:r>"),
                                       Child(1, "a:endParaRPr"), Attr(3, "sz", "100")}},
        {"empty raw markup adds nothing", {Child(0, "a:p"), Raw(1, ""), Child(0, "q")}},
        {"text outside ASCII", {Child(0, "a:t"), Attr(1, "lang", "\xE6\x97\xA5\xE6\x9C\xAC"),
                                Text(1, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80")}},
        {"text longer than a block", {Child(0, "a:t"), Text(1, longText), Child(0, "after")}},
        {"markup longer than a block", {Child(0, "a:p"), Raw(1, longMarkup), Child(1, "a:endParaRPr")}},
    };
}

TEST(MarkupWriter, WritesWhatLibxml2WritesForTheSameNodes) {
    for (const WriterCase& c : WriterCases()) {
        SCOPED_TRACE(c.name);
        const std::string reference = Reference(c.ops);
        const std::string streamed = Streamed(c.ops);
        EXPECT_TRUE(streamed == reference) << "streamed:  " << streamed.substr(0, 400)
                                           << "\nreference: " << reference.substr(0, 400);
    }
}

// Bytes in memory, write by write; takes at most `room` bytes in all.
class MemorySink final : public xml::DocumentSink {
public:
    std::size_t Write(const char* data, std::size_t size) override {
        ++writes;
        largest = std::max(largest, size);
        const std::size_t taken = std::min(size, room - bytes.size());
        bytes.append(data, taken);
        return taken;
    }
    void Close() override { ++closes; }

    std::string bytes;
    std::size_t room = std::numeric_limits<std::size_t>::max();
    std::size_t writes = 0;
    std::size_t largest = 0;
    int closes = 0;
};

// A whole part: the declaration, the root's namespace declarations, its line feed; the same
// bytes as a libxml2 document of the same nodes saved by xml::SaveDocument.
TEST(MarkupWriter, WritesAWholePartAsLibxml2SavesIt) {
    const xml::NamespaceDeclaration namespaces[] = {{"p", xml::kNsPresentationML}, {"a", xml::kNsDrawingML}};
    const std::vector<std::vector<Op>> bodies = {
        {},
        {Attr(0, "name", "x&y")},
        {Child(0, "p:cSld"), Child(1, "p:bg"), Attr(2, "v", "1"), Child(0, "p:clrMapOvr"), Text(3, "t")},
    };
    for (const std::vector<Op>& body : bodies) {
        SCOPED_TRACE(body.size());
        MemorySink reference;
        {
            std::unique_ptr<xmlDoc, xml::DocDeleter> doc(xml::NewDocument("p:sld"));
            xmlNodePtr root = xml::Root(doc.get());
            for (const auto& ns : namespaces) xml::DeclareNamespace(root, ns.prefix, ns.uri);
            Apply(root, body);
            ASSERT_TRUE(xml::SaveDocument(doc.get(), reference));
        }
        MemorySink streamed;
        xml::MarkupWriter writer(streamed);
        Apply(writer.Begin("p:sld", namespaces), body);
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(streamed.bytes, reference.bytes);
        EXPECT_EQ(streamed.closes, 1);
        EXPECT_EQ(writer.written(), streamed.bytes.size());
    }
}

// Each call that a libxml2 tree would take in another order than the writer can write it.
TEST(MarkupWriter, RefusesCallsOutOfOrder) {
    struct OrderCase {
        const char* name;
        std::vector<Op> ops;
    };
    const OrderCase cases[] = {
        {"an attribute after a child", {Child(0, "a"), Child(1, "b"), Attr(1, "x", "1")}},
        {"a number after a child", {Child(0, "a"), Child(1, "b"), IntAttr(1, "x", 1)}},
        {"an attribute after text", {Child(0, "a"), Text(1, "t"), Attr(1, "x", "1")}},
        {"an attribute after markup", {Child(0, "a"), Raw(1, "<r/>"), Attr(1, "x", "1")}},
        {"an attribute on a closed element", {Child(0, "a"), Child(0, "b"), Attr(1, "x", "1")}},
        {"a child of a closed element", {Child(0, "a"), Child(0, "b"), Child(1, "c")}},
        {"text in a closed element", {Child(0, "a"), Child(1, "b"), Child(0, "c"), Text(2, "t")}},
        {"markup in a closed element", {Child(0, "a"), Child(1, "b"), Child(0, "c"), Raw(2, "<r/>")}},
        {"an element closed at the same depth", {Child(0, "a"), Child(1, "b"), Child(1, "c"), Attr(2, "x", "1")}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        xml::MarkupWriter writer(sink);
        const xml::Node root = writer.Begin("root", {});
        EXPECT_THROW(Apply(root, c.ops), std::logic_error);
        // The same calls except the last are in order.
        std::vector<Op> allButLast = c.ops;
        allButLast.pop_back();
        MemorySink other;
        xml::MarkupWriter fine(other);
        EXPECT_NO_THROW(Apply(fine.Begin("root", {}), allButLast));
    }

    MemorySink sink;
    xml::MarkupWriter writer(sink);
    MemorySink otherSink;
    xml::MarkupWriter other(otherSink);
    const xml::Node root = writer.Begin("root", {});
    const xml::Node foreign = other.Begin("root", {});
    EXPECT_THROW(xml::AddChild(xml::Node(), "a"), std::logic_error) << "no element";
    EXPECT_THROW(xml::SetAttr(xml::Node(), "a", "1"), std::logic_error) << "no element";
    EXPECT_THROW(writer.AddChild(foreign, "a"), std::logic_error) << "another writer's element";
    EXPECT_THROW(writer.Begin("again", {}), std::logic_error) << "a second root";
    EXPECT_THROW(writer.BeginCapture(otherSink.bytes), std::logic_error) << "inside the root's open start tag";
    EXPECT_THROW(writer.EndCapture(), std::logic_error) << "no capture";
    xml::AddChild(root, "a");
    EXPECT_NO_THROW(writer.CloseInside(root));
    std::string captured;
    writer.BeginCapture(captured);
    EXPECT_THROW(writer.BeginCapture(captured), std::logic_error) << "a capture inside a capture";
    EXPECT_THROW(writer.Finish(), std::logic_error) << "a capture still running";
}

// The sink gets blocks, not the part whole; markup longer than a block passes through.
TEST(MarkupWriter, HandsTheSinkBlocks) {
    MemorySink sink;
    xml::MarkupWriter writer(sink);
    const xml::Node root = writer.Begin("root", {});
    for (int i = 0; i < 20000; ++i) xml::SetAttr(xml::AddChild(root, "a:gridCol"), "w", "1234567");
    const std::size_t before = sink.bytes.size();
    EXPECT_GT(sink.writes, 5u);
    EXPECT_LE(sink.largest, xml::MarkupWriter::kBlock + 64) << "a block and the last call's bytes";
    EXPECT_LE(writer.written() - before, xml::MarkupWriter::kBlock + 64) << "what the writer holds";
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(sink.bytes.size(), writer.written());
    EXPECT_TRUE(sink.bytes.ends_with("<a:gridCol w=\"1234567\"/></root>\n"));
}

// A short write loses the part: the writer hands nothing more on and Finish says so; the sink
// is still closed once.
TEST(MarkupWriter, AShortWriteEndsTheWriting) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{10}, std::size_t{70000}}) {
        SCOPED_TRACE(room);
        MemorySink sink;
        sink.room = room;
        xml::MarkupWriter writer(sink);
        const xml::Node root = writer.Begin("root", {});
        for (int i = 0; i < 20000; ++i) xml::AddChild(root, "a:gridCol");
        const std::size_t writes = sink.writes;
        for (int i = 0; i < 20000; ++i) xml::AddChild(root, "a:gridCol");
        EXPECT_FALSE(writer.ok());
        EXPECT_EQ(sink.writes, writes) << "nothing handed on after the short write";
        EXPECT_FALSE(writer.Finish());
        EXPECT_EQ(sink.bytes.size(), room);
        EXPECT_EQ(sink.closes, 1);
    }
}

// What a sink throws reaches the caller of the writer.
TEST(MarkupWriter, WhatTheSinkThrowsReachesTheCaller) {
    class Throwing final : public xml::DocumentSink {
    public:
        std::size_t Write(const char*, std::size_t) override { throw std::bad_alloc(); }
        void Close() override {}
    } sink;
    xml::MarkupWriter writer(sink);
    const xml::Node root = writer.Begin("root", {});
    EXPECT_THROW(xml::AddRawMarkup(root, std::string(2 * xml::MarkupWriter::kBlock, ' ')), std::bad_alloc);
}

// A capture holds exactly the elements written while it runs, across blocks handed on and
// markup that bypasses the buffer.
TEST(MarkupWriter, ACaptureHoldsTheMarkupWrittenMeanwhile) {
    for (const std::size_t filler : {std::size_t{0}, std::size_t{1000}, 3 * xml::MarkupWriter::kBlock}) {
        SCOPED_TRACE(filler);
        MemorySink sink;
        xml::MarkupWriter writer(sink);
        const xml::Node root = writer.Begin("root", {});
        const xml::Node spTree = xml::AddChild(root, "spTree");
        xml::SetIntAttr(xml::AddChild(spTree, "group"), "id", 1);
        writer.CloseInside(spTree);
        std::string captured;
        writer.BeginCapture(captured);
        const xml::Node sp = xml::AddChild(spTree, "sp");
        xml::SetAttr(sp, "x", "1");
        xml::SetText(sp, std::string(filler, 'a'));
        xml::AddRawMarkup(xml::AddChild(sp, "t"), std::string(filler, 'b'));
        xml::AddChild(spTree, "sp");
        writer.CloseInside(spTree);
        writer.EndCapture();
        xml::AddChild(spTree, "after");
        ASSERT_TRUE(writer.Finish());

        const std::string expected = "<sp x=\"1\">" + std::string(filler, 'a') + "<t" +
                                     (filler == 0 ? "/>" : ">" + std::string(filler, 'b') + "</t>") + "</sp><sp/>";
        EXPECT_TRUE(captured == expected) << captured.substr(0, 200);
        EXPECT_NE(sink.bytes.find("<group id=\"1\"/>" + expected + "<after/>"), std::string::npos);
    }
}

// A capture that passes its limit is abandoned: what it held is cut off again, and it says so;
// one that reaches it exactly is kept. The bytes handed on are the same either way.
TEST(MarkupWriter, ACaptureBeyondItsLimitIsAbandoned) {
    const std::string markup = "<sp>" + std::string(3 * xml::MarkupWriter::kBlock, 'a') + "</sp>";
    for (const std::size_t filler : {std::size_t{10}, markup.size()}) {
        for (const std::size_t limit : {filler - 1, filler}) {
            SCOPED_TRACE(std::to_string(filler) + " bytes, limit " + std::to_string(limit));
            const std::string written = filler == 10 ? "<sp>" + std::string(10 - 9, 'a') + "</sp>" : markup;
            MemorySink sink;
            xml::MarkupWriter writer(sink);
            const xml::Node root = writer.Begin("root", {});
            xml::AddChild(root, "first");
            std::string captured = "before";
            writer.CloseInside(root);
            writer.BeginCapture(captured, limit);
            // Through the buffer in small pieces, and as markup that bypasses it.
            if (written.size() < xml::MarkupWriter::kBlock) {
                xml::SetText(xml::AddChild(root, "sp"), written.substr(4, written.size() - 9));
            } else {
                xml::AddRawMarkup(root, written);
            }
            writer.CloseInside(root);
            const bool kept = writer.EndCapture();
            ASSERT_TRUE(writer.Finish());
            EXPECT_EQ(kept, written.size() <= limit);
            EXPECT_TRUE(captured == (kept ? "before" + written : "before")) << captured.substr(0, 100);
            EXPECT_NE(sink.bytes.find("<first/>" + written + "</root>"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace pptx

namespace pptx {
namespace {

// Writers made one after another share one buffer while a SharedMarkupBuffer lives, and each
// writes its own part only; a writer made while another holds the buffer writes with its own.
TEST(MarkupWriter, WritersOneAfterAnotherShareOneBuffer) {
    const auto part = [](const char* name, std::size_t filler) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(name) + "><t>" +
               std::string(filler, 'a') + "</t></" + name + ">\n";
    };
    const auto write = [](xml::MarkupWriter& writer, const char* name, std::size_t filler) {
        xml::SetText(xml::AddChild(writer.Begin(name, {}), "t"), std::string(filler, 'a'));
    };
    xml::SharedMarkupBuffer shared;
    for (const std::size_t filler : {std::size_t{10}, 2 * xml::MarkupWriter::kBlock + 7, std::size_t{3}}) {
        SCOPED_TRACE(filler);
        MemorySink first;
        MemorySink nested;
        {
            xml::MarkupWriter writer(first);
            write(writer, "first", filler);
            {
                xml::MarkupWriter inner(nested);
                write(inner, "nested", filler + 1);
                ASSERT_TRUE(inner.Finish());
            }
            // Abandoned unfinished, as a part whose writing failed.
        }
        EXPECT_EQ(nested.bytes, part("nested", filler + 1));
        EXPECT_TRUE(part("first", filler).starts_with(first.bytes)) << "what was handed on before";
        MemorySink second;
        {
            xml::MarkupWriter writer(second);
            write(writer, "second", filler);
            ASSERT_TRUE(writer.Finish());
        }
        EXPECT_EQ(second.bytes, part("second", filler)) << "nothing of the writers before";
    }
}

}  // namespace
}  // namespace pptx
