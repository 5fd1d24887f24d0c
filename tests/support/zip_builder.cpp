/*
 * Packs named byte strings into a ZIP archive held in memory, and reads a folder of package files
 * into the same kind of entry list. BuildZip lets libzip write into a buffer source, closes the
 * archive, and then reads the finished bytes back from that source. SamplePackage chains the two
 * halves; a test can also take the entries, alter them and zip the result itself.
 */
#include "support/zip_builder.h"

#include <zip.h>

#include <algorithm>
#include <stdexcept>

#include "support/command.h"
#include "support/schema.h"

namespace pptx::test {

namespace {

// The message is copied before zip_discard, because the text zip_strerror returns belongs to the
// archive.
[[noreturn]] void Fail(const std::string& what, zip_t* archive) {
    std::string text = what + ": " + (archive != nullptr ? zip_strerror(archive) : "libzip error");
    if (archive != nullptr) zip_discard(archive);
    throw std::runtime_error(text);
}

}  // namespace

std::string BuildZip(const std::vector<ZipInput>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        zip_error_fini(&error);
        throw std::runtime_error("BuildZip: cannot create a buffer");
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(target);
        throw std::runtime_error("BuildZip: cannot open the archive");
    }
    zip_source_keep(target);  // read the result after zip_close

    for (const ZipInput& entry : entries) {
        // With 0 as the last argument libzip does not take over the data, so the entries must stay
        // unchanged until zip_close has read them.
        zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (data == nullptr) Fail("BuildZip: " + entry.name, archive);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only on success.
            zip_source_free(data);
            Fail("BuildZip: " + entry.name, archive);
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
            Fail("BuildZip: " + entry.name, archive);
        }
    }
    // Compression and writing happen here. A failed close leaves the archive open, so it still has
    // to be discarded.
    if (zip_close(archive) != 0) {
        std::string text = std::string("BuildZip: ") + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(target);
        throw std::runtime_error(text);
    }

    std::string bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
        zip_source_free(target);
        throw std::runtime_error("BuildZip: cannot read the result");
    }
    bytes.resize(static_cast<std::size_t>(st.size));
    const zip_int64_t n = zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    // A negative n reports a read error and has to be caught before the cast to unsigned.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw std::runtime_error("BuildZip: short read");
    return bytes;
}

std::vector<ZipInput> ReadPackageTree(const std::filesystem::path& folder) {
    std::vector<ZipInput> entries;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (!file.is_regular_file()) continue;
        entries.push_back({file.path().lexically_relative(folder).generic_string(), ReadFile(file.path())});
    }
    if (entries.empty()) throw std::runtime_error(folder.string() + ": no files");
    // Directory iteration order is unspecified, so sorting keeps the archive order stable. The
    // content types need their own test because a plain comparison would put a name starting with
    // a capital, such as "PPT/a.xml", before "[".
    std::sort(entries.begin(), entries.end(), [](const ZipInput& a, const ZipInput& b) {
        const bool aFirst = a.name == "[Content_Types].xml";
        const bool bFirst = b.name == "[Content_Types].xml";
        if (aFirst != bFirst) return aFirst;
        return a.name < b.name;
    });
    return entries;
}

std::vector<ZipInput> SamplePackageEntries() {
    return ReadPackageTree(SchemaDir() / "samples" / "pptx");
}

std::string SamplePackage() {
    return BuildZip(SamplePackageEntries());
}

}  // namespace pptx::test
