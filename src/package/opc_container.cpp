// The package container: parts, content types and relationships over a streamed ZIP writer.
//
// Writing. Entries are appended at the tail of the archive. One open stream at a time owns the
// tail ("direct"): it takes ownership on its first write when no other stream owns it, and its
// compressed bytes go straight into the target, one output chunk at a time; its local header is
// written before its first chunk and completed with CRC and sizes at CloseStream (a part whose
// whole output fits into one chunk gets its final header at once). A stream that writes while
// another one owns the tail keeps its compressed bytes in memory; it takes the tail when it
// writes again after the owner closed, or, when it is closed first, its finished entry is
// stored as soon as the owner closes.
//
// Closing. The relationship parts, "_rels/.rels" and "[Content_Types].xml" are appended, in
// that order, and the entries are then rearranged in place by ordering key:
//   0 "[Content_Types].xml"
//   1 "_rels/.rels"
//   2 the package's main part (target of the package's officeDocument relationship), then the
//     relationship parts of the parts
//   3 the other XML parts (names ending in ".xml")
//   4 media: every other part
// entries of equal key keeping the order in which they were stored. In the usual order of
// writing (media first, XML parts, the main part last) the stored keys decrease stretch by
// stretch, and the rearrangement is a double reversal: every byte is moved twice. Then the
// central directory and the end records follow, and the target is trimmed, flushed and closed.
#include "package/opc_container.h"

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zlib.h>

#include "package/archive_space.h"
#include "package/content_types_part.h"
#include "package/part_text_writer.h"
#include "package/relationships_part.h"
#include "package/zip_format.h"
#include "platform/clock.h"

namespace pptx::package {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kChunkSize = 64 * 1024;
// Idle compressors kept for reuse (deflateReset is much cheaper than a new deflate state).
constexpr std::size_t kPoolLimit = 4;

constexpr unsigned kKeyContentTypes = 0;
constexpr unsigned kKeyPackageRelationships = 1;
constexpr unsigned kKeyMainAndRelationships = 2;
constexpr unsigned kKeyXml = 3;
constexpr unsigned kKeyMedia = 4;

constexpr const char* kPackageRelationshipsName = "_rels/.rels";
constexpr const char* kRelationshipsContentType = "application/vnd.openxmlformats-package.relationships+xml";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Raw deflate, 15-bit window, memory level 8, default level and strategy, with its output chunk.
struct Compressor {
    Compressor() : chunk(new std::uint8_t[kChunkSize]) {
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Compressor() { deflateEnd(&z); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void ResetOutput() {
        z.next_out = chunk.get();
        z.avail_out = static_cast<uInt>(kChunkSize);
    }
    std::size_t OutputSize() const { return kChunkSize - z.avail_out; }

    z_stream z{};
    std::unique_ptr<std::uint8_t[]> chunk;
};

// An entry in the archive, in the order of storing.
struct StoredEntry {
    zip::EntryRecord record;
    unsigned key;
};

// A finished entry whose bytes wait in memory for the tail.
struct HeldEntry {
    zip::EntryRecord record;
    unsigned key;
    std::size_t part;
    std::vector<std::uint8_t> data;
};

}  // namespace

class OpcStream {
public:
    std::string name;  // of the entry
    unsigned key = kKeyXml;
    std::size_t part = kNone;  // index of the part; kNone for the container's own parts
    std::size_t openSlot = 0;
    std::unique_ptr<Compressor> compressor;
    std::uint32_t crc = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t emitted = 0;  // compressed bytes that left the output chunk
    bool direct = false;
    std::size_t entry = kNone;       // once its local header is in the archive
    std::vector<std::uint8_t> held;  // compressed bytes of a stream that does not own the tail
};

struct OpcContainer::Impl {
    // The pool's room is taken at once, so that returning a compressor never allocates: a
    // stream that finishes always leaves the open list, even when memory runs out.
    explicit Impl(IoTarget& target) : space(target) { pool.reserve(kPoolLimit); }

    struct PartState {
        std::size_t entry = kNone;
        std::size_t relationships = kNone;  // index into relationshipLists
        bool streamed = false;
    };
    struct RelationshipList {
        std::size_t source;
        std::vector<Relationship> items;
    };

    std::unique_ptr<Compressor> Acquire();
    void Release(std::unique_ptr<Compressor> compressor);
    OpcStream* OpenStream(std::string name, unsigned key, std::size_t part);
    std::size_t Write(OpcStream& stream, const void* data, std::size_t count);
    void Finish(OpcStream& stream);
    void Emit(OpcStream& stream);
    void Hand(OpcStream& stream, const std::uint8_t* bytes, std::size_t n);
    void TakeTail(OpcStream& stream);
    void StartEntry(OpcStream& stream);
    void CompleteEntry(OpcStream& stream);
    void Store(zip::EntryRecord record, unsigned key, std::size_t part, const std::uint8_t* data, std::size_t n);
    void StoreHeld();
    template <typename Producer>
    void StoreText(std::string name, unsigned key, Producer produce);
    void WriteContainerParts();
    void MarkMainPart();
    void WriteDirectory();
    bool Close();

    ArchiveSpace space;
    zip::DosStamp stamp;
    std::uint64_t tail = 0;
    bool closed = false;

    ContentTypesPart::Defaults defaults;
    std::deque<OpcPart> parts;  // stable addresses: handles stay valid
    std::vector<PartState> states;
    std::unordered_map<std::string_view, OpcPart*> byName;  // keys view the parts' names
    std::vector<Relationship> packageRelationships;
    std::vector<RelationshipList> relationshipLists;

    std::vector<std::unique_ptr<OpcStream>> open;
    OpcStream* direct = nullptr;  // the stream that owns the tail
    std::vector<HeldEntry> held;
    std::vector<std::unique_ptr<Compressor>> pool;
    std::vector<StoredEntry> entries;
};

std::unique_ptr<Compressor> OpcContainer::Impl::Acquire() {
    std::unique_ptr<Compressor> compressor;
    if (pool.empty()) {
        compressor = std::make_unique<Compressor>();
    } else {
        compressor = std::move(pool.back());
        pool.pop_back();
        deflateReset(&compressor->z);
    }
    compressor->ResetOutput();
    return compressor;
}

void OpcContainer::Impl::Release(std::unique_ptr<Compressor> compressor) {
    if (compressor && pool.size() < kPoolLimit) pool.push_back(std::move(compressor));
}

OpcStream* OpcContainer::Impl::OpenStream(std::string name, unsigned key, std::size_t part) {
    auto stream = std::make_unique<OpcStream>();
    stream->name = std::move(name);
    stream->key = key;
    stream->part = part;
    stream->compressor = Acquire();
    stream->crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
    stream->openSlot = open.size();
    open.push_back(std::move(stream));
    return open.back().get();
}

std::size_t OpcContainer::Impl::Write(OpcStream& stream, const void* data, std::size_t count) {
    if (!space.ok()) return 0;
    if (count == 0) return 0;
    if (!stream.direct && direct == nullptr) TakeTail(stream);

    const auto* in = static_cast<const Bytef*>(data);
    stream.crc = static_cast<std::uint32_t>(crc32_z(stream.crc, in, count));
    stream.uncompressed += count;
    z_stream& z = stream.compressor->z;
    std::size_t remaining = count;
    while (remaining > 0 && space.ok()) {
        const std::size_t piece = std::min<std::size_t>(remaining, 1u << 30);
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(piece);
        while (z.avail_in > 0 && space.ok()) {
            if (z.avail_out == 0) Emit(stream);
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) space.Fail();
        }
        in += piece;
        remaining -= piece;
    }
    return space.ok() ? count : 0;
}

void OpcContainer::Impl::Emit(OpcStream& stream) {
    Compressor& compressor = *stream.compressor;
    const std::size_t n = compressor.OutputSize();
    if (n != 0) Hand(stream, compressor.chunk.get(), n);
    compressor.ResetOutput();
}

void OpcContainer::Impl::Hand(OpcStream& stream, const std::uint8_t* bytes, std::size_t n) {
    if (stream.direct) {
        if (stream.entry == kNone) StartEntry(stream);
        space.WriteAt(tail, bytes, n);
        tail += n;
    } else {
        stream.held.insert(stream.held.end(), bytes, bytes + n);
    }
    stream.emitted += n;
}

void OpcContainer::Impl::TakeTail(OpcStream& stream) {
    stream.direct = true;
    direct = &stream;
    if (!stream.held.empty()) {
        std::vector<std::uint8_t> bytes = std::move(stream.held);
        stream.held = {};
        stream.emitted -= bytes.size();
        Hand(stream, bytes.data(), bytes.size());
    }
}

// The local header of a direct stream, before its first bytes; CRC and sizes follow at the end.
void OpcContainer::Impl::StartEntry(OpcStream& stream) {
    StoredEntry entry{};
    entry.record.name = stream.name;
    entry.record.offset = tail;
    entry.key = stream.key;
    std::string header;
    zip::AppendLocalHeader(header, entry.record, stamp);
    space.WriteAt(tail, header.data(), header.size());
    tail += header.size();
    stream.entry = entries.size();
    if (stream.part != kNone) states[stream.part].entry = entries.size();
    entries.push_back(std::move(entry));
}

// Completes the local header of a direct stream whose bytes are in the archive.
void OpcContainer::Impl::CompleteEntry(OpcStream& stream) {
    zip::EntryRecord& record = entries[stream.entry].record;
    record.crc = stream.crc;
    record.compressedSize = stream.emitted;
    record.uncompressedSize = stream.uncompressed;
    if (zip::SizesNeedZip64(record.compressedSize, record.uncompressedSize)) {
        // The sizes need the ZIP64 extra field: the data moves up to make room for it.
        const std::uint64_t dataStart = record.offset + record.LocalHeaderSize();
        space.MoveUp(dataStart, tail, zip::kLocalZip64ExtraSize);
        tail += zip::kLocalZip64ExtraSize;
        record.localZip64 = true;
        std::string header;
        zip::AppendLocalHeader(header, record, stamp);
        space.WriteAt(record.offset, header.data(), header.size());
        return;
    }
    std::string fields;
    zip::AppendU32(fields, record.crc);
    zip::AppendU32(fields, record.compressedSize);
    zip::AppendU32(fields, record.uncompressedSize);
    space.WriteAt(record.offset + zip::kLocalCrcOffset, fields.data(), fields.size());
}

// A finished entry: final header and data at the tail.
void OpcContainer::Impl::Store(zip::EntryRecord record, unsigned key, std::size_t part, const std::uint8_t* data,
                               std::size_t n) {
    record.offset = tail;
    record.localZip64 = zip::SizesNeedZip64(record.compressedSize, record.uncompressedSize);
    std::string header;
    zip::AppendLocalHeader(header, record, stamp);
    space.WriteAt(tail, header.data(), header.size());
    tail += header.size();
    space.WriteAt(tail, data, n);
    tail += n;
    if (part != kNone) states[part].entry = entries.size();
    entries.push_back(StoredEntry{std::move(record), key});
}

void OpcContainer::Impl::StoreHeld() {
    for (HeldEntry& entry : held) {
        if (!space.ok()) break;
        Store(std::move(entry.record), entry.key, entry.part, entry.data.data(), entry.data.size());
    }
    held.clear();
}

void OpcContainer::Impl::Finish(OpcStream& stream) {
    if (space.ok()) {
        z_stream& z = stream.compressor->z;
        z.next_in = nullptr;
        z.avail_in = 0;
        for (;;) {
            if (z.avail_out == 0) Emit(stream);
            if (!space.ok()) break;
            const int result = deflate(&z, Z_FINISH);
            if (result == Z_STREAM_END) break;
            if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_out == 0)) {
                space.Fail();
                break;
            }
        }
    }
    if (space.ok()) {
        Compressor& compressor = *stream.compressor;
        if (stream.direct && stream.entry == kNone) {
            // Everything is still in the output chunk: the header can be final at once.
            zip::EntryRecord record;
            record.name = std::move(stream.name);
            record.crc = stream.crc;
            record.compressedSize = compressor.OutputSize();
            record.uncompressedSize = stream.uncompressed;
            Store(std::move(record), stream.key, stream.part, compressor.chunk.get(), compressor.OutputSize());
        } else if (stream.direct) {
            Emit(stream);
            CompleteEntry(stream);
        } else {
            Emit(stream);
            HeldEntry entry{};
            entry.record.name = std::move(stream.name);
            entry.record.crc = stream.crc;
            entry.record.compressedSize = stream.emitted;
            entry.record.uncompressedSize = stream.uncompressed;
            entry.key = stream.key;
            entry.part = stream.part;
            entry.data = std::move(stream.held);
            if (direct == nullptr) {
                Store(std::move(entry.record), entry.key, entry.part, entry.data.data(), entry.data.size());
            } else {
                held.push_back(std::move(entry));
            }
        }
    }
    const bool wasDirect = stream.direct;
    if (wasDirect) direct = nullptr;
    Release(std::move(stream.compressor));

    // Remove the stream from the open ones (this destroys it).
    const std::size_t slot = stream.openSlot;
    if (slot + 1 != open.size()) {
        open[slot] = std::move(open.back());
        open[slot]->openSlot = slot;
    }
    open.pop_back();

    if (wasDirect) StoreHeld();
}

template <typename Producer>
void OpcContainer::Impl::StoreText(std::string name, unsigned key, Producer produce) {
    OpcStream* stream = OpenStream(std::move(name), key, kNone);
    PartTextWriter writer([this, stream](std::string_view text) { Write(*stream, text.data(), text.size()); });
    produce(writer);
    Finish(*stream);
}

// The relationship parts of the parts, then the package's, then the content types: stored in
// this order they lie in descending key order behind the parts.
void OpcContainer::Impl::WriteContainerParts() {
    for (const RelationshipList& list : relationshipLists) {
        const std::string& source = parts[list.source].name();
        StoreText(RelationshipsPart::NameFor(source), kKeyMainAndRelationships,
                  [&](PartTextWriter& out) { RelationshipsPart::Write(out, source, list.items); });
    }
    StoreText(kPackageRelationshipsName, kKeyPackageRelationships,
              [&](PartTextWriter& out) { RelationshipsPart::Write(out, {}, packageRelationships); });

    // Relationship parts always have their content type.
    if (defaults.find("rels") == defaults.end()) defaults.emplace("rels", kRelationshipsContentType);
    std::vector<const OpcPart*> overrides;
    for (const OpcPart& part : parts) {
        if (!part.contentType().empty()) overrides.push_back(&part);
    }
    std::sort(overrides.begin(), overrides.end(),
              [](const OpcPart* a, const OpcPart* b) { return a->name() < b->name(); });
    StoreText(ContentTypesPart::kName, kKeyContentTypes,
              [&](PartTextWriter& out) { ContentTypesPart::Write(out, defaults, overrides); });
}

void OpcContainer::Impl::MarkMainPart() {
    for (const Relationship& relationship : packageRelationships) {
        if (EndsWith(relationship.type, "/officeDocument")) {
            const std::size_t entry = states[relationship.target->index_].entry;
            if (entry != kNone) entries[entry].key = kKeyMainAndRelationships;
            return;
        }
    }
}

// Orders the entries by key in place, then writes the central directory and the end records.
void OpcContainer::Impl::WriteDirectory() {
    std::vector<ArchiveSpace::Block> blocks;
    blocks.reserve(entries.size());
    for (const StoredEntry& entry : entries) blocks.push_back({entry.key, entry.record.BlockSize()});
    space.SortBlocks(0, blocks);

    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return entries[a].key < entries[b].key; });

    std::uint64_t offset = 0;
    std::string directory;
    std::uint64_t directorySize = 0;
    const std::uint64_t directoryOffset = tail;
    for (const std::size_t index : order) {
        zip::EntryRecord& record = entries[index].record;
        record.offset = offset;
        offset += record.BlockSize();
        zip::AppendCentralHeader(directory, record, stamp);
        if (directory.size() >= kChunkSize) {
            space.WriteAt(tail, directory.data(), directory.size());
            tail += directory.size();
            directorySize += directory.size();
            directory.clear();
        }
    }
    directorySize += directory.size();
    zip::AppendEndRecords(directory, entries.size(), directoryOffset, directorySize);
    space.WriteAt(tail, directory.data(), directory.size());
    tail += directory.size();
}

bool OpcContainer::Impl::Close() {
    if (closed) return false;
    // Complete the streams still open, the one that owns the tail first.
    if (direct != nullptr) Finish(*direct);
    while (!open.empty()) Finish(*open.front());
    closed = true;

    if (space.ok()) WriteContainerParts();
    if (space.ok()) {
        MarkMainPart();
        WriteDirectory();
    }
    IoTarget& target = space.target();
    bool complete = space.ok();
    if (complete && target.Trim(tail) != 0) complete = false;
    if (complete && target.Flush() != 0) complete = false;
    if (target.Close() != 0) complete = false;
    if (!complete) space.Fail();

    // Nothing is written any more: release what the container held.
    pool.clear();
    held.clear();
    return complete;
}

// ---- OpcContainer ----

OpcContainer::OpcContainer(IoTarget& target) : impl_(std::make_unique<Impl>(target)) {}

// A new package replaces whatever the target held, so its current length is not needed.
std::unique_ptr<OpcContainer> OpcContainer::Open(IoTarget& target, std::uint64_t /*currentLength*/) {
    if (target.Seek(0) != 0) return nullptr;
    std::unique_ptr<OpcContainer> container(new OpcContainer(target));
    platform::ToDosDateTime(platform::TimeOfWriting(), &container->impl_->stamp.date, &container->impl_->stamp.time);
    return container;
}

OpcContainer::~OpcContainer() {
    try {
        impl_->Close();
    } catch (...) {
        // The archive stays as far as it got.
    }
}

void OpcContainer::RegisterDefaultContentType(std::string_view extension, std::string_view contentType) {
    if (impl_->closed) return;
    const auto found = impl_->defaults.find(extension);
    if (found != impl_->defaults.end()) {
        found->second = contentType;
    } else {
        impl_->defaults.emplace(std::string(extension), std::string(contentType));
    }
}

OpcPart* OpcContainer::FindOrCreatePart(std::string_view name) {
    Impl& impl = *impl_;
    if (impl.closed) return nullptr;
    const auto found = impl.byName.find(name);
    if (found != impl.byName.end()) return found->second;
    // The container names its own parts; names must fit a ZIP header, and so must the name of
    // the part's relationship part ("_rels/" and ".rels" added).
    constexpr std::size_t kRelationshipNameExtra = 11;
    if (name.empty() || name.front() == '/' || name.size() > zip::kMaxNameLength - kRelationshipNameExtra ||
        name == ContentTypesPart::kName || EndsWith(name, ".rels")) {
        return nullptr;
    }
    OpcPart& part = impl.parts.emplace_back();
    part.name_ = name;
    part.index_ = impl.parts.size() - 1;
    impl.states.emplace_back();
    impl.byName.emplace(part.name_, &part);
    return &part;
}

void OpcContainer::SetContentType(OpcPart* part, std::string_view contentType) {
    if (impl_->closed || part == nullptr) return;
    part->contentType_ = contentType;
}

OpcStream* OpcContainer::CreateStream(OpcPart* part) {
    Impl& impl = *impl_;
    if (impl.closed || !impl.space.ok() || part == nullptr) return nullptr;
    Impl::PartState& state = impl.states[part->index_];
    if (state.streamed) return nullptr;  // one entry per part
    state.streamed = true;
    return impl.OpenStream(part->name_, EndsWith(part->name_, ".xml") ? kKeyXml : kKeyMedia, part->index_);
}

std::size_t OpcContainer::Write(OpcStream* stream, const void* data, std::size_t count) {
    if (impl_->closed || stream == nullptr) return 0;
    return impl_->Write(*stream, data, count);
}

void OpcContainer::CloseStream(OpcStream* stream) {
    if (impl_->closed || stream == nullptr) return;
    impl_->Finish(*stream);
}

void OpcContainer::AddRelationship(OpcPart* source, std::string_view id, OpcPart* target, std::string_view type) {
    Impl& impl = *impl_;
    if (impl.closed || target == nullptr) return;
    Relationship relationship{std::string(id), std::string(type), target};
    if (source == nullptr) {
        impl.packageRelationships.push_back(std::move(relationship));
        return;
    }
    Impl::PartState& state = impl.states[source->index_];
    if (state.relationships == kNone) {
        state.relationships = impl.relationshipLists.size();
        impl.relationshipLists.push_back({source->index_, {}});
    }
    impl.relationshipLists[state.relationships].items.push_back(std::move(relationship));
}

bool OpcContainer::Close() {
    return impl_->Close();
}

bool OpcContainer::ok() const {
    return impl_->space.ok();
}

}  // namespace pptx::package
