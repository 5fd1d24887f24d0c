// The streaming ZIP writer beneath the OPC container: entries are begun, written and ended, in
// any interleaving, over an IoTarget that allows reading, seeking and trimming; at close the
// entries are ordered in place by a small ordering key that the caller gives each entry, and
// the central directory follows.
//
// Entries are deflated (method 8; an entry of up to CompressionPool::kWholeLimit bytes as one
// buffer by libdeflate, a larger one as a zlib stream: see compression_pool.h) or stored as
// they are (method 0), as the caller chooses for each entry, and carry CRC-32 and
// sizes in their local headers (no data descriptors). ZIP64 fields appear only where a value
// needs them.
//
// Failures follow the package layer's rule (package_status.h): nothing throws, the first
// failure is kept in status(), and every later call does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "package/archive_space.h"
#include "package/compression_pool.h"
#include "package/io_target.h"
#include "package/package_status.h"
#include "package/zip_format.h"

namespace pptx::package {

// An entry being written. Owned by the writer; valid until End (or EndAll, or Close).
class ZipEntryStream;

class ZipWriter {
public:
    // Entries are ordered at close by key, lowest first; keys are below kKeyCount.
    static constexpr unsigned kKeyCount = ArchiveSpace::kKeyCount;
    // Identifies an entry from Begin on, also after it ended.
    using EntryId = std::size_t;

    // Writes from offset 0 of target (not owned; it must outlive the writer); every header
    // carries stamp. Throws std::bad_alloc (the only call that throws).
    ZipWriter(IoTarget& target, zip::DosStamp stamp);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // Releases what the writer holds; writes nothing (Close completes an archive).
    ~ZipWriter();

    enum class Method { kDeflate, kStore };

    // A new entry named name (UTF-8, at most zip::kMaxNameLength bytes), ordered by key.
    // Null after a failure or after Close.
    ZipEntryStream* Begin(std::string name, unsigned key, Method method = Method::kDeflate) noexcept;
    // The entry's id (for SetKey).
    static EntryId IdOf(const ZipEntryStream* stream) noexcept;
    // Adds count bytes to the entry (compressed or as they are); the count taken (count, or 0
    // after a failure).
    std::size_t Write(ZipEntryStream* stream, const void* data, std::size_t count) noexcept;
    // Completes the entry and destroys the stream; also after a failure (then nothing is written).
    void End(ZipEntryStream* stream) noexcept;
    // Ends every entry still open, the one that owns the tail of the archive first.
    void EndAll() noexcept;
    // Gives an entry whose bytes are stored in the archive (ended, and not held back behind
    // the owner of the tail) another ordering key; does nothing for any other id.
    void SetKey(EntryId id, unsigned key) noexcept;

    // Ends the entries still open, orders the archive by key (entries of equal key in the order
    // they were stored), writes the central directory and the end records, then trims, flushes
    // and closes the target. True when the archive is complete and every operation on the
    // target succeeded. Afterwards every call does nothing.
    bool Close() noexcept;
    bool closed() const { return closed_; }

    PackageStatus status() const { return space_.status(); }
    bool ok() const { return space_.ok(); }
    // Hands the deflating (and CRC-32) of the entries begun from now on to count worker threads
    // (0: the caller's thread does it, as without this call: the same jobs, run as their input
    // comes). The archive is byte for byte the same either way. Only while no entry is open;
    // returns the number of workers started (fewer, perhaps none, when threads cannot be
    // created).
    unsigned StartWorkers(unsigned count) noexcept;
    // Ends the entries still open, waits until every entry is in the archive and joins the
    // workers. Close and the destructor call it too.
    void StopWorkers() noexcept;

    // Records a failure found by the writer's user (the first failure wins).
    void Fail(PackageStatus status) noexcept { space_.Fail(status); }

private:
    friend class ZipEntryStream;
    struct Compressor;
    struct StoredEntry;

    std::unique_ptr<Compressor> Acquire();
    void Release(std::unique_ptr<Compressor> compressor) noexcept;
    void Add(ZipEntryStream& stream, const void* data, std::size_t count);
    void TakeSlot(ZipEntryStream& stream);
    void StartEntry(ZipEntryStream& stream);
    void WriteAtTail(ZipEntryStream& stream, const std::uint8_t* bytes, std::size_t n);
    void CompleteEntry(ZipEntryStream& stream);
    void StoreEmpty(ZipEntryStream& stream);
    void Drain(bool wait, std::size_t maxWaiting = 0);
    void Forget(ZipEntryStream& stream) noexcept;
    void Drop(ZipEntryStream& stream) noexcept;
    void WriteDirectory();

    ArchiveSpace space_;
    zip::DosStamp stamp_;
    std::uint64_t tail_ = 0;
    bool closed_ = false;
    EntryId nextId_ = 0;

    // Deflate and CRC-32 of the deflated entries, on workers or on the caller's thread.
    std::unique_ptr<CompressionPool> pool_;
    std::vector<std::unique_ptr<Compressor>> idle_;  // compressors kept for reuse
    std::vector<std::unique_ptr<ZipEntryStream>> open_;
    std::vector<StoredEntry> entries_;
    // The stream that owns the tail, the streams in the order in which their entries are stored
    // (the first one is being written at the tail; the others wait in memory), and those that
    // ended while another stream owned the tail.
    ZipEntryStream* owner_ = nullptr;
    std::deque<ZipEntryStream*> slots_;
    std::vector<ZipEntryStream*> heldStreams_;
};

}  // namespace pptx::package
