/*
 * Loads a whole package into memory, opens it through libzip and serves its entries by name, by
 * directory order or by physical order. Both factories fill an Impl and call Open before a reader
 * exists, so a reader in use has a complete entry list and name index. Open lists the entries
 * through libzip, then walks the raw central directory for the header offsets that libzip does not
 * give. Failures are thrown as std::runtime_error, mostly with the label in front.
 */
#include "check/zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

namespace pptx::check {

namespace {

// Does not return, so callers need no else branch: the code after a failed test can rely on the
// condition it checked.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Copies the message into a string, because libzip's text may not outlive zip_error_fini.
std::string ZipErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

}  // namespace

// Lives on the heap behind the reader's pointer, so moving a reader leaves the buffer that libzip
// points into where it is.
struct PackageReader::Impl {
    std::string label;  // file name or "<memory>", for messages
    std::string bytes;  // owned; the libzip source points into it
    zip_t* archive = nullptr;
    // In libzip's index order: entries[i] describes libzip entry i, which Info and Read depend on.
    // Do not sort or filter it; NamesInArchiveOrder sorts pointers instead.
    std::vector<ZipEntryInfo> entries;
    // Maps an entry name to its position in entries, which is also its libzip index.
    std::unordered_map<std::string, zip_uint64_t> index;

    // Runs before the members are destroyed, so the archive is gone before the bytes it reads
    // from. It also cleans up when Open throws after the archive was opened.
    ~Impl() {
        if (archive != nullptr) zip_discard(archive);
    }

    void Open() {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer. The bytes stay ours and must not change while
        // the archive is open.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source == nullptr) {
            std::string text = ZipErrorText(&error);
            zip_error_fini(&error);
            Fail(label + ": " + text);
        }
        // ZIP_CHECKCONS: libzip also compares every local header with its directory entry.
        archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (archive == nullptr) {
            // A failed open leaves the source with us; after a successful one the archive owns it
            // and must be the one to free it.
            zip_source_free(source);
            std::string text = ZipErrorText(&error);
            zip_error_fini(&error);
            Fail(label + ": not a readable ZIP archive: " + text);
        }
        zip_error_fini(&error);

        const zip_int64_t count = zip_get_num_entries(archive, 0);
        entries.reserve(static_cast<std::size_t>(count));
        for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(archive, i, 0, &st) != 0) {
                Fail(label + ": entry " + std::to_string(i) + ": " + zip_strerror(archive));
            }
            ZipEntryInfo info;
            info.name = st.name;
            info.size = st.size;
            info.compressedSize = st.comp_size;
            info.crc = st.crc;
            info.method = static_cast<std::uint16_t>(st.comp_method);
            info.mtime = st.mtime;
            // Names must be unique, or a lookup by name would be ambiguous. emplace returns false
            // when the name is already there, and the package is then refused.
            if (!index.emplace(info.name, i).second) {
                Fail(label + ": entry name \"" + info.name + "\" occurs twice");
            }
            entries.push_back(std::move(info));
        }
        // Must come after the loop, since it fills in the offset of entries already listed.
        ReadLocalHeaderOffsets();
    }

    // libzip does not publish where an entry's local header lies, so read the offsets from
    // the central directory ourselves (its entries are in the same order as libzip's index).
    void ReadLocalHeaderOffsets() {
        // Reads little-endian and checks bounds, which u32 and u64 inherit by building on it. The
        // bytes 34 12 (hex) give 0x1234. The cast to an unsigned byte keeps values from 0x80 up
        // from being sign-extended where char is signed.
        auto u16 = [&](std::size_t at) -> std::uint32_t {
            if (at + 2 > bytes.size()) Fail(label + ": central directory runs past the end");
            return static_cast<std::uint8_t>(bytes[at]) |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
        };
        auto u32 = [&](std::size_t at) -> std::uint64_t { return u16(at) | std::uint64_t{u16(at + 2)} << 16; };
        auto u64 = [&](std::size_t at) -> std::uint64_t { return u32(at) | u32(at + 4) << 32; };

        // End of central directory record: the last "PK\5\6" within 22 + 65535 bytes of the end.
        if (bytes.size() < 22) Fail(label + ": too short for a ZIP archive");
        std::size_t eocd = std::string::npos;
        // The record's fixed part is 22 bytes and its comment at most 65535, so an archive of
        // 70000 bytes is searched down to offset 4443.
        const std::size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
        // The test compares before it decrements, so the body sees size - 22 first and lowest
        // last. For 100 bytes that is 78 down to 0, without the unsigned counter wrapping inside
        // the loop.
        for (std::size_t at = bytes.size() - 22 + 1; at-- > lowest;) {
            if (bytes.compare(at, 4, "PK\x05\x06") == 0) {
                eocd = at;
                break;
            }
        }
        if (eocd == std::string::npos) Fail(label + ": no end of central directory record");
        std::uint64_t cdOffset = u32(eocd + 16);
        // All ones in the 32-bit field means the real offset is in the ZIP64 record. Its locator
        // is 20 bytes long and sits directly before this record.
        if (cdOffset == 0xFFFFFFFFu && eocd >= 20 && bytes.compare(eocd - 20, 4, "PK\x06\x07") == 0) {
            const std::uint64_t zip64Eocd = u64(eocd - 20 + 8);
            if (zip64Eocd + 56 > bytes.size() || bytes.compare(zip64Eocd, 4, "PK\x06\x06") != 0) {
                Fail(label + ": bad ZIP64 end of central directory locator");
            }
            cdOffset = u64(zip64Eocd + 48);
        }

        std::size_t at = static_cast<std::size_t>(cdOffset);
        // Walks the directory in step with entries. The signature test also catches a walk that
        // has drifted, for example through a wrong length in the entry before.
        for (ZipEntryInfo& info : entries) {
            if (at + 46 > bytes.size() || bytes.compare(at, 4, "PK\x01\x02") != 0) {
                Fail(label + ": central directory entry of \"" + info.name + "\" not found");
            }
            const std::uint32_t nameLength = u16(at + 28);
            const std::uint32_t extraLength = u16(at + 30);
            const std::uint32_t commentLength = u16(at + 32);
            std::uint64_t offset = u32(at + 42);
            if (offset == 0xFFFFFFFFu) {
                // ZIP64 extended information: the 64-bit fields present are those whose 32-bit
                // field is all ones, in the order size, compressed size, offset.
                std::size_t extra = at + 46 + nameLength;
                const std::size_t extraEnd = extra + extraLength;
                while (extra + 4 <= extraEnd) {
                    const std::uint32_t id = u16(extra);
                    const std::uint32_t length = u16(extra + 2);
                    if (id == 0x0001) {
                        std::size_t field = extra + 4;
                        // Steps over the 64-bit sizes stored ahead of the offset. With both
                        // present the offset is at extra + 20, with one at extra + 12, with none
                        // at extra + 4.
                        if (u32(at + 24) == 0xFFFFFFFFu) field += 8;
                        if (u32(at + 20) == 0xFFFFFFFFu) field += 8;
                        offset = u64(field);
                        break;
                    }
                    extra += 4 + length;
                }
            }
            info.localHeaderOffset = offset;
            // The three variable parts follow the 46 fixed bytes: a 19-byte name with no extra
            // data or comment moves on by 65.
            at += 46 + nameLength + extraLength + commentLength;
        }
    }

    // Throws for an unknown name, so Info and Read can index entries with the result unchecked.
    // Use Has to test for a name without an exception.
    zip_uint64_t IndexOf(std::string_view name) const {
        auto it = index.find(std::string(name));
        if (it == index.end()) Fail(label + ": no entry \"" + std::string(name) + "\"");
        return it->second;
    }
};

// This and the defaulted members below are defined here because destroying the unique_ptr needs
// the complete Impl.
PackageReader::PackageReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PackageReader::PackageReader(PackageReader&&) noexcept = default;
PackageReader& PackageReader::operator=(PackageReader&&) noexcept = default;
PackageReader::~PackageReader() = default;

PackageReader PackageReader::FromFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path.string() + ": cannot open");
    auto impl = std::make_unique<Impl>();
    impl->label = path.string();
    impl->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) Fail(path.string() + ": read error");
    impl->Open();
    return PackageReader(std::move(impl));
}

PackageReader PackageReader::FromBytes(std::string_view bytes) {
    auto impl = std::make_unique<Impl>();
    impl->label = "<package in memory>";
    impl->bytes.assign(bytes.data(), bytes.size());
    impl->Open();
    return PackageReader(std::move(impl));
}

const std::vector<ZipEntryInfo>& PackageReader::Entries() const {
    return impl_->entries;
}

std::vector<std::string> PackageReader::NamesInDirectoryOrder() const {
    std::vector<std::string> names;
    names.reserve(impl_->entries.size());
    for (const ZipEntryInfo& e : impl_->entries) names.push_back(e.name);
    return names;
}

// Sorts by where the local headers lie, which can differ from the directory's order: if the
// directory lists A at 500 and then B at 0, the result is B, A. Equal offsets keep directory
// order.
std::vector<std::string> PackageReader::NamesInArchiveOrder() const {
    std::vector<const ZipEntryInfo*> sorted;
    sorted.reserve(impl_->entries.size());
    for (const ZipEntryInfo& e : impl_->entries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const ZipEntryInfo* a, const ZipEntryInfo* b) {
        return a->localHeaderOffset < b->localHeaderOffset;
    });
    std::vector<std::string> names;
    names.reserve(sorted.size());
    for (const ZipEntryInfo* e : sorted) names.push_back(e->name);
    return names;
}

bool PackageReader::Has(std::string_view name) const {
    return impl_->index.find(std::string(name)) != impl_->index.end();
}

const ZipEntryInfo& PackageReader::Info(std::string_view name) const {
    return impl_->entries[impl_->IndexOf(name)];
}

// Returns the entry's decompressed content, and throws if it cannot be read in full or its length
// differs from the directory's.
std::string PackageReader::Read(std::string_view name) const {
    const zip_uint64_t i = impl_->IndexOf(name);
    zip_file_t* file = zip_fopen_index(impl_->archive, i, 0);
    if (file == nullptr) {
        Fail(impl_->label + ": \"" + std::string(name) + "\": " + zip_strerror(impl_->archive));
    }
    std::string data;
    data.resize(static_cast<std::size_t>(impl_->entries[i].size));
    std::size_t filled = 0;
    std::string error;
    for (;;) {
        // Keeps room for another read, so that a result of 0 means the end and not a full buffer.
        // A 10-byte entry fills its 10 bytes, grows to 4106, reads 0 and is cut back to 10. An
        // empty entry takes the same path from 0.
        if (filled == data.size()) data.resize(data.size() + 4096);  // more than the directory says
        const zip_int64_t n = zip_fread(file, data.data() + filled, data.size() - filled);
        if (n < 0) {
            // Copied now because the text belongs to the file handle. The throw waits until after
            // zip_fclose, so the handle is not leaked.
            error = zip_file_strerror(file);
            break;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    zip_fclose(file);
    if (!error.empty()) Fail(impl_->label + ": \"" + std::string(name) + "\": " + error);
    data.resize(filled);
    if (filled != impl_->entries[i].size) {
        Fail(impl_->label + ": \"" + std::string(name) + "\": " + std::to_string(filled) +
             " bytes read, the directory says " + std::to_string(impl_->entries[i].size));
    }
    return data;
}

const std::string& PackageReader::Bytes() const {
    return impl_->bytes;
}

const std::string& PackageReader::Label() const {
    return impl_->label;
}

}  // namespace pptx::check
