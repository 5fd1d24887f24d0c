// Small helpers that let API tests read like the document they build: records with the
// engine's usual defaults, UTF-16 text, temporary destinations, and the error expectation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <pptxexport/pptxexport.h>

#include "support/package_reader.h"
#include "support/scoped_env.h"
#include "support/xml_doc.h"

namespace pptx::test {

// UTF-8 to UTF-16 (valid input only; tests that need broken UTF-16 build it by hand).
std::u16string U16(std::string_view utf8);

// A fresh path in a per-process temporary folder.
std::filesystem::path TempPath(std::string_view name);

// A settings file holding text, named by PPTXEXPORT_SETTINGS while the object lives.
class ScopedSettings {
public:
    explicit ScopedSettings(std::string_view text);
    ~ScopedSettings();

private:
    std::filesystem::path path_;
    ScopedEnv env_;
};

// Records with the defaults an engine sends for "nothing special".
_SECTIONFORMAT Page(std::int32_t widthTwips = 12240, std::int32_t heightTwips = 15840);
// No fill, no outline (border style 2), insets not written, horizontal text.
_BOX Box(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
_PARAGRAPHFORMAT Para(std::uint32_t flags = 0);
_CHARFORMAT Char(std::uint32_t flags = 0);
_CHARFORMAT Sized(std::int32_t size);  // PPTX_CF_SIZE with size, face name "Arial"
BorderRecord Border(std::int32_t style, std::int32_t width, std::uint32_t color);

// One text box with one paragraph per text, each a single run of format f.
void AddTextBoxWithText(const _BOX& box, std::initializer_list<std::u16string_view> paragraphs,
                        _CHARFORMAT f = Sized(1200));

// Generates the document in progress (created on path) and reads the package back.
PackageReader GenerateAndRead(const std::filesystem::path& path);

// The part parsed.
XmlDoc Part(const PackageReader& package, std::string_view name);

// Runs body and expects the library's error value.
testing::AssertionResult ThrowsZaterr(const std::function<void()>& body);
#define EXPECT_ZATERR(statement) EXPECT_TRUE(::pptx::test::ThrowsZaterr([&] { statement; }))

// Base fixture: a fixed time of writing, a fresh destination, and no document left behind.
class ApiTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts a document on a fresh file destination.
    std::filesystem::path Create(std::string_view name = "out.pptx");
    PackageReader Generate();  // generate the document created by Create()

    std::filesystem::path path_;
    ScopedEnv epoch_{"SOURCE_DATE_EPOCH", "1766431800"};  // 2025-12-22T19:30:00Z
};

}  // namespace pptx::test
