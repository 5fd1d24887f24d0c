// The streaming ZIP writer.
//
// Writing. Every entry is a job of the compression pool (compression_pool.h): a deflated
// entry's input goes to the pool in batches, and the pool deflates them on its workers or, with
// none, on the caller's thread as they are handed over; a stored entry's bytes stay on the
// caller's thread. Entries are appended at the tail of the archive in their order of storing:
// an open stream takes the tail with its first write when no other stream owns it, and a stream
// that ends while another one owns the tail takes its place in that order when the owner ends.
// The entry at the front of the order is written at the tail as its compressed bytes come in;
// those behind it wait in memory. Its local header is written before its first bytes and
// completed with CRC and sizes when it ends; an entry with no data gets its final header at
// once. When the sizes need ZIP64 fields, the entry's data moves up to make room for them in its
// local header.
//
// Closing. The entries are rearranged in place by ordering key (ArchiveSpace::SortBlocks),
// entries of equal key keeping the order in which they were stored. Then the central directory
// and the end records follow, and the target is trimmed, flushed and closed.
#include "package/zip_writer.h"

#include <algorithm>
#include <new>
#include <utility>

#include <libdeflate.h>
#include <zlib.h>

namespace pptx::package {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kChunkSize = 64 * 1024;
// Idle compressors kept for reuse (deflateReset is much cheaper than a new deflate state).
constexpr std::size_t kPoolLimit = 4;

}  // namespace

// Raw deflate, 15-bit window, memory level 8, default level and strategy: the stream of an entry
// too large to be deflated whole.
struct ZipWriter::Compressor {
    Compressor() {
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Compressor() { deflateEnd(&z); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    z_stream z{};
};

// An entry in the archive, in the order of storing.
struct ZipWriter::StoredEntry {
    zip::EntryRecord record;
    unsigned key;
    EntryId id;
};

class ZipEntryStream {
public:
    std::string name;
    unsigned key = 0;
    ZipWriter::EntryId id = 0;
    std::size_t openSlot = 0;
    bool stored = false;
    std::unique_ptr<ZipWriter::Compressor> compressor;  // a streamed entry's
    std::uint32_t crc = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t emitted = 0;                     // bytes of entry data written at the tail
    std::size_t entry = kNone;                     // index into entries_ once its local header is in the archive
    bool ended = false;                            // the caller ended it; it stays until its entry is in the archive
    bool slotted = false;                          // has its place in the order of storing
    std::unique_ptr<DeflateJob> job;               // deflated entries
    std::vector<std::uint8_t> staging;             // input not yet handed over
    std::deque<std::vector<std::uint8_t>> pieces;  // entry data waiting for the tail
};

ZipWriter::ZipWriter(IoTarget& target, zip::DosStamp stamp)
    : space_(target), stamp_(stamp), pool_(std::make_unique<CompressionPool>()) {}

ZipWriter::~ZipWriter() {
    StopWorkers();
}

std::unique_ptr<ZipWriter::Compressor> ZipWriter::Acquire() {
    // The pool's room is taken with the first compressor, so that returning one never
    // allocates: a stream that ends always leaves the open list, even when memory runs out.
    if (idle_.capacity() < kPoolLimit) idle_.reserve(kPoolLimit);
    if (idle_.empty()) return std::make_unique<Compressor>();
    std::unique_ptr<Compressor> compressor = std::move(idle_.back());
    idle_.pop_back();
    deflateReset(&compressor->z);
    return compressor;
}

void ZipWriter::Release(std::unique_ptr<Compressor> compressor) noexcept {
    if (compressor && idle_.size() < std::min(kPoolLimit, idle_.capacity())) idle_.push_back(std::move(compressor));
}

ZipEntryStream* ZipWriter::Begin(std::string name, unsigned key, Method method) noexcept {
    if (closed_ || !ok()) return nullptr;
    if (name.size() > zip::kMaxNameLength || key >= kKeyCount) {
        space_.Fail(PackageStatus::kRefused);
        return nullptr;
    }
    ZipEntryStream* result = nullptr;
    Guarded(space_, [&] {
        auto stream = std::make_unique<ZipEntryStream>();
        stream->name = std::move(name);
        stream->key = key;
        stream->id = nextId_;
        stream->stored = method == Method::kStore;
        if (!stream->stored) stream->job = std::make_unique<DeflateJob>();  // whole until it outgrows the limit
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
    if (closed_ || stream == nullptr || stream->ended || !ok() || count == 0) return 0;
    Guarded(space_, [&] { Add(*stream, data, count); });
    return ok() ? count : 0;
}

void ZipWriter::Add(ZipEntryStream& stream, const void* data, std::size_t count) {
    // A stream takes the tail with its first write when no other stream owns it.
    if (owner_ == nullptr && !stream.slotted) {
        TakeSlot(stream);
        owner_ = &stream;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    stream.uncompressed += count;
    if (stream.stored) {
        stream.crc = libdeflate_crc32(stream.crc, in, count);
        if (!slots_.empty() && slots_.front() == &stream && stream.pieces.empty()) {
            WriteAtTail(stream, in, count);
        } else {
            stream.pieces.emplace_back(in, in + count);
        }
    } else if (stream.job->z == nullptr && stream.staging.size() + count <= CompressionPool::kWholeLimit) {
        // Deflated whole at its end: the input gathers in staging.
        if (stream.staging.capacity() < CompressionPool::kBatchSize) stream.staging = pool_->TakeBuffer();
        const std::size_t needed = stream.staging.size() + count;
        if (needed > stream.staging.capacity()) {
            stream.staging.reserve(
                std::min(std::max(needed, 2 * stream.staging.capacity()), CompressionPool::kWholeLimit));
        }
        stream.staging.insert(stream.staging.end(), in, in + count);
    } else {
        if (stream.job->z == nullptr) {
            // Larger than a whole entry may be: one zlib stream, fed batch after batch.
            stream.compressor = Acquire();
            stream.job->z = &stream.compressor->z;
            if (!stream.staging.empty()) {
                pool_->Submit(*stream.job, std::move(stream.staging), false);
                stream.staging = {};
            }
        }
        while (count > 0) {
            if (stream.staging.capacity() < CompressionPool::kBatchSize) stream.staging = pool_->TakeBuffer();
            const std::size_t take = std::min(count, CompressionPool::kBatchSize - stream.staging.size());
            stream.staging.insert(stream.staging.end(), in, in + take);
            in += take;
            count -= take;
            if (stream.staging.size() == CompressionPool::kBatchSize) {
                pool_->Submit(*stream.job, std::move(stream.staging), false);
                stream.staging = {};
            }
        }
    }
    Drain(false);
}

// Places the stream in the order of storing: its entry is written when those before it are.
void ZipWriter::TakeSlot(ZipEntryStream& stream) {
    slots_.push_back(&stream);
    stream.slotted = true;
}

// The local header of the entry at the front of the order, before its first bytes; CRC and
// sizes follow at the end.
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

void ZipWriter::WriteAtTail(ZipEntryStream& stream, const std::uint8_t* bytes, std::size_t n) {
    if (stream.entry == kNone) StartEntry(stream);
    space_.WriteAt(tail_, bytes, n);
    tail_ += n;
    stream.emitted += n;
}

// Completes the local header of an entry whose bytes are in the archive.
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

// An entry without data: its final header at the tail.
void ZipWriter::StoreEmpty(ZipEntryStream& stream) {
    zip::EntryRecord record;
    record.name = stream.name;
    record.crc = stream.crc;
    record.stored = stream.stored;
    record.offset = tail_;
    std::string header;
    zip::AppendLocalHeader(header, record, stamp_);
    space_.WriteAt(tail_, header.data(), header.size());
    tail_ += header.size();
    entries_.push_back(StoredEntry{std::move(record), stream.key, stream.id});
}

// Removes the stream from the open ones (this destroys it); never allocates.
void ZipWriter::Forget(ZipEntryStream& stream) noexcept {
    Release(std::move(stream.compressor));
    const std::size_t slot = stream.openSlot;
    if (slot + 1 != open_.size()) {
        open_[slot] = std::move(open_.back());
        open_[slot]->openSlot = slot;
    }
    open_.pop_back();
}

void ZipWriter::End(ZipEntryStream* stream) noexcept {
    if (closed_ || stream == nullptr || stream->ended) return;
    if (ok() && !stream->stored) {
        Guarded(space_, [&] { pool_->Submit(*stream->job, std::move(stream->staging), true); });
    }
    stream->ended = true;
    if (!ok()) {
        Drop(*stream);
        return;
    }
    if (owner_ == stream) {
        owner_ = nullptr;
        Guarded(space_, [&] {
            for (ZipEntryStream* held : heldStreams_) TakeSlot(*held);
            heldStreams_.clear();
        });
    } else if (owner_ == nullptr) {
        Guarded(space_, [&] { TakeSlot(*stream); });
    } else {
        Guarded(space_, [&] { heldStreams_.push_back(stream); });
    }
    // Each entry in flight holds its input (up to CompressionPool::kWholeLimit) or a compressor
    // (about 320 KiB): the caller's thread waits while more than a few per worker are ended and
    // not yet in the archive.
    const std::size_t limit = 2 * static_cast<std::size_t>(pool_->workers()) + 2;
    if (ok()) Guarded(space_, [&] { Drain(true, limit); });
}

void ZipWriter::EndAll() noexcept {
    if (owner_ != nullptr) End(owner_);
    for (;;) {
        // Streams stay in open_ after they ended, until their entry is stored.
        const auto next = std::find_if(open_.begin(), open_.end(), [](const auto& s) { return !s->ended; });
        if (next == open_.end()) break;
        End(next->get());
    }
}

unsigned ZipWriter::StartWorkers(unsigned count) noexcept {
    if (closed_ || !ok() || count == 0 || pool_->workers() != 0 || !open_.empty()) return 0;
    return pool_->Start(count);
}

void ZipWriter::StopWorkers() noexcept {
    EndAll();
    if (ok()) Guarded(space_, [&] { Drain(true); });
    // After a failure, entries still waiting are dropped; no worker touches them any more.
    while (!open_.empty()) Drop(*open_.front());
    slots_.clear();
    heldStreams_.clear();
    owner_ = nullptr;
    pool_->Stop();
}

// Stops the pool's use of the stream and destroys it.
void ZipWriter::Drop(ZipEntryStream& stream) noexcept {
    if (stream.job != nullptr) pool_->Cancel(*stream.job);
    if (owner_ == &stream) owner_ = nullptr;
    slots_.erase(std::remove(slots_.begin(), slots_.end(), &stream), slots_.end());
    heldStreams_.erase(std::remove(heldStreams_.begin(), heldStreams_.end(), &stream), heldStreams_.end());
    Forget(stream);
}

// Writes what the pool finished, in the order of storing; with wait, until at most maxWaiting
// entries wait for their turn (0: every ended entry is in the archive).
void ZipWriter::Drain(bool wait, std::size_t maxWaiting) {
    while (!slots_.empty() && ok()) {
        ZipEntryStream& stream = *slots_.front();
        bool finished = stream.ended;
        if (!stream.stored) {
            PackageStatus failure = PackageStatus::kOk;
            finished = pool_->Collect(*stream.job, stream.pieces, failure);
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
                StoreEmpty(stream);
            } else {
                CompleteEntry(stream);
            }
            slots_.pop_front();
            Forget(stream);
            continue;
        }
        if (!wait || !stream.ended || slots_.size() <= maxWaiting) return;
        pool_->WaitForProgress(*stream.job);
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
    StopWorkers();
    closed_ = true;
    if (ok()) Guarded(space_, [&] { WriteDirectory(); });

    IoTarget& target = space_.target();
    bool complete = ok();
    if (complete && target.Trim(tail_) != 0) complete = false;
    if (complete && target.Flush() != 0) complete = false;
    if (target.Close() != 0) complete = false;
    if (!complete) space_.Fail(PackageStatus::kTargetFailed);

    // Nothing is written any more: release what the writer held.
    idle_.clear();
    return complete;
}

}  // namespace pptx::package
