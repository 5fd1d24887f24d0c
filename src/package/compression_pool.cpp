// The compression workers.
#include "package/compression_pool.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include <libdeflate.h>

#include "platform/processors.h"

namespace pptx::package {

// A thread's compressors and output buffers, made when its first job needs them.
struct CompressionPool::Tools {
    Tools() = default;
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;
    ~Tools() {
        if (whole != nullptr) libdeflate_free_compressor(whole);
    }

    // zlib's output chunk (streamed jobs): what deflate produces is copied out in pieces of
    // exact size.
    std::uint8_t* Chunk() {
        if (chunk == nullptr) chunk.reset(new std::uint8_t[kOutputPiece]);
        return chunk.get();
    }
    libdeflate_compressor* Whole() {
        if (whole == nullptr) whole = libdeflate_alloc_compressor(kWholeLevel);
        if (whole == nullptr) throw std::bad_alloc();
        return whole;
    }
    // Room for size bytes of whole output; what it holds is copied out in one exact piece.
    std::uint8_t* Output(std::size_t size) {
        if (outputSize < size) {
            output.reset();
            outputSize = 0;
            output.reset(new std::uint8_t[size]);
            outputSize = size;
        }
        return output.get();
    }

    std::unique_ptr<std::uint8_t[]> chunk;
    libdeflate_compressor* whole = nullptr;
    std::unique_ptr<std::uint8_t[]> output;
    std::size_t outputSize = 0;
};

CompressionPool::CompressionPool() = default;

CompressionPool::~CompressionPool() {
    Stop();
}

unsigned CompressionPool::Start(unsigned count) noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    try {
        threads_.reserve(count);
        while (threads_.size() < count) threads_.emplace_back([this] { Run(); });
    } catch (...) {
        // Fewer workers (perhaps none): the caller compresses what they cannot take.
    }
    return workers();
}

void CompressionPool::Stop() noexcept {
    if (!threads_.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }
    // What the caller's thread compressed with, and the spare input buffers, are made again
    // when needed: the archive's closing work runs without them.
    inlineTools_.reset();
    spare_.clear();
    spare_.shrink_to_fit();
}

std::vector<std::uint8_t> CompressionPool::TakeBuffer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            std::vector<std::uint8_t> buffer = std::move(spare_.back());
            spare_.pop_back();
            return buffer;
        }
    }
    std::vector<std::uint8_t> buffer;
    buffer.reserve(kBatchSize);
    return buffer;
}

void CompressionPool::Submit(DeflateJob& job, std::vector<std::uint8_t> input, bool finish) {
    if (threads_.empty()) {
        // No workers: the same job, run now on the caller's thread.
        if (job.finished || job.cancelled) return;
        if (inlineTools_ == nullptr) inlineTools_ = std::make_unique<Tools>();
        job.busy = true;
        RunBatch(job, DeflateJob::Batch{std::move(input), finish}, *inlineTools_, nullptr);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [this] { return queuedInput_ < kMaxQueuedInput; });
    if (job.finished || job.cancelled) return;  // failed or dropped: nothing more is compressed
    const std::size_t size = input.size();
    job.pending.push_back(DeflateJob::Batch{std::move(input), finish});
    queuedInput_ += size;
    job.pendingBytes += size;
    if (!job.busy && !job.queued && !job.finished) {
        ready_.push_back(&job);  // may throw: the batch stays pending and the job is never run
        job.queued = true;
        lock.unlock();
        work_.notify_one();
    }
}

bool CompressionPool::Collect(DeflateJob& job, std::deque<std::vector<std::uint8_t>>& out, PackageStatus& failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!job.done.empty()) {
        out.push_back(std::move(job.done.front()));  // deque of moved vectors: no byte copied
        job.done.pop_front();
    }
    failure = job.failure;
    return job.finished;
}

void CompressionPool::WaitForProgress(DeflateJob& job) noexcept {
    if (threads_.empty()) return;  // every batch handed over is compressed already
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [&job] { return !job.done.empty() || job.finished || job.cancelled; });
}

void CompressionPool::Cancel(DeflateJob& job) noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    job.cancelled = true;
    queuedInput_ -= job.pendingBytes;
    job.pendingBytes = 0;
    job.pending.clear();
    if (job.queued) {
        ready_.erase(std::remove(ready_.begin(), ready_.end(), &job), ready_.end());
        job.queued = false;
    }
    progress_.notify_all();
    progress_.wait(lock, [&job] { return !job.busy; });
}

void CompressionPool::Run() noexcept {
    platform::NameCurrentThread(kThreadName);
    Tools tools;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        if (ready_.empty()) return;  // stopping, and nothing is left to do
        DeflateJob& job = *ready_.front();
        ready_.pop_front();
        job.queued = false;
        job.busy = true;
        DeflateJob::Batch batch = std::move(job.pending.front());
        job.pending.pop_front();
        queuedInput_ -= batch.input.size();
        job.pendingBytes -= batch.input.size();
        progress_.notify_all();  // room for the caller's next batch
        RunBatch(job, std::move(batch), tools, &lock);
    }
}

void CompressionPool::RunBatch(DeflateJob& job, DeflateJob::Batch batch, Tools& tools,
                               std::unique_lock<std::mutex>* lock) noexcept {
    if (lock != nullptr) lock->unlock();
    std::vector<std::vector<std::uint8_t>> out;  // allocates nothing until deflate gives bytes
    PackageStatus status = PackageStatus::kOutOfMemory;
    try {
        status = Compress(job, batch, tools, out);
    } catch (...) {
        status = PackageStatus::kOutOfMemory;
    }
    const bool finish = batch.finish;
    batch.input.clear();
    if (lock != nullptr) lock->lock();

    if (spare_.size() < kMaxSpareBuffers && batch.input.capacity() >= kBatchSize &&
        batch.input.capacity() <= kWholeLimit) {
        try {
            spare_.push_back(std::move(batch.input));
        } catch (...) {
            // Not kept: freed with the batch.
        }
    }
    batch = {};
    try {
        for (std::vector<std::uint8_t>& piece : out) job.done.push_back(std::move(piece));
    } catch (...) {
        status = PackageStatus::kOutOfMemory;
    }
    if (status != PackageStatus::kOk) {
        job.failure = status;
        job.finished = true;
        queuedInput_ -= job.pendingBytes;
        job.pendingBytes = 0;
        job.pending.clear();
    } else if (finish) {
        job.finished = true;
    }
    job.busy = false;
    if (!job.pending.empty() && !job.finished && !job.cancelled) {
        // The oldest entries first: the caller's thread writes entries in order, and an
        // entry that waits for its last batch holds up every one behind it.
        ready_.push_front(&job);
        job.queued = true;
    }
    progress_.notify_all();
}

PackageStatus CompressionPool::Compress(DeflateJob& job, DeflateJob::Batch& batch, Tools& tools,
                                        std::vector<std::vector<std::uint8_t>>& out) {
    const std::uint8_t* in = batch.input.data();
    const std::size_t n = batch.input.size();
    job.crc = libdeflate_crc32(job.crc, in, n);
    if (job.z == nullptr) {
        // Whole: the entry's only batch, one buffer in, one piece out.
        if (!batch.finish || n > kWholeLimit) return PackageStatus::kCompressionFailed;
        libdeflate_compressor* compressor = tools.Whole();
        const std::size_t bound = libdeflate_deflate_compress_bound(compressor, n);
        std::uint8_t* output = tools.Output(bound);
        const std::size_t produced = libdeflate_deflate_compress(compressor, in, n, output, bound);
        if (produced == 0) return PackageStatus::kCompressionFailed;
        out.emplace_back(output, output + produced);
        return PackageStatus::kOk;
    }
    z_stream& z = *job.z;
    std::uint8_t* chunk = tools.Chunk();
    z.next_in = const_cast<std::uint8_t*>(in);
    z.avail_in = static_cast<uInt>(n);
    const int flush = batch.finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = static_cast<uInt>(kOutputPiece);
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) return PackageStatus::kCompressionFailed;
        const std::size_t produced = kOutputPiece - z.avail_out;
        if (produced != 0) out.emplace_back(chunk, chunk + produced);
        if (batch.finish) {
            if (result == Z_STREAM_END) return PackageStatus::kOk;
            if (result != Z_OK && result != Z_BUF_ERROR) return PackageStatus::kCompressionFailed;
        } else if (z.avail_in == 0 && z.avail_out != 0) {
            return PackageStatus::kOk;
        }
    }
}

}  // namespace pptx::package
