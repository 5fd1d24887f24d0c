// The package container, read back with independent ZIP readers.
#include "package/opc_container.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive_check.h"
#include "package/io_target.h"

namespace pptx::package {
namespace {

using testing::ReadEntry;

constexpr const char* kContentTypes = "[Content_Types].xml";
constexpr const char* kPackageRels = "_rels/.rels";
constexpr const char* kRelsType = "application/vnd.openxmlformats-package.relationships+xml";
constexpr const char* kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// Every package of these tests is written at 2023-11-14 22:13:20 UTC.
class FixedTimeOfWriting : public ::testing::Environment {
public:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
};
const auto* const kFixedTime = ::testing::AddGlobalTestEnvironment(new FixedTimeOfWriting);
constexpr std::uint16_t kDosDate = (43 << 9) | (11 << 5) | 14;
constexpr std::uint16_t kDosTime = (22 << 11) | (13 << 5) | (20 / 2);

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string XmlText(std::size_t n, unsigned seed) {
    std::string text;
    for (unsigned i = 0; text.size() < n; ++i) {
        text += "<a:p n=\"" + std::to_string(seed) + "." + std::to_string(i) + "\">text</a:p>";
    }
    text.resize(n);
    return text;
}

std::string Bytes(const MemoryImage& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

OpcPart* Part(OpcContainer& container, const std::string& name, const std::string& contentType = {}) {
    OpcPart* part = container.FindOrCreatePart(name);
    if (part != nullptr && !contentType.empty()) container.SetContentType(part, contentType);
    return part;
}

// True when every byte was taken.
bool WriteAll(OpcContainer& container, OpcStream* stream, const std::string& data) {
    bool taken = true;
    for (std::size_t at = 0; at < data.size(); at += 10000) {
        const std::size_t n = std::min<std::size_t>(10000, data.size() - at);
        taken = container.Write(stream, data.data() + at, n) == n && taken;
    }
    return taken;
}

bool Store(OpcContainer& container, OpcPart* part, const std::string& data) {
    OpcStream* stream = container.CreateStream(part);
    const bool taken = stream != nullptr && WriteAll(container, stream, data);
    container.CloseStream(stream);
    return taken;
}

std::vector<std::string> Names(const std::vector<ReadEntry>& entries) {
    std::vector<std::string> names;
    for (const ReadEntry& entry : entries) names.push_back(entry.name);
    return names;
}

std::map<std::string, std::string> Contents(const std::vector<ReadEntry>& entries) {
    std::map<std::string, std::string> contents;
    for (const ReadEntry& entry : entries) contents[entry.name] = entry.data;
    return contents;
}

// PNG and JPEG media are stored, every other entry is deflated.
bool StoredByName(const std::string& name) {
    for (const char* extension : {".png", ".jpg", ".jpeg", ".PNG", ".JPG"}) {
        const std::string e(extension);
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// Reads the archive with libzip and walks its records (entry fields, back-to-back layout in
// directory order), then lets Python's zipfile and unzip test it where they are installed.
std::vector<ReadEntry> ReadBack(const std::string& archive) {
    const std::vector<testing::RawEntry> raw = testing::WalkRecords(archive);
    for (const testing::RawEntry& entry : raw) {
        bool ascii = true;
        for (const char c : entry.name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        EXPECT_EQ(entry.versionNeeded, StoredByName(entry.name) ? 10 : 20) << entry.name;
        EXPECT_EQ(entry.flags, ascii ? 0 : 0x800) << entry.name;  // no encryption, level or descriptor bits
        EXPECT_EQ(entry.method, StoredByName(entry.name) ? 0 : 8) << entry.name;
        if (entry.method == 0) {
            EXPECT_EQ(entry.compressedSize, entry.uncompressedSize) << entry.name;
        }
        EXPECT_EQ(entry.dosDate, kDosDate) << entry.name;
        EXPECT_EQ(entry.dosTime, kDosTime) << entry.name;
    }
    std::optional<std::vector<ReadEntry>> entries = testing::ReadWithLibzip(archive);
    if (!entries) return {};
    EXPECT_EQ(entries->size(), raw.size());
    for (const ReadEntry& entry : *entries) {
        const auto* bytes = reinterpret_cast<const Bytef*>(entry.data.data());
        EXPECT_EQ(entry.crc, crc32_z(0, bytes, entry.data.size())) << entry.name;
        EXPECT_EQ(entry.method, StoredByName(entry.name) ? 0 : 8) << entry.name;
    }
    const std::string path = testing::WriteTempFile("package.zip", archive);
    if (testing::HaveCommand("python3")) {
        EXPECT_EQ(testing::PythonZipfileCount(path), entries->size());
    }
    if (testing::HaveCommand("unzip")) {
        const testing::CommandResult result = testing::Run("unzip -tqq '" + path + "' 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
    }
    return *entries;
}

// ---- Round trips ----

TEST(OpcContainer, NestedStreamsAndMediaStoredFirstRoundTrip) {
    MemoryImage image(4u << 20);
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
    ASSERT_NE(container, nullptr);
    container->RegisterDefaultContentType("xml", "application/xml");
    container->RegisterDefaultContentType("rels", kRelsType);

    const std::string picture = RandomBytes(300000, 1);
    const std::string umlautPicture = RandomBytes(5000, 2);
    OpcPart* media = Part(*container, "ppt/media/image1.png", "image/png");
    OpcPart* umlautMedia = Part(*container, "ppt/media/bild_\xC3\xA4.png", "image/png");
    EXPECT_TRUE(Store(*container, media, picture));
    EXPECT_TRUE(Store(*container, umlautMedia, umlautPicture));

    // The presentation's stream is open while the slide and the core properties are written.
    OpcPart* presentation = Part(*container, "ppt/presentation.xml", "application/x-presentation+xml");
    OpcStream* presentationStream = container->CreateStream(presentation);
    ASSERT_NE(presentationStream, nullptr);
    const std::string slideXml = XmlText(150000, 3);
    const std::string coreXml = XmlText(900, 4);
    OpcPart* slide = Part(*container, "ppt/slides/slide1.xml", "application/x-slide+xml");
    EXPECT_TRUE(Store(*container, slide, slideXml));
    container->AddRelationship(slide, "prId1", media, "urn:image");
    OpcPart* core = Part(*container, "docProps/core.xml", "application/x-core+xml");
    EXPECT_TRUE(Store(*container, core, coreXml));
    const std::string presentationXml = XmlText(200000, 5);
    EXPECT_TRUE(WriteAll(*container, presentationStream, presentationXml));
    container->CloseStream(presentationStream);
    container->AddRelationship(presentation, "sId1", slide, "urn:slide");
    container->AddRelationship(nullptr, "rId1", presentation, kOfficeDocument);
    container->AddRelationship(nullptr, "rId2", core, "urn:core");

    EXPECT_TRUE(container->Close());
    EXPECT_FALSE(image.overflowed());

    const std::vector<ReadEntry> entries = ReadBack(Bytes(image));
    const std::vector<std::string> expectedOrder = {
        kContentTypes,
        kPackageRels,
        "ppt/presentation.xml",
        "ppt/slides/_rels/slide1.xml.rels",
        "ppt/_rels/presentation.xml.rels",
        "ppt/slides/slide1.xml",
        "docProps/core.xml",
        "ppt/media/image1.png",
        "ppt/media/bild_\xC3\xA4.png",
    };
    EXPECT_EQ(Names(entries), expectedOrder);
    std::map<std::string, std::string> contents = Contents(entries);
    EXPECT_TRUE(contents["ppt/media/image1.png"] == picture);
    EXPECT_TRUE(contents["ppt/media/bild_\xC3\xA4.png"] == umlautPicture);
    EXPECT_TRUE(contents["ppt/slides/slide1.xml"] == slideXml);
    EXPECT_TRUE(contents["ppt/presentation.xml"] == presentationXml);
    EXPECT_EQ(contents["docProps/core.xml"], coreXml);
    EXPECT_EQ(contents["ppt/slides/_rels/slide1.xml.rels"],
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"prId1\" Type=\"urn:image\" Target=\"../media/image1.png\"/>"
              "</Relationships>");
}

// Orders of opening, writing and closing streams; each write adds the next piece of the part.
enum class Op { kOpen, kWrite, kClose };
struct Step {
    Op op;
    const char* part;
};
struct Scenario {
    const char* title;
    std::vector<Step> steps;
    std::vector<std::string> expectedOrder;  // after the content types and package relationships
};

std::string Piece(const std::string& name, int index) {
    const unsigned seed = static_cast<unsigned>(std::hash<std::string>()(name)) + static_cast<unsigned>(index);
    const bool xml = name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
    return xml ? XmlText(90000, seed) : RandomBytes(70000, seed);
}

TEST(OpcContainer, InterleavedStreamsKeepEveryByteAndTheEntryOrder) {
    const char* a = "ppt/a.xml";
    const char* b = "ppt/b.xml";
    const char* c = "ppt/c.xml";
    const char* m1 = "ppt/media/m1.png";
    const char* m2 = "ppt/media/m2.png";
    const char* m3 = "ppt/media/m3.png";
    const Scenario scenarios[] = {
        {"a part finished while another owns the tail waits for it",
         {{Op::kOpen, a},
          {Op::kWrite, a},
          {Op::kOpen, b},
          {Op::kWrite, b},
          {Op::kClose, b},
          {Op::kWrite, a},
          {Op::kClose, a}},
         {a, b}},
        {"a buffered part takes the tail once the owner closed",
         {{Op::kOpen, a},
          {Op::kWrite, a},
          {Op::kOpen, b},
          {Op::kWrite, b},
          {Op::kClose, a},
          {Op::kWrite, b},
          {Op::kWrite, b},
          {Op::kClose, b}},
         {a, b}},
        {"a buffered part closed after the owner",
         {{Op::kOpen, a},
          {Op::kWrite, a},
          {Op::kOpen, b},
          {Op::kWrite, b},
          {Op::kWrite, b},
          {Op::kClose, a},
          {Op::kClose, b}},
         {a, b}},
        {"three streams open at once",
         {{Op::kOpen, a},
          {Op::kOpen, m1},
          {Op::kOpen, c},
          {Op::kWrite, c},
          {Op::kWrite, m1},
          {Op::kWrite, a},
          {Op::kClose, m1},
          {Op::kWrite, a},
          {Op::kClose, c},
          {Op::kWrite, a},
          {Op::kClose, a}},
         {c, a, m1}},
        {"media and XML parts alternate",
         {{Op::kOpen, m1},
          {Op::kWrite, m1},
          {Op::kClose, m1},
          {Op::kOpen, a},
          {Op::kWrite, a},
          {Op::kClose, a},
          {Op::kOpen, m2},
          {Op::kWrite, m2},
          {Op::kClose, m2},
          {Op::kOpen, b},
          {Op::kWrite, b},
          {Op::kClose, b},
          {Op::kOpen, m3},
          {Op::kWrite, m3},
          {Op::kWrite, m3},
          {Op::kClose, m3}},
         {a, b, m1, m2, m3}},
        {"media stored after the XML parts",
         {{Op::kOpen, a},
          {Op::kWrite, a},
          {Op::kClose, a},
          {Op::kOpen, m1},
          {Op::kWrite, m1},
          {Op::kClose, m1},
          {Op::kOpen, b},
          {Op::kWrite, b},
          {Op::kClose, b}},
         {a, b, m1}},
        {"streams closed without a write",
         {{Op::kOpen, m1}, {Op::kOpen, a}, {Op::kClose, a}, {Op::kClose, m1}},
         {a, m1}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.title);
        MemoryImage image(8u << 20);
        std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
        ASSERT_NE(container, nullptr);
        std::map<std::string, OpcStream*> streams;
        std::map<std::string, std::string> written;
        std::map<std::string, int> pieces;
        for (const Step& step : scenario.steps) {
            switch (step.op) {
                case Op::kOpen:
                    streams[step.part] = container->CreateStream(Part(*container, step.part));
                    ASSERT_NE(streams[step.part], nullptr);
                    written[step.part];
                    break;
                case Op::kWrite: {
                    const std::string piece = Piece(step.part, pieces[step.part]++);
                    EXPECT_TRUE(WriteAll(*container, streams[step.part], piece));
                    written[step.part] += piece;
                    break;
                }
                case Op::kClose: container->CloseStream(streams[step.part]); break;
            }
        }
        EXPECT_TRUE(container->Close());

        const std::vector<ReadEntry> entries = ReadBack(Bytes(image));
        std::vector<std::string> expectedOrder = {kContentTypes, kPackageRels};
        expectedOrder.insert(expectedOrder.end(), scenario.expectedOrder.begin(), scenario.expectedOrder.end());
        EXPECT_EQ(Names(entries), expectedOrder);
        std::map<std::string, std::string> contents = Contents(entries);
        for (const auto& [name, data] : written) {
            EXPECT_TRUE(contents[name] == data)
                << name << ": " << contents[name].size() << " bytes read, " << data.size() << " written";
        }
    }
}

// ---- Content types and relationships ----

TEST(OpcContainer, ContentTypesAndRelationshipsText) {
    MemoryImage image(1u << 20);
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
    ASSERT_NE(container, nullptr);
    container->RegisterDefaultContentType("xml", "application/xml");
    container->RegisterDefaultContentType("png", "image/png");
    container->RegisterDefaultContentType("rels", kRelsType);

    OpcPart* presentation = Part(*container, "ppt/presentation.xml", "application/x-presentation+xml");
    OpcPart* slide = Part(*container, "ppt/slides/slide1.xml", "application/x-slide+xml");
    OpcPart* media = Part(*container, "ppt/media/image1.png", "image/png");
    OpcPart* core = Part(*container, "docProps/core.xml", "application/x-core+xml");
    OpcPart* layout = Part(*container, "ppt/slideLayouts/slideLayout1.xml", "application/x-layout+xml");
    EXPECT_EQ(container->FindOrCreatePart("ppt/slides/slide1.xml"), slide);

    EXPECT_TRUE(Store(*container, media, "png bytes"));
    EXPECT_TRUE(Store(*container, core, "<core/>"));
    EXPECT_TRUE(Store(*container, layout, "<layout/>"));
    EXPECT_TRUE(Store(*container, slide, "<slide/>"));
    EXPECT_TRUE(Store(*container, presentation, "<presentation/>"));
    container->AddRelationship(presentation, "sId1", slide, "urn:slide");
    container->AddRelationship(slide, "slId1", layout, "urn:layout");
    container->AddRelationship(slide, "prId70000", media, "urn:image");
    container->AddRelationship(slide, "x1", presentation, "urn:t?a=1&b=<2>\"");
    container->AddRelationship(nullptr, "rId1", presentation, kOfficeDocument);
    container->AddRelationship(nullptr, "rId2", core, "urn:core");
    EXPECT_TRUE(container->Close());

    const std::vector<ReadEntry> entries = ReadBack(Bytes(image));
    const std::vector<std::string> expectedOrder = {
        kContentTypes,
        kPackageRels,
        "ppt/presentation.xml",
        "ppt/_rels/presentation.xml.rels",
        "ppt/slides/_rels/slide1.xml.rels",
        "docProps/core.xml",
        "ppt/slideLayouts/slideLayout1.xml",
        "ppt/slides/slide1.xml",
        "ppt/media/image1.png",
    };
    EXPECT_EQ(Names(entries), expectedOrder);
    std::map<std::string, std::string> contents = Contents(entries);
    EXPECT_EQ(contents[kContentTypes],
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"png\" ContentType=\"image/png\"/>"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/x-core+xml\"/>"
              "<Override PartName=\"/ppt/media/image1.png\" ContentType=\"image/png\"/>"
              "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/x-presentation+xml\"/>"
              "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"application/x-layout+xml\"/>"
              "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"application/x-slide+xml\"/>"
              "</Types>");
    EXPECT_EQ(contents[kPackageRels],
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/officeDocument\" Target=\"ppt/presentation.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"urn:core\" Target=\"docProps/core.xml\"/>"
              "</Relationships>");
    EXPECT_EQ(contents["ppt/_rels/presentation.xml.rels"],
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"sId1\" Type=\"urn:slide\" Target=\"slides/slide1.xml\"/>"
              "</Relationships>");
    EXPECT_EQ(contents["ppt/slides/_rels/slide1.xml.rels"],
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"slId1\" Type=\"urn:layout\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
              "<Relationship Id=\"prId70000\" Type=\"urn:image\" Target=\"../media/image1.png\"/>"
              "<Relationship Id=\"x1\" Type=\"urn:t?a=1&amp;b=&lt;2&gt;&quot;\" Target=\"../presentation.xml\"/>"
              "</Relationships>");
}

// Every operation the container refuses fails the package (kRefused), and nothing more is
// written; a container that was closed takes nothing and keeps the status Close reported.
TEST(OpcContainer, RefusedOperationsFailThePackage) {
    const struct {
        const char* title;
        void (*operation)(OpcContainer&);
    } cases[] = {
        {"empty name", [](OpcContainer& c) { EXPECT_EQ(c.FindOrCreatePart(""), nullptr); }},
        {"leading slash", [](OpcContainer& c) { EXPECT_EQ(c.FindOrCreatePart("/ppt/presentation.xml"), nullptr); }},
        {"content types", [](OpcContainer& c) { EXPECT_EQ(c.FindOrCreatePart("[Content_Types].xml"), nullptr); }},
        {"package relationships", [](OpcContainer& c) { EXPECT_EQ(c.FindOrCreatePart("_rels/.rels"), nullptr); }},
        {"part relationships",
         [](OpcContainer& c) { EXPECT_EQ(c.FindOrCreatePart("ppt/_rels/presentation.xml.rels"), nullptr); }},
        {"name too long for its relationship part",
         [](OpcContainer& c) { EXPECT_EQ(c.FindOrCreatePart(std::string(65535 - 10, 'a')), nullptr); }},
        {"second stream for a part",
         [](OpcContainer& c) {
             OpcPart* part = c.FindOrCreatePart("ppt/presentation.xml");
             ASSERT_NE(part, nullptr);
             OpcStream* stream = c.CreateStream(part);
             ASSERT_NE(stream, nullptr);
             EXPECT_EQ(c.CreateStream(part), nullptr);  // one entry per part
             c.CloseStream(stream);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        MemoryImage image(1u << 20);
        std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
        ASSERT_NE(container, nullptr);
        ASSERT_EQ(container->status(), PackageStatus::kOk);
        c.operation(*container);
        EXPECT_EQ(container->status(), PackageStatus::kRefused);
        EXPECT_EQ(container->FindOrCreatePart("ppt/slides/slide1.xml"), nullptr);
        EXPECT_FALSE(container->Close());
        EXPECT_EQ(container->status(), PackageStatus::kRefused);
    }

    // The longest name whose relationship part still fits a ZIP header is a part.
    MemoryImage image(1u << 20);
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
    EXPECT_NE(container->FindOrCreatePart(std::string(65535 - 11, 'a')), nullptr);
    EXPECT_TRUE(container->Close());
    EXPECT_EQ(container->status(), PackageStatus::kOk);
    EXPECT_EQ(container->FindOrCreatePart("ppt/other.xml"), nullptr);
    EXPECT_EQ(container->status(), PackageStatus::kOk);
    EXPECT_FALSE(container->Close());
}

// ---- Failures ----

// A sample package: media first, then XML parts inside the open presentation stream.
bool BuildSample(IoTarget& target) {
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(target, target.Length());
    if (!container) return false;
    container->RegisterDefaultContentType("xml", "application/xml");
    container->RegisterDefaultContentType("rels", kRelsType);
    OpcPart* media = Part(*container, "ppt/media/image1.png", "image/png");
    Store(*container, media, RandomBytes(150000, 7));
    OpcPart* presentation = Part(*container, "ppt/presentation.xml", "application/x-presentation+xml");
    OpcStream* stream = container->CreateStream(presentation);
    for (int i = 1; i <= 3; ++i) {
        OpcPart* slide = Part(*container, "ppt/slides/slide" + std::to_string(i) + ".xml", "application/x-slide+xml");
        Store(*container, slide, XmlText(30000, static_cast<unsigned>(i)));
        container->AddRelationship(presentation, "sId" + std::to_string(i), slide, "urn:slide");
        container->AddRelationship(slide, "prId1", media, "urn:image");
    }
    WriteAll(*container, stream, XmlText(80000, 9));
    container->CloseStream(stream);
    container->AddRelationship(nullptr, "rId1", presentation, kOfficeDocument);
    return container->Close();
}

TEST(OpcContainer, MemoryImageHoldsExactlyTheArchiveAndOverflowFailsTheClose) {
    MemoryImage roomy(4u << 20);
    ASSERT_TRUE(BuildSample(roomy));
    const std::string archive = Bytes(roomy);
    EXPECT_FALSE(ReadBack(archive).empty());

    // Exactly the archive's length is enough: nothing is written beyond the archive's end.
    MemoryImage exact(static_cast<std::uint32_t>(archive.size()));
    EXPECT_TRUE(BuildSample(exact));
    EXPECT_FALSE(exact.overflowed());
    EXPECT_TRUE(Bytes(exact) == archive);

    for (const std::size_t capacity : {archive.size() - 1, archive.size() / 2, std::size_t{100}, std::size_t{0}}) {
        MemoryImage small(static_cast<std::uint32_t>(capacity));
        EXPECT_FALSE(BuildSample(small)) << capacity;
        EXPECT_TRUE(small.overflowed()) << capacity;
    }
}

// A memory target whose operations fail on demand.
class FaultyTarget final : public IoTarget {
public:
    struct Faults {
        std::uint64_t writableBytes = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t workingSeeks = std::numeric_limits<std::uint64_t>::max();
        bool trim = false;
        bool flush = false;
        bool close = false;
    };
    explicit FaultyTarget(Faults faults) : image_(4u << 20), faults_(faults) {}

    std::size_t Read(void* buffer, std::size_t n) override { return image_.Read(buffer, n); }
    std::size_t Write(const void* buffer, std::size_t n) override {
        const std::uint64_t left = faults_.writableBytes - written_;
        const std::size_t count = image_.Write(buffer, n <= left ? n : static_cast<std::size_t>(left));
        written_ += count;
        return count;
    }
    int Close() override {
        ++closes_;
        return faults_.close ? -1 : 0;
    }
    std::int64_t Seek(std::uint64_t offset) override {
        if (seeks_++ >= faults_.workingSeeks) return -1;
        return image_.Seek(offset);
    }
    int Trim(std::uint64_t length) override { return faults_.trim ? -1 : image_.Trim(length); }
    int Flush() override { return faults_.flush ? -1 : 0; }
    std::uint64_t Length() override { return image_.Length(); }

    std::uint64_t written() const { return written_; }
    std::uint64_t seeks() const { return seeks_; }
    int closes() const { return closes_; }

private:
    MemoryImage image_;
    Faults faults_;
    std::uint64_t written_ = 0;
    std::uint64_t seeks_ = 0;
    int closes_ = 0;
};

TEST(OpcContainer, AnyFailedTargetOperationFailsTheClose) {
    FaultyTarget good({});
    ASSERT_TRUE(BuildSample(good));
    const std::uint64_t total = good.written();
    const std::uint64_t seeks = good.seeks();
    ASSERT_GT(seeks, 3u);

    const struct {
        const char* title;
        FaultyTarget::Faults faults;
    } cases[] = {
        {"no byte can be written", {0}},
        {"writes stop in the media", {1000}},
        {"writes stop a third of the way", {total / 3}},
        {"the last byte of the end record", {total - 1}},
        {"a seek fails on the way", {.workingSeeks = seeks / 2}},
        {"the last seek fails", {.workingSeeks = seeks - 1}},
        {"trim fails", {.trim = true}},
        {"flush fails", {.flush = true}},
        {"close fails", {.close = true}},
    };
    for (const auto& c : cases) {
        FaultyTarget target(c.faults);
        EXPECT_FALSE(BuildSample(target)) << c.title;
        EXPECT_EQ(target.closes(), 1) << c.title;
    }
}

TEST(OpcContainer, FailureIsSticky) {
    FaultyTarget target({.writableBytes = 10});
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(target, 0);
    ASSERT_NE(container, nullptr);
    OpcStream* stream = container->CreateStream(Part(*container, "ppt/media/image1.png"));
    ASSERT_NE(stream, nullptr);
    const std::string picture = RandomBytes(200000, 11);
    EXPECT_EQ(container->Write(stream, picture.data(), picture.size()), 0u);
    EXPECT_EQ(container->status(), PackageStatus::kTargetFailed);
    const std::uint64_t writtenAtFailure = target.written();
    EXPECT_EQ(container->Write(stream, picture.data(), 100), 0u);
    container->CloseStream(stream);
    EXPECT_EQ(container->CreateStream(Part(*container, "ppt/presentation.xml")), nullptr);
    EXPECT_FALSE(container->Close());
    EXPECT_EQ(container->status(), PackageStatus::kTargetFailed);
    EXPECT_EQ(target.written(), writtenAtFailure);
    EXPECT_EQ(target.closes(), 1);
}

TEST(OpcContainer, TargetThatCannotBePositionedGivesAFailedContainer) {
    FaultyTarget target({.workingSeeks = 0});
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(target, 0);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->status(), PackageStatus::kTargetFailed);
    EXPECT_EQ(container->FindOrCreatePart("ppt/presentation.xml"), nullptr);
    EXPECT_FALSE(container->Close());
    EXPECT_EQ(target.written(), 0u);
    EXPECT_EQ(target.closes(), 1);
}

TEST(OpcContainer, FileOnAFullDeviceFailsTheClose) {
    std::unique_ptr<FileTarget> target = FileTarget::Open("/dev/full");
    if (!target) GTEST_SKIP() << "/dev/full cannot be opened";
    EXPECT_FALSE(BuildSample(*target));
}

// ---- Files ----

TEST(OpcContainer, DestroyedWithoutCloseLeavesAReadableArchive) {
    const std::string path = testing::TempPath("discarded.pptx");
    const std::string picture = RandomBytes(120000, 12);
    {
        std::unique_ptr<FileTarget> target = FileTarget::Open(path);
        ASSERT_NE(target, nullptr);
        std::unique_ptr<OpcContainer> container = OpcContainer::Open(*target, target->Length());
        ASSERT_NE(container, nullptr);
        container->RegisterDefaultContentType("xml", "application/xml");
        container->RegisterDefaultContentType("rels", kRelsType);
        EXPECT_TRUE(Store(*container, Part(*container, "ppt/media/image1.png", "image/png"), picture));
        // A stream left open is completed with what it received.
        OpcStream* stream = container->CreateStream(Part(*container, "ppt/presentation.xml", "application/x-p+xml"));
        container->Write(stream, "<p:presentation", 15);
    }
    const std::vector<ReadEntry> entries = ReadBack(testing::ReadFile(path));
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{kContentTypes, kPackageRels, "ppt/presentation.xml", "ppt/media/image1.png"}));
    std::map<std::string, std::string> contents = Contents(entries);
    EXPECT_TRUE(contents["ppt/media/image1.png"] == picture);
    EXPECT_EQ(contents["ppt/presentation.xml"], "<p:presentation");
    EXPECT_NE(contents[kContentTypes].find("<Override PartName=\"/ppt/media/image1.png\" ContentType=\"image/png\"/>"),
              std::string::npos);
}

// A file lets the archive use room beyond its end while it orders the entries; a memory image
// does not. Either way the package is the same bytes, and the file ends where the archive does.
TEST(OpcContainer, FileAndMemoryImageGiveTheSameArchive) {
    struct Item {
        const char* name;
        std::size_t size;
    };
    // Orders of storing: media first, then XML (the usual one), one kind only, and mixed.
    const std::vector<std::vector<Item>> orders = {
        {{"ppt/media/image1.png", 700000},
         {"ppt/media/image2.png", 5},
         {"ppt/slides/slide1.xml", 300000},
         {"ppt/presentation.xml", 900}},
        {{"ppt/slides/slide1.xml", 600000}},
        {{"ppt/slides/slide1.xml", 200},
         {"ppt/media/image1.png", 400000},
         {"ppt/slides/slide2.xml", 500000},
         {"ppt/media/image2.bmp", 300000},
         {"ppt/presentation.xml", 300}},
    };
    for (std::size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE("order " + std::to_string(o));
        const auto build = [&](IoTarget& target) {
            std::unique_ptr<OpcContainer> container = OpcContainer::Open(target, target.Length());
            ASSERT_NE(container, nullptr);
            container->RegisterDefaultContentType("xml", "application/xml");
            container->RegisterDefaultContentType("rels", kRelsType);
            unsigned seed = 1;
            for (const Item& item : orders[o]) {
                const std::string name = item.name;
                OpcPart* part = Part(*container, name, "application/x-test");
                const bool xml = name.size() > 4 && name.substr(name.size() - 4) == ".xml";
                EXPECT_TRUE(Store(*container, part, xml ? XmlText(item.size, seed) : RandomBytes(item.size, seed)));
                ++seed;
                if (name == "ppt/presentation.xml") container->AddRelationship(nullptr, "rId1", part, kOfficeDocument);
            }
            EXPECT_TRUE(container->Close());
        };
        MemoryImage image(8u << 20);
        build(image);
        const std::string path = testing::TempPath("same-as-image.pptx");
        {
            std::unique_ptr<FileTarget> target = FileTarget::Open(path);
            ASSERT_NE(target, nullptr);
            build(*target);
        }
        const std::string file = testing::ReadFile(path);
        EXPECT_EQ(file.size(), image.size());
        EXPECT_TRUE(file == std::string(reinterpret_cast<const char*>(image.data()), image.size()));
        const std::vector<ReadEntry> entries = ReadBack(file);
        EXPECT_EQ(entries.size(), orders[o].size() + 2);  // + content types and package relationships
        EXPECT_EQ(testing::WalkRecords(file).size(), entries.size());
    }
}

TEST(OpcContainer, FileCommandRecognisesThePresentation) {
    if (!testing::HaveCommand("file")) GTEST_SKIP() << "no file command";
    // Detectors read the third entry: the main part comes right after the package relationships
    // even when other XML parts were stored before it.
    const std::vector<std::vector<std::string>> packages = {
        {"ppt/presentation.xml"},
        {"docProps/core.xml", "docProps/app.xml", "ppt/presentation.xml"},
    };
    for (const std::vector<std::string>& names : packages) {
        const std::string path = testing::TempPath("magic.pptx");
        {
            std::unique_ptr<FileTarget> target = FileTarget::Open(path);
            ASSERT_NE(target, nullptr);
            std::unique_ptr<OpcContainer> container = OpcContainer::Open(*target, target->Length());
            ASSERT_NE(container, nullptr);
            container->RegisterDefaultContentType("xml", "application/xml");
            container->RegisterDefaultContentType("rels", kRelsType);
            for (const std::string& name : names) {
                OpcPart* part = Part(*container, name, "application/x-test");
                // Other parts are large enough that the detector's search windows end in them.
                EXPECT_TRUE(
                    Store(*container, part, name == "ppt/presentation.xml" ? XmlText(500, 1) : RandomBytes(20000, 2)));
                if (name == "ppt/presentation.xml") container->AddRelationship(nullptr, "rId1", part, kOfficeDocument);
                if (name == "docProps/core.xml") container->AddRelationship(nullptr, "rId2", part, "urn:core");
            }
            EXPECT_TRUE(container->Close());
        }
        const testing::CommandResult result = testing::Run("file -b '" + path + "'");
        EXPECT_NE(result.output.find("PowerPoint 2007+"), std::string::npos) << names.size() << ": " << result.output;
    }
}

TEST(OpcContainer, MoreThan65535EntriesUseZip64Records) {
    constexpr int kParts = 70000;
    MemoryImage image(16u << 20);
    {
        std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
        ASSERT_NE(container, nullptr);
        for (int i = 0; i < kParts; ++i) {
            std::string number = std::to_string(i);
            number.insert(0, 5 - number.size(), '0');
            OpcStream* stream = container->CreateStream(container->FindOrCreatePart("p/" + number + ".xml"));
            ASSERT_NE(stream, nullptr);
            container->Write(stream, number.data(), number.size());
            container->CloseStream(stream);
        }
        ASSERT_TRUE(container->Close());
    }
    const std::string archive = Bytes(image);
    // The end record defers to the ZIP64 end record, whose locator sits just before it.
    ASSERT_GT(archive.size(), 42u);
    EXPECT_EQ(archive.compare(archive.size() - 42, 4, "PK\x06\x07"), 0);
    EXPECT_EQ(archive.compare(archive.size() - 14, 4, "\xFF\xFF\xFF\xFF"), 0);

    std::optional<std::vector<ReadEntry>> entries = testing::ReadWithLibzip(archive);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), kParts + 2u);
    EXPECT_EQ((*entries)[0].name, kContentTypes);
    EXPECT_EQ((*entries)[1].name, kPackageRels);
    EXPECT_EQ((*entries)[2].name, "p/00000.xml");
    EXPECT_EQ((*entries)[kParts + 1].name, "p/69999.xml");
    EXPECT_EQ((*entries)[kParts + 1].data, "69999");
    const std::string path = testing::WriteTempFile("many.zip", archive);
    if (testing::HaveCommand("python3")) {
        EXPECT_EQ(testing::PythonZipfileCount(path, false), kParts + 2u);
    }
    if (testing::HaveCommand("unzip")) {
        const testing::CommandResult result = testing::Run("unzip -tqq '" + path + "' 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
    }
}

}  // namespace
}  // namespace pptx::package
