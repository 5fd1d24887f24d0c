// The deflating (and CRC-32) of ZIP entries: on worker threads while the caller's thread goes
// on building the next parts, or, with no workers, on the caller's thread as each batch is
// handed over. Either way the jobs are the same and so are their bytes.
//
// Each entry is one deflate stream (a DeflateJob): its input arrives in batches, in order, and
// one worker at a time compresses a job's batches in that order, so the compressed bytes do
// not depend on the number of workers. Workers touch nothing but the jobs: every read and write
// of the archive stays on the caller's thread, which collects the compressed pieces.
//
// Memory: Submit blocks while the input handed over and not yet compressed passes
// kMaxQueuedInput bytes, so at most kMaxQueuedInput + one batch of input waits, plus, per
// worker, the batch it compresses, its output and a 64 KiB chunk; input buffers circulate
// (at most kMaxSpareBuffers are kept for reuse).
//
// Threads are started by Start and joined by Stop (and by the destructor); both are called
// inside the library's exported calls only, never from a loader or unload callback.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

#include "package/package_status.h"

namespace pptx::package {

// One entry's deflate stream as the workers see it. The caller's thread creates it with an
// initialised z_stream, hands batches over with CompressionPool::Submit and collects output.
struct DeflateJob {
    explicit DeflateJob(z_stream* stream) : z(stream) {}

    z_stream* z;  // used by one worker at a time, never by the caller while batches wait
    // Guarded by the pool's mutex:
    struct Batch {
        std::vector<std::uint8_t> input;
        bool finish = false;
    };
    std::deque<Batch> pending;
    std::deque<std::vector<std::uint8_t>> done;  // compressed pieces, in order
    bool busy = false;                           // a worker compresses one of its batches
    bool queued = false;                         // in the pool's ready list
    bool finished = false;                       // the last batch is compressed
    bool cancelled = false;                      // pending batches are dropped
    PackageStatus failure = PackageStatus::kOk;
    std::uint32_t crc = 0;  // of the input compressed so far (written by workers only)
    std::uint64_t pendingBytes = 0;
};

class CompressionPool {
public:
    // The name of the worker threads.
    static constexpr const char* kThreadName = "pptx-deflate";
    static constexpr std::size_t kBatchSize = 128 * 1024;
    static constexpr std::size_t kMaxQueuedInput = 16 * kBatchSize;
    static constexpr std::size_t kOutputPiece = 64 * 1024;
    static constexpr std::size_t kMaxSpareBuffers = kMaxQueuedInput / kBatchSize + 4;

    CompressionPool() = default;
    CompressionPool(const CompressionPool&) = delete;
    CompressionPool& operator=(const CompressionPool&) = delete;
    ~CompressionPool();

    // Starts up to count workers; the number started (0 when no thread could be created: then
    // the caller's thread compresses each batch in Submit). Never throws.
    unsigned Start(unsigned count) noexcept;
    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }
    // Waits for every batch handed over (cancelled jobs excepted), then joins the workers.
    void Stop() noexcept;

    // An empty input buffer with room for a batch: one that a worker is done with when there
    // is one (the buffers circulate instead of being allocated anew). Throws std::bad_alloc.
    std::vector<std::uint8_t> TakeBuffer();
    // Hands the job a batch; blocks while too much input waits. Without workers the batch is
    // compressed at once, on the caller's thread. Throws std::bad_alloc.
    void Submit(DeflateJob& job, std::vector<std::uint8_t> input, bool finish);
    // Moves the compressed pieces done so far to the end of out; true when the job finished
    // (its last batch compressed, or it failed). failure receives the job's failure. Throws
    // std::bad_alloc.
    bool Collect(DeflateJob& job, std::deque<std::vector<std::uint8_t>>& out, PackageStatus& failure);
    // Waits until the job has new output, finished or failed (without workers it always has).
    void WaitForProgress(DeflateJob& job) noexcept;
    // Drops the job's pending batches and waits until no worker touches it.
    void Cancel(DeflateJob& job) noexcept;

private:
    void Run() noexcept;
    // Compresses the job's oldest pending batch (taken out of pending by the caller) with the
    // output chunk buffer; called with the mutex held, which it releases while compressing
    // (lock is null without workers: nothing to release).
    void RunBatch(DeflateJob& job, DeflateJob::Batch batch, std::uint8_t* buffer,
                  std::unique_lock<std::mutex>* lock) noexcept;
    static PackageStatus Compress(DeflateJob& job, DeflateJob::Batch& batch, std::uint8_t* buffer,
                                  std::vector<std::vector<std::uint8_t>>& out);

    std::mutex mutex_;
    std::condition_variable work_;      // a job became ready, or stopping
    std::condition_variable progress_;  // a batch was compressed
    std::deque<DeflateJob*> ready_;
    std::vector<std::vector<std::uint8_t>> spare_;  // input buffers for reuse
    std::uint64_t queuedInput_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::unique_ptr<std::uint8_t[]> inlineBuffer_;  // the output chunk of the caller's thread
};

}  // namespace pptx::package
