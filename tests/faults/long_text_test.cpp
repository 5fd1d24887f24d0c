// One run whose markup passes what libxml2 counts in an int (4 GiB and more: about 859 million
// "&", each written "&amp;"), through the exported functions: the package is whole, and its slide
// and layout hold every byte of the run. The run of gigabytes needs about 5 GiB of memory and a
// minute, so it runs only with PPTX_LONG_TESTS=1 (CTest label "long"; scripts/ci-stages runs it
// where the machine has the memory). The slide and layout are streamed as markup (a long run
// escaped a piece at a time, handed on in blocks; a text box of more than 1 MiB written again by
// the slide instead of kept from the layout); every build runs the same cases at kilobytes and
// megabytes, with a text-node limit of a few hundred bytes (xml/text_node.h) for what still goes
// through libxml2's nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <zip.h>

#include "calls/document_calls.h"
#include "xml/text_node.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEscaped = "&amp;";

// A document of one slide with one text box whose one run is `count` ampersands.
bool WriteRun(const fs::path& path, std::size_t count) {
    if (!CreateOOXMLDocument(path.u16string().c_str(), 0)) return false;
    _SECTIONFORMAT page = pptx::calls::Page(12240, 15840);
    AddSection(&page);
    _BOX box = pptx::calls::Box({720, 720, 8000, 2000}, BorderRecord{}, PPTXEXPORT_INSET_NOT_WRITTEN,
                                PPTXEXPORT_INSET_NOT_WRITTEN, PPTXEXPORT_NO_FILL);
    AddTextBox(&box);
    _PARAGRAPHFORMAT paragraph{};
    AddParagraph(&paragraph);
    {
        const std::u16string text(count, u'&');
        _CHARFORMAT run{};
        run.pitchAndFamily = -1;
        AddTextRun(text.c_str(), &run);
    }
    ExitParagraph();
    AddTextBoxFinished();
    ExitSection();
    return GenerateOOXMLDocument();
}

// A part read through libzip in pieces, never whole.
class EntryReader {
public:
    EntryReader(zip_t* archive, const char* name) : file_(zip_fopen(archive, name, 0)) {}
    ~EntryReader() {
        if (file_ != nullptr) zip_fclose(file_);
    }
    bool ok() const { return file_ != nullptr; }
    // The next n bytes, or fewer at the end.
    std::string Take(std::size_t n) {
        std::string out(n, '\0');
        std::size_t got = 0;
        while (got < n) {
            const zip_int64_t r = zip_fread(file_, out.data() + got, n - got);
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
        return out;
    }

private:
    zip_file_t* file_;
};

struct Part {
    std::string before, after;  // the part around the run's escaped text
};

// The slide and the layout of a run of three ampersands, cut around their "&amp;&amp;&amp;".
bool Reference(const fs::path& path, const char* name, Part& part) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return false;
    std::string xml;
    {
        EntryReader reader(archive, name);
        if (reader.ok()) xml = reader.Take(1 << 20);
    }
    zip_close(archive);
    const std::string three = std::string(kEscaped) + std::string(kEscaped) + std::string(kEscaped);
    const std::size_t at = xml.find(three);
    if (at == std::string::npos || xml.find(three, at + 1) != std::string::npos) return false;
    part.before = xml.substr(0, at);
    part.after = xml.substr(at + three.size());
    return true;
}

// The entry is before + count * "&amp;" + after, byte for byte.
testing::AssertionResult HoldsRun(zip_t* archive, const char* name, const Part& part, std::size_t count) {
    zip_stat_t st;
    if (zip_stat(archive, name, 0, &st) != 0) return testing::AssertionFailure() << name << " is missing";
    const std::uint64_t expected = part.before.size() + count * kEscaped.size() + part.after.size();
    if (st.size != expected) {
        return testing::AssertionFailure() << name << " has " << st.size << " bytes, expected " << expected;
    }
    EntryReader reader(archive, name);
    if (reader.ok() == false) return testing::AssertionFailure() << name << " cannot be read";
    if (reader.Take(part.before.size()) != part.before) return testing::AssertionFailure() << name << ": start";
    constexpr std::size_t kBlock = 1 << 16;  // escaped ampersands per read
    std::string block;
    for (std::size_t i = 0; i < kBlock; ++i) block += kEscaped;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kBlock, count - done);
        if (reader.Take(n * kEscaped.size()) != std::string_view(block).substr(0, n * kEscaped.size())) {
            return testing::AssertionFailure() << name << ": the run differs after " << done << " ampersands";
        }
        done += n;
    }
    if (reader.Take(part.after.size() + 1) != part.after) return testing::AssertionFailure() << name << ": end";
    return testing::AssertionSuccess();
}

class LongText : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pptx-long-text-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("SOURCE_DATE_EPOCH", "1766431800", 1);
    }
    void TearDown() override {
        pptx::xml::SetTextNodeLimitForTests(0);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void Check(std::size_t count, std::size_t limit) {
        const fs::path reference = dir_ / "three.pptx";
        ASSERT_TRUE(WriteRun(reference, 3));
        Part slide, layout;
        ASSERT_TRUE(Reference(reference, "ppt/slides/slide1.xml", slide));
        ASSERT_TRUE(Reference(reference, "ppt/slideLayouts/slideLayout1.xml", layout));
        // The reference parts are well-formed XML, so the long ones are when they match.
        for (const Part* p : {&slide, &layout}) {
            const std::string xml = p->before + "&amp;&amp;&amp;" + p->after;
            xmlDocPtr doc =
                xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr, XML_PARSE_NONET);
            EXPECT_NE(doc, nullptr);
            xmlFreeDoc(doc);
        }

        pptx::xml::SetTextNodeLimitForTests(limit);
        const fs::path path = dir_ / "long.pptx";
        ASSERT_TRUE(WriteRun(path, count)) << "GenerateOOXMLDocument returned false";
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        ASSERT_NE(archive, nullptr) << "libzip error " << error;
        EXPECT_TRUE(HoldsRun(archive, "ppt/slides/slide1.xml", slide, count));
        EXPECT_TRUE(HoldsRun(archive, "ppt/slideLayouts/slideLayout1.xml", layout, count));
        zip_discard(archive);
    }

    fs::path dir_;
};

// Cases of a run's length and the text-node limit: a run's markup in one piece, a run longer
// than a markup piece (64 KiB), escaped a piece at a time, and a text box of more markup than a
// layout keeps for its slide (1 MiB), written again by the slide.
TEST_F(LongText, ARunPastTheNodeLimitIsWrittenWhole) {
    struct Case {
        const char* name;
        std::size_t count, limit;
    };
    const Case cases[] = {
        {"markup of one string, cut into nodes", 20000, 700},
        {"a run longer than a markup piece", 200000, 700},
        {"a limit below one piece of markup", 200000, 3},
        {"a text box beyond what a layout keeps", 300000, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check(c.count, c.limit);
    }
}

// 5 * 858,993,460 bytes pass 2^32: cast to a 32-bit length, the run's markup would keep 4 bytes.
TEST_F(LongText, ARunOfMoreThanFourGibibytesOfMarkupIsWrittenWhole) {
    const char* enabled = std::getenv("PPTX_LONG_TESTS");
    if (enabled == nullptr || std::string(enabled) != "1") GTEST_SKIP() << "needs PPTX_LONG_TESTS=1 (about 5 GiB)";
    Check(858993460, 0);
}

}  // namespace
