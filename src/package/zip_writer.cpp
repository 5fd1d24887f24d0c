// The streaming ZIP writer.
//
// Writing. Entries are appended at the tail of the archive. One open stream at a time owns the
// tail ("direct"): it takes ownership on its first write when no other stream owns it, and its
// compressed bytes go straight into the target, one output chunk at a time; its local header is
// written before its first chunk and completed with CRC and sizes when it ends (an entry whose
// whole output fits into one chunk gets its final header at once). When the sizes need ZIP64
// fields, the entry's data moves up to make room for them in its local header. A stream that
// writes while another one owns the tail keeps its compressed bytes in memory; it takes the
// tail when it writes again after the owner ended, or, when it ends first, its finished entry
// is held and stored as soon as the owner ends.
//
// Closing. The entries are rearranged in place by ordering key (ArchiveSpace::SortBlocks),
// entries of equal key keeping the order in which they were stored. Then the central directory
// and the end records follow, and the target is trimmed, flushed and closed.
#include "package/zip_writer.h"

#include <algorithm>
#include <new>
#include <utility>

#include <zlib.h>

namespace pptx::package {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kChunkSize = 64 * 1024;
// Idle compressors kept for reuse (deflateReset is much cheaper than a new deflate state).
constexpr std::size_t kPoolLimit = 4;

}  // namespace

// Raw deflate, 15-bit window, memory level 8, default level and strategy, with its output chunk.
struct ZipWriter::Compressor {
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
struct ZipWriter::StoredEntry {
    zip::EntryRecord record;
    unsigned key;
    EntryId id;
};

// A finished entry whose bytes wait in memory for the tail.
struct ZipWriter::HeldEntry {
    zip::EntryRecord record;
    unsigned key;
    EntryId id;
    std::vector<std::uint8_t> data;
};

class ZipEntryStream {
public:
    std::string name;
    unsigned key = 0;
    ZipWriter::EntryId id = 0;
    std::size_t openSlot = 0;
    bool stored = false;
    std::unique_ptr<ZipWriter::Compressor> compressor;  // none for a stored entry
    std::uint32_t crc = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t emitted = 0;  // bytes of entry data that left the stream (the output chunk)
    bool direct = false;
    std::size_t entry = kNone;       // index into entries_ once its local header is in the archive
    std::vector<std::uint8_t> held;  // compressed bytes of a stream that does not own the tail

    // With workers (begun while they run):
    bool async = false;
    bool ended = false;                            // the caller ended it; it stays until its entry is in the archive
    bool slotted = false;                          // has its place in the order of storing
    std::unique_ptr<DeflateJob> job;               // deflated entries
    std::vector<std::uint8_t> staging;             // input not yet handed over
    std::deque<std::vector<std::uint8_t>> pieces;  // entry data waiting for the tail
};

ZipWriter::ZipWriter(IoTarget& target, zip::DosStamp stamp) : space_(target), stamp_(stamp) {}

ZipWriter::~ZipWriter() {
    StopWorkers();
}

template <typename Body>
void ZipWriter::Guarded(Body body) noexcept {
    try {
        body();
    } catch (const std::bad_alloc&) {
        space_.Fail(PackageStatus::kOutOfMemory);
    } catch (...) {
        // Nothing else is thrown inside the writer; should it happen, the archive is lost.
        space_.Fail(PackageStatus::kOutOfMemory);
    }
}

std::unique_ptr<ZipWriter::Compressor> ZipWriter::Acquire() {
    // The pool's room is taken with the first compressor, so that returning one never
    // allocates: a stream that ends always leaves the open list, even when memory runs out.
    if (pool_.capacity() < kPoolLimit) pool_.reserve(kPoolLimit);
    std::unique_ptr<Compressor> compressor;
    if (pool_.empty()) {
        compressor = std::make_unique<Compressor>();
    } else {
        compressor = std::move(pool_.back());
        pool_.pop_back();
        deflateReset(&compressor->z);
    }
    compressor->ResetOutput();
    return compressor;
}

void ZipWriter::Release(std::unique_ptr<Compressor> compressor) noexcept {
    if (compressor && pool_.size() < std::min(kPoolLimit, pool_.capacity())) pool_.push_back(std::move(compressor));
}

ZipEntryStream* ZipWriter::Begin(std::string name, unsigned key, Method method) noexcept {
    if (closed_ || !ok()) return nullptr;
    if (name.size() > zip::kMaxNameLength || key >= kKeyCount) {
        space_.Fail(PackageStatus::kRefused);
        return nullptr;
    }
    ZipEntryStream* result = nullptr;
    Guarded([&] {
        auto stream = std::make_unique<ZipEntryStream>();
        stream->name = std::move(name);
        stream->key = key;
        stream->id = nextId_;
        stream->stored = method == Method::kStore;
        if (!stream->stored) stream->compressor = Acquire();
        if (workers_ != nullptr) {
            stream->async = true;
            if (!stream->stored) stream->job = std::make_unique<DeflateJob>(&stream->compressor->z);
        }
        stream->crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
        stream->openSlot = open_.size();
        open_.push_back(std::move(stream));
        ++nextId_;
        result = open_.back().get();
    });
    return result;
}

ZipWriter::EntryId ZipWriter::IdOf(const ZipEntryStream* stream) noexcept {
    return stream != nullptr ? stream->id : kNone;
}

std::size_t ZipWriter::Write(ZipEntryStream* stream, const void* data, std::size_t count) noexcept {
    if (closed_ || stream == nullptr || !ok() || count == 0) return 0;
    if (stream->async) {
        Guarded([&] { AsyncWrite(*stream, data, count); });
    } else {
        Guarded([&] { Compress(*stream, data, count); });
    }
    return ok() ? count : 0;
}

void ZipWriter::Compress(ZipEntryStream& stream, const void* data, std::size_t count) {
    if (!stream.direct && direct_ == nullptr) TakeTail(stream);

    const auto* in = static_cast<const Bytef*>(data);
    stream.crc = static_cast<std::uint32_t>(crc32_z(stream.crc, in, count));
    stream.uncompressed += count;
    if (stream.stored) {
        Hand(stream, in, count);
        return;
    }
    z_stream& z = stream.compressor->z;
    std::size_t remaining = count;
    while (remaining > 0 && ok()) {
        const std::size_t piece = std::min<std::size_t>(remaining, 1u << 30);
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(piece);
        while (z.avail_in > 0 && ok()) {
            if (z.avail_out == 0) Emit(stream);
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) space_.Fail(PackageStatus::kCompressionFailed);
        }
        in += piece;
        remaining -= piece;
    }
}

void ZipWriter::Emit(ZipEntryStream& stream) {
    Compressor& compressor = *stream.compressor;
    const std::size_t n = compressor.OutputSize();
    if (n != 0) Hand(stream, compressor.chunk.get(), n);
    compressor.ResetOutput();
}

void ZipWriter::Hand(ZipEntryStream& stream, const std::uint8_t* bytes, std::size_t n) {
    if (stream.direct) {
        if (stream.entry == kNone) StartEntry(stream);
        space_.WriteAt(tail_, bytes, n);
        tail_ += n;
    } else {
        stream.held.insert(stream.held.end(), bytes, bytes + n);
    }
    stream.emitted += n;
}

void ZipWriter::TakeTail(ZipEntryStream& stream) {
    stream.direct = true;
    direct_ = &stream;
    if (!stream.held.empty()) {
        std::vector<std::uint8_t> bytes = std::move(stream.held);
        stream.held = {};
        stream.emitted -= bytes.size();
        Hand(stream, bytes.data(), bytes.size());
    }
}

// The local header of a direct stream, before its first bytes; CRC and sizes follow at the end.
void ZipWriter::StartEntry(ZipEntryStream& stream) {
    StoredEntry entry{};
    entry.record.name = stream.name;
    entry.record.offset = tail_;
    entry.record.stored = stream.stored;
    entry.key = stream.key;
    entry.id = stream.id;
    std::string header;
    zip::AppendLocalHeader(header, entry.record, stamp_);
    space_.WriteAt(tail_, header.data(), header.size());
    tail_ += header.size();
    entries_.push_back(std::move(entry));
    stream.entry = entries_.size() - 1;
}

// Completes the local header of a direct stream whose bytes are in the archive.
void ZipWriter::CompleteEntry(ZipEntryStream& stream) {
    zip::EntryRecord& record = entries_[stream.entry].record;
    record.crc = stream.crc;
    record.compressedSize = stream.emitted;
    record.uncompressedSize = stream.uncompressed;
    if (zip::SizesNeedZip64(record.compressedSize, record.uncompressedSize)) {
        // The sizes need the ZIP64 extra field: the data moves up to make room for it.
        const std::uint64_t dataStart = record.offset + record.LocalHeaderSize();
        space_.MoveUp(dataStart, tail_, zip::kLocalZip64ExtraSize);
        tail_ += zip::kLocalZip64ExtraSize;
        record.localZip64 = true;
        std::string header;
        zip::AppendLocalHeader(header, record, stamp_);
        space_.WriteAt(record.offset, header.data(), header.size());
        return;
    }
    std::string fields;
    zip::AppendU32(fields, record.crc);
    zip::AppendU32(fields, record.compressedSize);
    zip::AppendU32(fields, record.uncompressedSize);
    space_.WriteAt(record.offset + zip::kLocalCrcOffset, fields.data(), fields.size());
}

// A finished entry: final header and data at the tail.
void ZipWriter::Store(zip::EntryRecord record, unsigned key, EntryId id, const std::uint8_t* data, std::size_t n) {
    record.offset = tail_;
    record.localZip64 = zip::SizesNeedZip64(record.compressedSize, record.uncompressedSize);
    std::string header;
    zip::AppendLocalHeader(header, record, stamp_);
    space_.WriteAt(tail_, header.data(), header.size());
    tail_ += header.size();
    space_.WriteAt(tail_, data, n);
    tail_ += n;
    entries_.push_back(StoredEntry{std::move(record), key, id});
}

void ZipWriter::StoreHeld() {
    for (HeldEntry& entry : held_) {
        if (!ok()) break;
        Store(std::move(entry.record), entry.key, entry.id, entry.data.data(), entry.data.size());
    }
    held_.clear();
}

// Flushes the compressor and places the finished entry: completed in place (direct), stored at
// the tail (nobody owns it), or held until the owner of the tail ends.
void ZipWriter::FinishEntry(ZipEntryStream& stream) {
    if (stream.stored) {
        FinishStoredEntry(stream);
        return;
    }
    z_stream& z = stream.compressor->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    for (;;) {
        if (z.avail_out == 0) Emit(stream);
        if (!ok()) return;
        const int result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_out == 0)) {
            space_.Fail(PackageStatus::kCompressionFailed);
            return;
        }
    }
    Compressor& compressor = *stream.compressor;
    if (stream.direct && stream.entry == kNone) {
        // Everything is still in the output chunk: the header can be final at once.
        zip::EntryRecord record;
        record.name = std::move(stream.name);
        record.crc = stream.crc;
        record.compressedSize = compressor.OutputSize();
        record.uncompressedSize = stream.uncompressed;
        Store(std::move(record), stream.key, stream.id, compressor.chunk.get(), compressor.OutputSize());
    } else if (stream.direct) {
        Emit(stream);
        CompleteEntry(stream);
    } else {
        Emit(stream);
        PlaceHeldBytes(stream);
    }
}

// The data of a stored entry went to the archive (direct) or to its held bytes as it came.
void ZipWriter::FinishStoredEntry(ZipEntryStream& stream) {
    if (stream.direct && stream.entry == kNone) {
        // Owned the tail but wrote nothing.
        zip::EntryRecord record;
        record.name = std::move(stream.name);
        record.crc = stream.crc;
        record.stored = true;
        Store(std::move(record), stream.key, stream.id, nullptr, 0);
    } else if (stream.direct) {
        CompleteEntry(stream);
    } else {
        PlaceHeldBytes(stream);
    }
}

// The finished entry of a stream that does not own the tail: stored at once when nobody owns
// it, else held until the owner ends.
void ZipWriter::PlaceHeldBytes(ZipEntryStream& stream) {
    HeldEntry entry{};
    entry.record.name = std::move(stream.name);
    entry.record.crc = stream.crc;
    entry.record.compressedSize = stream.emitted;
    entry.record.uncompressedSize = stream.uncompressed;
    entry.record.stored = stream.stored;
    entry.key = stream.key;
    entry.id = stream.id;
    entry.data = std::move(stream.held);
    if (direct_ == nullptr) {
        Store(std::move(entry.record), entry.key, entry.id, entry.data.data(), entry.data.size());
    } else {
        held_.push_back(std::move(entry));
    }
}

// Removes the stream from the open ones (this destroys it); never allocates.
void ZipWriter::Forget(ZipEntryStream& stream) noexcept {
    if (stream.direct) direct_ = nullptr;
    Release(std::move(stream.compressor));
    const std::size_t slot = stream.openSlot;
    if (slot + 1 != open_.size()) {
        open_[slot] = std::move(open_.back());
        open_[slot]->openSlot = slot;
    }
    open_.pop_back();
}

void ZipWriter::End(ZipEntryStream* stream) noexcept {
    if (closed_ || stream == nullptr) return;
    if (stream->async) {
        if (!stream->ended) AsyncEnd(*stream);
        return;
    }
    if (ok()) Guarded([&] { FinishEntry(*stream); });
    const bool wasDirect = stream->direct;
    Forget(*stream);
    if (wasDirect && ok()) Guarded([&] { StoreHeld(); });
}

void ZipWriter::EndAll() noexcept {
    if (direct_ != nullptr) End(direct_);
    if (owner_ != nullptr) End(owner_);
    for (;;) {
        // Streams of the workers stay in open_ after they ended, until their entry is stored.
        const auto next = std::find_if(open_.begin(), open_.end(), [](const auto& s) { return !s->ended; });
        if (next == open_.end()) break;
        End(next->get());
    }
}

unsigned ZipWriter::StartWorkers(unsigned count) noexcept {
    if (closed_ || !ok() || count == 0 || workers_ != nullptr || !open_.empty()) return 0;
    try {
        workers_ = std::make_unique<CompressionPool>();
    } catch (...) {
        return 0;  // the caller's thread compresses, as without workers
    }
    const unsigned started = workers_->Start(count);
    if (started == 0) workers_.reset();
    return started;
}

void ZipWriter::StopWorkers() noexcept {
    if (workers_ == nullptr) return;
    EndAll();
    if (ok()) Guarded([&] { Drain(true); });
    // After a failure, entries still waiting are dropped; no worker touches them any more.
    while (!open_.empty()) DropAsync(*open_.front());
    slots_.clear();
    heldStreams_.clear();
    owner_ = nullptr;
    workers_->Stop();
    workers_.reset();
}

// Places the stream in the order of storing: its entry is written when those before it are.
void ZipWriter::TakeSlot(ZipEntryStream& stream) {
    slots_.push_back(&stream);
    stream.slotted = true;
}

void ZipWriter::AsyncWrite(ZipEntryStream& stream, const void* data, std::size_t count) {
    // The same order of storing as on the caller's thread: a stream takes the tail with its
    // first write when no other stream owns it.
    if (owner_ == nullptr && !stream.slotted) {
        TakeSlot(stream);
        owner_ = &stream;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    stream.uncompressed += count;
    if (stream.stored) {
        stream.crc = static_cast<std::uint32_t>(crc32_z(stream.crc, in, count));
        if (!slots_.empty() && slots_.front() == &stream && stream.pieces.empty()) {
            WriteAtTail(stream, in, count);
        } else {
            stream.pieces.emplace_back(in, in + count);
        }
    } else {
        while (count > 0) {
            if (stream.staging.capacity() < CompressionPool::kBatchSize) stream.staging = workers_->TakeBuffer();
            const std::size_t take = std::min(count, CompressionPool::kBatchSize - stream.staging.size());
            stream.staging.insert(stream.staging.end(), in, in + take);
            in += take;
            count -= take;
            if (stream.staging.size() == CompressionPool::kBatchSize) {
                workers_->Submit(*stream.job, std::move(stream.staging), false);
                stream.staging = {};
            }
        }
    }
    Drain(false);
}

void ZipWriter::AsyncEnd(ZipEntryStream& stream) noexcept {
    if (ok() && !stream.stored) {
        Guarded([&] { workers_->Submit(*stream.job, std::move(stream.staging), true); });
    }
    stream.ended = true;
    if (!ok()) {
        DropAsync(stream);
        return;
    }
    if (owner_ == &stream) {
        owner_ = nullptr;
        Guarded([&] {
            for (ZipEntryStream* held : heldStreams_) TakeSlot(*held);
            heldStreams_.clear();
        });
    } else if (owner_ == nullptr) {
        Guarded([&] { TakeSlot(stream); });
    } else {
        Guarded([&] { heldStreams_.push_back(&stream); });
    }
    // Each entry in flight holds a compressor (about 320 KiB): the caller's thread waits while
    // more than a few per worker are ended and not yet in the archive.
    const std::size_t limit = 2 * static_cast<std::size_t>(workers_->workers()) + 2;
    if (ok()) Guarded([&] { Drain(true, limit); });
}

// Stops the workers' use of the stream and destroys it.
void ZipWriter::DropAsync(ZipEntryStream& stream) noexcept {
    if (stream.job != nullptr) workers_->Cancel(*stream.job);
    if (owner_ == &stream) owner_ = nullptr;
    slots_.erase(std::remove(slots_.begin(), slots_.end(), &stream), slots_.end());
    heldStreams_.erase(std::remove(heldStreams_.begin(), heldStreams_.end(), &stream), heldStreams_.end());
    Forget(stream);
}

void ZipWriter::WriteAtTail(ZipEntryStream& stream, const std::uint8_t* bytes, std::size_t n) {
    if (stream.entry == kNone) StartEntry(stream);
    space_.WriteAt(tail_, bytes, n);
    tail_ += n;
    stream.emitted += n;
}

// Writes what the workers finished, in the order of storing; with wait, until at most
// maxWaiting entries wait for their turn (0: every ended entry is in the archive).
void ZipWriter::Drain(bool wait, std::size_t maxWaiting) {
    while (!slots_.empty() && ok()) {
        ZipEntryStream& stream = *slots_.front();
        bool finished = stream.ended;
        if (!stream.stored) {
            PackageStatus failure = PackageStatus::kOk;
            finished = workers_->Collect(*stream.job, stream.pieces, failure);
            if (failure != PackageStatus::kOk) {
                space_.Fail(failure);
                return;
            }
        }
        while (!stream.pieces.empty() && ok()) {
            WriteAtTail(stream, stream.pieces.front().data(), stream.pieces.front().size());
            stream.pieces.pop_front();
        }
        if (!ok()) return;
        if (finished && stream.ended) {
            if (!stream.stored) stream.crc = stream.job->crc;  // final: the job finished
            if (stream.entry == kNone) {
                zip::EntryRecord record;
                record.name = stream.name;
                record.crc = stream.crc;
                record.stored = stream.stored;
                Store(std::move(record), stream.key, stream.id, nullptr, 0);
            } else {
                CompleteEntry(stream);
            }
            slots_.pop_front();
            Forget(stream);
            continue;
        }
        if (!wait || !stream.ended || slots_.size() <= maxWaiting) return;
        workers_->WaitForProgress(*stream.job);
    }
}

void ZipWriter::SetKey(EntryId id, unsigned key) noexcept {
    if (key >= kKeyCount) return;
    for (StoredEntry& entry : entries_) {
        if (entry.id == id) {
            entry.key = key;
            return;
        }
    }
}

// Orders the entries by key in place, then writes the central directory and the end records.
void ZipWriter::WriteDirectory() {
    std::vector<ArchiveSpace::Block> blocks;
    blocks.reserve(entries_.size());
    for (const StoredEntry& entry : entries_) blocks.push_back({entry.key, entry.record.BlockSize()});
    space_.SortBlocks(0, blocks);

    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return entries_[a].key < entries_[b].key; });

    std::uint64_t offset = 0;
    std::string directory;
    std::uint64_t directorySize = 0;
    const std::uint64_t directoryOffset = tail_;
    for (const std::size_t index : order) {
        zip::EntryRecord& record = entries_[index].record;
        record.offset = offset;
        offset += record.BlockSize();
        zip::AppendCentralHeader(directory, record, stamp_);
        if (directory.size() >= kChunkSize) {
            space_.WriteAt(tail_, directory.data(), directory.size());
            tail_ += directory.size();
            directorySize += directory.size();
            directory.clear();
        }
    }
    directorySize += directory.size();
    zip::AppendEndRecords(directory, entries_.size(), directoryOffset, directorySize);
    space_.WriteAt(tail_, directory.data(), directory.size());
    tail_ += directory.size();
}

bool ZipWriter::Close() noexcept {
    if (closed_) return false;
    EndAll();
    StopWorkers();
    closed_ = true;
    if (ok()) Guarded([&] { WriteDirectory(); });

    IoTarget& target = space_.target();
    bool complete = ok();
    if (complete && target.Trim(tail_) != 0) complete = false;
    if (complete && target.Flush() != 0) complete = false;
    if (target.Close() != 0) complete = false;
    if (!complete) space_.Fail(PackageStatus::kTargetFailed);

    // Nothing is written any more: release what the writer held.
    pool_.clear();
    held_.clear();
    return complete;
}

}  // namespace pptx::package
