// The deflating (and CRC-32) of ZIP entries: on worker threads while the caller's thread goes
// on building the next parts, or, with no workers, on the caller's thread as each batch is
// handed over. Either way the jobs are the same and so are their bytes.
//
// A job is deflated in one of two ways, chosen by its caller before its first batch from the
// entry's size alone, so the bytes never depend on the number of workers or on timing:
//  - whole: the entry's input arrives as one batch (at most kWholeLimit bytes) and is deflated
//    as one buffer by libdeflate at kWholeLevel. This is the usual case: every XML part of a
//    slide is far smaller than the limit.
//  - streamed: larger entries are one zlib deflate stream (raw, 15-bit window, memory level 8,
//    default level and strategy) fed batch after batch, so that an entry of any size needs no
//    more than a batch of memory; one worker at a time compresses a job's batches in order.
// Workers touch nothing but the jobs: every read and write of the archive stays on the
// caller's thread, which collects the compressed pieces.
//
// Memory: Submit blocks while the input handed over and not yet compressed passes
// kMaxQueuedInput bytes, so at most kMaxQueuedInput + one batch of input waits, plus, per
// worker (and for the caller's thread), the batch it compresses, its output and its
// compressors; input buffers circulate (at most kMaxSpareBuffers are kept for reuse).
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

// One entry's deflate job as the workers see it. The caller's thread creates it, gives a
// streamed job its initialised z_stream before the first batch, hands batches over with
// CompressionPool::Submit and collects output.
struct DeflateJob {
    // Null: the job is whole (one batch, deflated as one buffer). Else the entry's zlib stream,
    // used by one worker at a time, never by the caller while batches wait.
    z_stream* z = nullptr;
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
    // The largest entry deflated whole, and libdeflate's level for it. Level 7 deflates W1's
    // XML parts 2.5 % smaller than zlib's default level in all (slides and layouts alike; only
    // parts of a few hundred bytes come out up to a few bytes larger) in about 60 % of zlib's
    // time; level 6, faster still, leaves the layouts larger in all than zlib's default level.
    static constexpr std::size_t kWholeLimit = 1024 * 1024;
    static constexpr int kWholeLevel = 7;
    static constexpr std::size_t kMaxQueuedInput = 16 * kBatchSize;
    static constexpr std::size_t kOutputPiece = 64 * 1024;
    static constexpr std::size_t kMaxSpareBuffers = kMaxQueuedInput / kBatchSize + 4;

    CompressionPool();
    CompressionPool(const CompressionPool&) = delete;
    CompressionPool& operator=(const CompressionPool&) = delete;
    ~CompressionPool();

    // Starts up to count workers; the number started (0 when no thread could be created: then
    // the caller's thread compresses each batch in Submit). Never throws.
    unsigned Start(unsigned count) noexcept;
    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }
    // Waits for every batch handed over (cancelled jobs excepted), then joins the workers and
    // releases the compressors and buffers that the pool keeps for reuse.
    void Stop() noexcept;

    // An empty input buffer with room for at least a batch: one that a worker is done with when
    // there is one (the buffers circulate instead of being allocated anew). Throws
    // std::bad_alloc.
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
    // What one thread (a worker, or the caller's without workers) compresses with.
    struct Tools;

    void Run() noexcept;
    // Compresses the job's oldest pending batch (taken out of pending by the caller) with the
    // thread's tools; called with the mutex held, which it releases while compressing
    // (lock is null without workers: nothing to release).
    void RunBatch(DeflateJob& job, DeflateJob::Batch batch, Tools& tools, std::unique_lock<std::mutex>* lock) noexcept;
    static PackageStatus Compress(DeflateJob& job, DeflateJob::Batch& batch, Tools& tools,
                                  std::vector<std::vector<std::uint8_t>>& out);

    std::mutex mutex_;
    std::condition_variable work_;      // a job became ready, or stopping
    std::condition_variable progress_;  // a batch was compressed
    std::deque<DeflateJob*> ready_;
    std::vector<std::vector<std::uint8_t>> spare_;  // input buffers for reuse
    std::uint64_t queuedInput_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::unique_ptr<Tools> inlineTools_;  // the caller's thread's, without workers
};

}  // namespace pptx::package
