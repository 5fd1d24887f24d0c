// The recording of the calls (recorder.h). One recording is one journal of the calls, a binary
// file described in docs/replay-format.md ("The journal of the calls"):
//
//   header: the 8 bytes 89 'P' 'P' 'T' 'X' 'C' 0D 0A, the version (32 bits)
//   entries: a kind (a byte), the length of what follows (32 bits), its fields
//     the settings in force; then per call: the call (its function's kind; its outcome, stored
//     into the entry after the call ran; its arguments field by field); at last the end,
//     saying why the recording ends.
//
// Every number is a fixed-width little-endian integer, written field by field, so that the
// 32-bit DLL and the 64-bit library write the same bytes for the same calls. The bytes stored
// into the file are most of what recording costs the calling thread, so a text whose units are
// all below 0x100 takes one byte a unit, and a run's record only the fields that differ from the
// last run's. The calling thread
// does little more than copy the call's fields into the file: the journal is turned into text
// only by pptx-replay (--print-calls).
//
// A call's entry is written before the call runs, and its outcome after: a process that ends
// during a call leaves that call without an outcome (the field 0), which the reader takes as
// unknown. The common case takes the fewest instructions: a plain call's entry is stored
// straight through a cursor with one bound (the window's end or the size limit, whichever comes
// first), and its outcome is one byte the exported function stores through the cursor
// (recorder.h); an entry that does not fit the window's rest goes through a buffer of the
// recorder's own, and its outcome then into an entry after it. The
// file is written through a shared mapping of a window of it, so that every byte stored there
// is in the file even when the process is killed, at the cost of a copy per call (a system call
// per call would cost W1 a tenth of its time). An entry's kind is stored last, after its other
// bytes: a process killed while it wrote an entry leaves that entry with the kind 0, which the
// reader recognises as torn and drops. A killed process leaves the file longer than its entries,
// filled with zero bytes (kind 0: no entry), which the reader drops. The windows grow (256 KiB
// first, up to 4 MiB), so that a small document's recording reserves, brings in and cuts back
// little. Where the system allows, a thread of the recorder's own brings the window's pages in,
// and maps the next window, ahead of the calls (Recorder::StartAhead), so that the calling thread
// never waits for a page of the file; and it cuts the file to its final length while the
// document is generated (Recorder::CutAhead).
#include "api/recorder.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/document.h"
#include "api/journal_format.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "platform/settings.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace pptx::api::recording {

bool active = true;
Cursor cursor;
NotedPicture notedPicture;

namespace {

namespace os = platform::os;

// Bytes written through one mapping: the first window is small, and each next one twice the
// one before up to the largest, so that a small document's recording brings in (and at its end
// cuts back) little, and a large one's moves its window on rarely. Each mapping is one granule
// longer than its window, so that the end of the recording always fits, also when the next
// window cannot be had.
constexpr std::size_t kFirstWindow = std::size_t{4} * os::kMapGranularity;    // 256 KiB
constexpr std::size_t kLargestWindow = std::size_t{64} * os::kMapGranularity;  // 4 MiB
constexpr std::size_t WindowAfter(std::size_t window) {
    return std::min(2 * window, kLargestWindow);
}
constexpr std::size_t Mapped(std::size_t window) {
    return window + os::kMapGranularity;
}
constexpr long long kMaxLimitMiB = 1LL << 20;  // 1 TiB

// The journal's header, the kinds of its entries and its codes (api/journal_format.h).
using api::Function;
using journal::kEntryHead;
using journal::kEndEntry;
using journal::kOutcomeEntry;
using journal::kSettingsEntry;
using journal::kFalse, journal::kTrue, journal::kReturned, journal::kError;
using journal::kFileTarget, journal::kMemoryTarget, journal::kNoTarget;
constexpr std::string_view kComplete = "complete";  // the end entry's text after GenerateOOXMLDocument

enum class State { kUndecided, kOff, kWriting, kDropped };  // of the recorder

// Text pieces joined (instead of a chain of operator+, in which GCC 12 at -O3 sees a false
// overlap of the temporaries' buffers, its bug 105329).
std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (const std::string_view piece : pieces) out.append(piece);
    return out;
}

// Lowercase hexadecimal digits of a digest: the content name of a picture's file.
std::string HexOf(const platform::Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
    return out;
}

// The units of a text the caller passed, up to its NUL or `maxUnits` units; 0 for a null pointer.
std::size_t UnitsOf(const char16_t* text, std::size_t maxUnits = SIZE_MAX) {
    if (text == nullptr) return 0;
    if (maxUnits == SIZE_MAX) return platform::Utf16Units(text);
    std::size_t n = 0;
    while (n < maxUnits && text[n] != u'\0') ++n;
    return n;
}

// The most bytes a text takes in an entry: its mark, and when present its unit count and units
// (Fields::Text).
constexpr std::uint64_t TextBytes(const char16_t* text, std::size_t units) {
    return text == nullptr ? 1 : 5 + 2 * std::uint64_t{units};
}

// Stores the fields of an entry, little-endian, into room already asked for.
class Fields {
public:
    explicit Fields(unsigned char* at) : p_(at) {}
    unsigned char* end() const { return p_; }

    void U8(std::uint8_t v) { *p_++ = v; }
    void U32(std::uint32_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p_, &v, 4);
        } else {
            for (int i = 0; i < 4; ++i) p_[i] = static_cast<unsigned char>(v >> (8 * i));
        }
        p_ += 4;
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // A field that is written only `when` asked: stored either way (into room counted for it),
    // kept by moving on, so that no branch depends on it.
    void U32When(std::uint32_t v, bool when) {
        std::memcpy(p_, &v, 4);
        if constexpr (std::endian::native != std::endian::little) {
            for (int i = 0; i < 4; ++i) p_[i] = static_cast<unsigned char>(v >> (8 * i));
        }
        p_ += when ? 4 : 0;
    }
    void I32When(std::int32_t v, bool when) { U32When(static_cast<std::uint32_t>(v), when); }
    void U16(std::uint16_t v) {
        *p_++ = static_cast<unsigned char>(v);
        *p_++ = static_cast<unsigned char>(v >> 8);
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    // A pointer's present mark: true when it is not null (its record follows).
    bool Mark(const void* pointer) {
        *p_++ = pointer != nullptr ? 1 : 0;
        return pointer != nullptr;
    }
    // Units as given (unpaired surrogates and all), `units` of them counted before.
    void Units(const char16_t* text, std::size_t units) {
        U32(static_cast<std::uint32_t>(units));
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p_, text, 2 * units);
            p_ += 2 * units;
        } else {
            for (std::size_t i = 0; i < units; ++i) {
                *p_++ = static_cast<unsigned char>(text[i]);
                *p_++ = static_cast<unsigned char>(text[i] >> 8);
            }
        }
    }
    // A text: its mark, and when present its unit count and units, one byte each when every
    // unit is below 0x100 (mark 2: most text is Latin-1, and the journal's bytes are most of
    // its cost), else as given (mark 1). Takes at most TextBytes.
    void Text(const char16_t* text, std::size_t units) {
        if (text == nullptr) {
            *p_++ = 0;
            return;
        }
        unsigned char* const mark = p_++;
        U32(static_cast<std::uint32_t>(units));
        if (platform::PackLatin1(text, units, p_)) {
            *mark = 2;
            p_ += units;
        } else {
            *mark = 1;
            p_ -= 4;
            Units(text, units);
        }
    }
    void Bytes(const void* data, std::size_t size) {
        std::memcpy(p_, data, size);
        p_ += size;
    }
    // A text of bytes (UTF-8): its byte count and its bytes.
    void Utf8(std::string_view s) {
        U32(static_cast<std::uint32_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    void Border(const BorderRecord& b) {
        I32(b.style);
        I32(b.width);
        U32(b.color);
    }

private:
    unsigned char* p_;
};

constexpr std::size_t kBorderBytes = 12;
constexpr std::size_t kCellBytes = 6 * 4 + 4 * kBorderBytes + 6 * 4;  // 96

void PutCell(Fields& f, const TableCellRecord& r) {
    f.I32(r.firstRow);
    f.I32(r.lastRow);
    f.I32(r.firstColumn);
    f.I32(r.lastColumn);
    f.I32(r.column);
    f.I32(r.cellAnchor);
    f.Border(r.topBorder);
    f.Border(r.bottomBorder);
    f.Border(r.leftBorder);
    f.Border(r.rightBorder);
    f.U32(r.fillColor);
    f.I32(r.textDirection);
    f.I32(r.marginTop);
    f.I32(r.marginBottom);
    f.I32(r.marginRight);
    f.I32(r.marginLeft);
}

// The character record of the last run written in this recording: a run's record is written as
// the fields that differ from it (consecutive runs share most of theirs: W1's share all but the
// face, size, style and colour), the first run's whole. Forgotten when a recording opens.
struct LastRun {
    static constexpr std::size_t kFaceUnits = 64;  // a longer face name is written every time
    bool valid = false;
    _CHARFORMAT format{};  // faceName aside
    enum class Face { kNull, kUnits, kLong } faceIs = Face::kNull;
    std::size_t faceUnits = 0;
    char16_t face[kFaceUnits] = {};
};
LastRun lastRun;

// Copies `n` units (a face name) four at a time, the last four overlapping (a short copy of
// variable length is otherwise a string instruction, slow to start for a few bytes).
inline void CopyUnits(char16_t* to, const char16_t* from, std::size_t n) {
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        return;
    }
    const auto copy = [&](std::size_t i) {
        std::uint64_t v;
        std::memcpy(&v, from + i, sizeof v);
        std::memcpy(to + i, &v, sizeof v);
    };
    for (std::size_t i = 0; i + 4 < n; i += 4) copy(i);
    copy(n - 4);
}

// True when two PANOSE numbers (10 bytes) are the same, by two loads each.
inline bool SamePanose(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t a8, b8;
    std::uint16_t a2, b2;
    std::memcpy(&a8, a, 8);
    std::memcpy(&b8, b, 8);
    std::memcpy(&a2, a + 8, 2);
    std::memcpy(&b2, b + 8, 2);
    return a8 == b8 && a2 == b2;
}

// True when the `n` units at a and b are the same: four at a time, the last four overlapping.
inline bool SameUnits(const char16_t* a, const char16_t* b, std::size_t n) {
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    const auto four = [](const char16_t* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    for (std::size_t i = 0; i + 4 < n; i += 4) {
        if (four(a + i) != four(b + i)) return false;
    }
    return four(a + n - 4) == four(b + n - 4);
}

// The fields of a run's record in the order of the journal, each a bit of the mask of the fields
// that differ from the last run's.
enum RunField : std::uint16_t {
    kRunFlags = 1 << 0, kRunSize = 1 << 1, kRunStyle = 1 << 2, kRunUnderline = 1 << 3, kRunStrike = 1 << 4,
    kRunBaselineShift = 1 << 5, kRunColor = 1 << 6, kRunSpacing = 1 << 7, kRunHorizontalScale = 1 << 8,
    kRunDirection = 1 << 9, kRunFaceName = 1 << 10, kRunPitchAndFamily = 1 << 11, kRunEffects = 1 << 12,
    kRunLocaleId = 1 << 13, kRunPanose = 1 << 14, kRunHasPanose = 1 << 15,
};

// A count of entries that goes with an array: as many as the library reads (none below 1).
constexpr std::uint64_t Entries(std::int32_t count) {
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

// ---- The thread ahead ---------------------------------------------------------------------------

// A thread of the recorder's own that runs its jobs ahead of the calls, one at a time: made at a
// recording's first job, woken for each next one, ended with the recording. (A thread made for
// each window cost the calling thread a tenth of a millisecond each time, and a new thread
// often began on the calling thread's processor, taking it from the calls.)
class Ahead {
public:
    // The job: bring in the pages of a window, map the next one, write its zeros and bring its
    // pages in (kPrepare), or unmap the next window and cut the file (kCut); a window left
    // behind is unmapped first in either.
    struct Job {
        enum class Kind { kPrepare, kCut } kind = Kind::kPrepare;
        void* retired = nullptr;
        std::size_t retiredMapped = 0;
        void* window = nullptr;  // kPrepare: the current window, when its pages are to be brought in
        std::size_t mapped = 0;
        os::FileHandle file = os::kNoFile;
        std::uint64_t offset = 0;  // kPrepare: the next window's place in the file; kCut: the length
        void* next = nullptr;      // kCut: the window to unmap
        std::size_t nextMapped = 0;
    };

    ~Ahead() { Stop(); }

    // Hands the job to the thread (after the one before it is done); false when no thread can
    // be had, having done nothing.
    bool Run(const Job& job) noexcept {
        Wait();
        try {
            if (!thread_.joinable()) {
                stop_ = false;
                thread_ = std::thread([this] { Loop(); });
            }
        } catch (...) {
            return false;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
            busy_ = true;
        }
        wake_.notify_one();
        return true;
    }

    // Waits until the job handed over is done; then its results are the calling thread's.
    void Wait() noexcept {
        if (!thread_.joinable()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
    }

    // What the last job gave: the next window it mapped (kPrepare; null when it could not), or
    // whether it cut the file (kCut). Read after Wait.
    void* TakeNext() noexcept {
        void* next = next_;
        next_ = nullptr;
        return next;
    }
    bool cut() const noexcept { return cut_; }

    // Ends the thread once its job is done.
    void Stop() noexcept {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        try {
            thread_.join();
        } catch (...) {
            thread_.detach();
        }
    }

private:
    void Loop() noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_ || stop_; });
            if (!busy_) return;  // stopped, with nothing to do
            const Job job = job_;
            lock.unlock();
            os::UnmapFileWindow(job.retired, job.retiredMapped);
            void* next = nullptr;
            bool cut = false;
            if (job.kind == Job::Kind::kPrepare) {
                os::PrefaultFileWindow(job.window, job.mapped);
                next = os::MapFileWindow(job.file, job.offset, job.nextMapped);
                if (next != nullptr) {
                    os::ZeroFileRange(job.file, job.offset, job.nextMapped);
                    os::PrefaultFileWindow(next, job.nextMapped);
                }
            } else {
                os::UnmapFileWindow(job.next, job.nextMapped);
                cut = os::SetFileLength(job.file, job.offset);
            }
            lock.lock();
            next_ = next;
            cut_ = cut;
            busy_ = false;
            done_.notify_one();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Job job_;
    bool busy_ = false;  // a job is handed over and not done
    bool stop_ = false;
    void* next_ = nullptr;
    bool cut_ = false;
};

// ---- The recorder -------------------------------------------------------------------------------

class Recorder {
public:
    // Called at the start of every call but CreateOOXMLDocument: true when its entry is to be
    // written. Decides first when that is still to be done.
    bool Begin() {
        if (state_ == State::kUndecided) Decide();
        return state_ == State::kWriting;
    }

    bool BeginCreate() {
        creating_ = true;
        if (state_ == State::kWriting) Close("a new document was created before this one was generated");
        state_ = State::kUndecided;
        generating_ = false;
        callOpen_ = false;
        Decide();
        return state_ == State::kWriting;
    }

    // The call's stamped time: taken once, pinned while the call runs, recorded.
    std::int64_t PinTime() {
        const std::int64_t now = platform::TimeOfWriting();
        platform::PinTimeOfWriting(now);
        pinned_ = true;
        return now;
    }

    // Room for the fields of an entry of up to `size` bytes (its kind and length aside), or null when
    // the recording ends here (at its size limit). In the file's window when it fits there (the
    // common case: no copy), else in a buffer of the recorder's own.
    unsigned char* Room(std::uint64_t size) {
        const std::uint64_t total = size + kEntryHead;
        if (Fits(total)) {
            entrySize_ = static_cast<std::size_t>(total);
            entry_ = cursor.at;
            buffered_ = false;
            return entry_ + kEntryHead;
        }
        return SpareRoom(total);
    }

    // Ends the entry whose fields were stored through Room: its length, then its kind, stored
    // last. A call's entry leaves the call open until its outcome, which goes into the entry's
    // first field: a plain call's through `cursor.outcome` (recorder.h) while the entry is in
    // the window, any other's (CreateOOXMLDocument, GenerateOOXMLDocument, an entry that did
    // not fit the window) by Outcome.
    void Commit(std::uint8_t kind, const unsigned char* end, bool call = true, bool plain = false) {
        assert(end >= entry_ + kEntryHead && end <= entry_ + entrySize_);
        entrySize_ = static_cast<std::size_t>(end - entry_);
        Fields head(entry_ + 1);
        head.U32(static_cast<std::uint32_t>(entrySize_ - kEntryHead));
        const std::uint64_t at = Written();
        if (!buffered_) {
            std::atomic_signal_fence(std::memory_order_release);
            entry_[0] = kind;
            cursor.at += entrySize_;
        } else {
            entry_[0] = kind;
            if (!AppendEntry(entry_, entrySize_)) return;
        }
        if (!call) return;
        if (plain && !buffered_) {
            cursor.outcome = entry_ + kEntryHead;
        } else {
            callOpen_ = true;
            openAt_ = at + kEntryHead;
        }
    }

    // True for the outcome of CreateOOXMLDocument (once).
    bool TakeCreating() {
        const bool creating = creating_;
        creating_ = false;
        return creating;
    }

    // The outcome of the call noted last (other than the plain store of recorder.h's Returned):
    // into its entry's first field while the entry is in the window (CreateOOXMLDocument's
    // target into the second), else as an entry of its own after it.
    void Outcome(std::uint8_t value, std::uint8_t target = kNoTarget) noexcept {
        creating_ = false;
        if (pinned_) {
            platform::PinTimeOfWriting(std::nullopt);
            pinned_ = false;
        }
        if (unsigned char* at = cursor.outcome) {
            cursor.outcome = nullptr;
            *at = value;
        } else if (state_ == State::kWriting && callOpen_) {
            callOpen_ = false;
            if (openAt_ >= windowOffset_) {
                unsigned char* at = window_ + (openAt_ - windowOffset_);
                if (target != kNoTarget) at[1] = target;
                std::atomic_signal_fence(std::memory_order_release);
                at[0] = value;
            } else {
                try {
                    if (unsigned char* p = Room(2)) {
                        Fields f(p);
                        f.U8(value);
                        f.U8(target);
                        Commit(kOutcomeEntry, f.end(), false);
                    }
                } catch (...) {
                    OutOfMemory();
                }
            }
        }
        callOpen_ = false;
        if (generating_) {
            generating_ = false;
            if (state_ == State::kWriting) Close(std::string(kComplete));
            if (state_ == State::kDropped) state_ = State::kUndecided;
            active = true;  // the next call decides again
        }
    }

    // GenerateOOXMLDocument ends the document, and with it the recording the recorder sees.
    void MarkGenerate() {
        generating_ = state_ == State::kWriting || state_ == State::kDropped;
        if (state_ == State::kWriting && callOpen_) CutAhead();
    }

    // The fast path's bounds (recorder.h, `cursor`): an entry of `total` bytes fits the window
    // and the size limit.
    bool Fits(std::uint64_t total) const {
        return static_cast<std::uint64_t>(cursor.end - cursor.at) >= total;
    }

    // Bytes of the window in use, and of the recording file: the cursor's place.
    std::size_t Used() const { return static_cast<std::size_t>(cursor.at - window_); }
    std::uint64_t Written() const { return windowOffset_ + Used(); }

    // The end of the fast path's room: the window's end, or the size limit when that comes
    // first (never before the cursor). Set again whenever the window, the cursor (other than by
    // an entry that fits) or the pictures' bytes change.
    void SetEnd() noexcept {
        const std::uint64_t taken = windowOffset_ + pictureBytes_;
        const std::uint64_t room = limit_ > taken ? limit_ - taken : 0;
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(windowSize_, room));
        cursor.end = window_ + std::max(end, Used());
    }

    // The picture's bytes, once per content in the folder; the entry names them. An engine
    // sends the same image again and again (a logo on every page): bytes seen before are found
    // by comparing them with a copy, which costs far less than hashing them again.
    bool StorePicture(const unsigned char* data, unsigned long size, std::string& name) {
        const auto bytes = static_cast<std::size_t>(size);
        const auto [first, last] = seen_.equal_range(bytes);
        for (auto it = first; it != last; ++it) {
            if (std::memcmp(it->second.bytes.data(), data, bytes) == 0) {
                name = it->second.name;
                notedPicture = NotedPicture{data, bytes, it->second.digest};
                return true;
            }
        }
        const platform::Sha256Digest digest = platform::Sha256Of(data, bytes);
        notedPicture = NotedPicture{data, bytes, digest};
        name = HexOf(digest);
        name.append(".bin");
        if (seenBytes_ + bytes <= kSeenLimit) {
            seen_.emplace(bytes, Seen{name, digest, std::vector<unsigned char>(data, data + bytes)});
            seenBytes_ += bytes;
        }
        if (pictures_.count(name) != 0 || os::ExistsInFolder(folder_, name)) {
            pictures_.insert(name);
            return true;
        }
        if (Written() + pictureBytes_ + size > limit_) {
            Stop(Join({"the recording reached its size limit of ", std::to_string(limit_ >> 20), " MiB (",
                       kLimitSetting, ") with a picture of ", std::to_string(size),
                       " bytes; the calls from here on are not recorded"}));
            return false;
        }
        // Written under a temporary name and renamed, so that the content name never holds less.
        const std::string temporary = Join({".part-", std::to_string(os::ProcessId()), "-", name});
        const os::FileHandle file = os::CreatePrivateFile(folder_, temporary);
        if (file == os::kNoFile) {
            Drop(Join({"cannot create the picture file ", name}));
            return false;
        }
        const bool written = os::WriteAll(file, data, static_cast<std::size_t>(size));
        os::CloseFile(file);
        if (!written || !os::RenameInFolder(folder_, temporary, name)) {
            os::RemoveFromFolder(folder_, temporary);
            Drop(Join({"cannot write the picture file ", name}));
            return false;
        }
        pictures_.insert(name);
        pictureBytes_ += size;
        SetEnd();
        return true;
    }

    // Memory ran out while a call was noted: the recording would miss the call, so it ends.
    void OutOfMemory() noexcept {
        if (state_ == State::kWriting) EndEarly("the recorder ran out of memory; the calls from here on are not recorded");
    }

    void Close(const std::string& why) noexcept {
        if (state_ != State::kWriting) return;
        try {
            const std::string end = EndEntry(why);
            // Never past the length the file was cut to ahead (CutAhead), which counts this end
            // entry when it says "complete"; another (out of memory) is left out there, and the
            // recording ends as after a kill.
            if (cutAt_ == 0 || Written() + end.size() <= cutAt_) {
                if (!AppendEntry(reinterpret_cast<const unsigned char*>(end.data()), end.size())) return;
            }
        } catch (...) {
            // Out of memory: the file ends without its end entry, as after a kill.
        }
        Release();
        state_ = State::kUndecided;
    }

private:
    // Room for an entry that does not fit the window's rest, or past the size limit (null).
    __attribute__((noinline)) unsigned char* SpareRoom(std::uint64_t total) {
        if (Written() + pictureBytes_ + total > limit_) {
            Stop(Join({"the recording reached its size limit of ", std::to_string(limit_ >> 20), " MiB (",
                       kLimitSetting, "); the calls from here on are not recorded"}));
            return nullptr;
        }
        entrySize_ = static_cast<std::size_t>(total);
        if (spare_.size() < entrySize_) spare_.resize(entrySize_);
        entry_ = spare_.data();
        buffered_ = true;
        return entry_ + kEntryHead;
    }

    // The end entry, saying why the recording ends (a call left open has no outcome: unknown).
    static std::string EndEntry(const std::string& why) {
        const std::string text = platform::XmlSafeUtf8(why);
        std::string entry(kEntryHead + 4 + text.size(), '\0');
        Fields f(reinterpret_cast<unsigned char*>(entry.data()));
        f.U8(kEndEntry);
        f.U32(static_cast<std::uint32_t>(4 + text.size()));
        f.Utf8(text);
        return entry;
    }

    void Decide() {
        const std::optional<std::string> folder = platform::SettingGetText(kFolderSetting);
        if (!folder) {
            state_ = State::kOff;
            active = false;
            return;
        }
        active = true;
        state_ = Open(*folder) ? State::kWriting : State::kDropped;
    }

    bool Open(const std::string& folderPath) {
        std::string why;
        if (!os::OpenPrivateFolder(folderPath, folder_, why)) return false;
        long long limitMiB = platform::SettingGetInt(kLimitSetting).value_or(kDefaultLimitMiB);
        if (limitMiB < 1) limitMiB = kDefaultLimitMiB;
        limit_ = static_cast<std::uint64_t>(std::min(limitMiB, kMaxLimitMiB)) << 20;
        // calls-<UTC time>-<process>-<n>.calls: sorted by time, unique within the folder.
        const std::string stamp = platform::FormatW3cdtf(os::CurrentTime());
        std::string base = "calls-";
        for (const char c : stamp) {
            if (c != '-' && c != ':') base.push_back(c);
        }
        base.append(Join({"-", std::to_string(os::ProcessId()), "-"}));
        for (int attempt = 0; attempt < 1000 && file_ == os::kNoFile; ++attempt) {
            name_ = Join({base, std::to_string(++sequence_), ".calls"});
            file_ = os::CreatePrivateFile(folder_, name_);
        }
        if (file_ == os::kNoFile) {
            os::ClosePrivateFolder(folder_);
            return false;
        }
        windowOffset_ = 0;
        windowSize_ = kFirstWindow;
        pictureBytes_ = 0;
        window_ = static_cast<unsigned char*>(os::MapFileWindow(file_, 0, Mapped(windowSize_)));
        if (window_ == nullptr) {
            os::CloseFile(file_);
            file_ = os::kNoFile;
            os::RemoveFromFolder(folder_, name_);
            os::ClosePrivateFolder(folder_);
            return false;
        }
        windowPrefaulted_ = false;
        lastRun.valid = false;
        StartAhead();
        // The header, then the settings in force (the recorder's own aside).
        std::vector<std::pair<std::string, std::string>> settings;
        std::size_t bytes = 4;
        for (const auto& [key, value] : platform::SettingsInForce()) {
            if (key == kFolderSetting || key == kLimitSetting) continue;
            settings.emplace_back(platform::XmlSafeUtf8(key), platform::XmlSafeUtf8(value));
            bytes += 8 + settings.back().first.size() + settings.back().second.size();
        }
        unsigned char header[journal::kHeader];
        Fields h(header);
        h.Bytes(journal::kMagic, sizeof journal::kMagic);
        h.U32(journal::kVersion);
        std::string head(kEntryHead + bytes, '\0');
        Fields f(reinterpret_cast<unsigned char*>(head.data()));
        f.U8(kSettingsEntry);
        f.U32(static_cast<std::uint32_t>(bytes));
        f.U32(static_cast<std::uint32_t>(settings.size()));
        for (const auto& [key, value] : settings) {
            f.Utf8(key);
            f.Utf8(value);
        }
        state_ = State::kWriting;
        callOpen_ = false;
        cursor.at = window_;
        SetEnd();
        return AppendEntry(header, sizeof header) &&
               AppendEntry(reinterpret_cast<const unsigned char*>(head.data()), head.size());
    }

    // Copies bytes into the file, moving the window on when it is full; the first byte (an
    // entry's kind) is stored last, when all the others are in the file. False (after dropping
    // the recording) when the next window cannot be had.
    bool AppendEntry(const unsigned char* data, std::size_t size) {
        std::size_t used = Used();
        unsigned char* first = window_ + used;  // where the first byte goes
        unsigned char* held = nullptr;          // the window holding it, once the window has moved on
        std::size_t heldSize = 0;               // and its window's size and offset
        std::uint64_t heldOffset = 0;
        std::size_t done = 1;
        const std::size_t at = used;
        used += 1;
        while (done < size) {
            if (used >= windowSize_) {
                const std::size_t nextSize = WindowAfter(windowSize_);
                void* next = TakeNextWindow();
                windowPrefaulted_ = next != nullptr;  // the thread ahead brought its pages in
                if (next == nullptr) next = os::MapFileWindow(file_, windowOffset_ + windowSize_, Mapped(nextSize));
                if (next == nullptr) {
                    // The entry is not there: back to the window it began in, where the end goes.
                    if (held != nullptr) {
                        os::UnmapFileWindow(window_, Mapped(windowSize_));
                        window_ = held;
                        windowSize_ = heldSize;
                        windowOffset_ = heldOffset;
                    }
                    cursor.at = window_ + at;
                    SetEnd();
                    Drop("cannot extend the recording file (is the disk full?)");
                    return false;
                }
                if (held == nullptr) {
                    held = window_;
                    heldSize = windowSize_;
                    heldOffset = windowOffset_;
                } else {
                    os::UnmapFileWindow(window_, Mapped(windowSize_));
                }
                window_ = static_cast<unsigned char*>(next);
                windowOffset_ += windowSize_;
                used -= windowSize_;
                windowSize_ = nextSize;
            }
            const std::size_t chunk = std::min(size - done, windowSize_ - used);
            std::memcpy(window_ + used, data + done, chunk);
            used += chunk;
            done += chunk;
        }
        std::atomic_signal_fence(std::memory_order_release);
        *first = data[0];
        cursor.at = window_ + used;
        SetEnd();
        // The window left behind is unmapped by the thread ahead (0.4 ms a window, which the
        // calling thread need not wait for), or here.
        if (held != nullptr) StartAhead(held, heldSize);
        return true;
    }

    // Ends the recording early, saying why in the room the mapping keeps for it.
    void EndEarly(const std::string& why) noexcept {
        // The thread ahead is done with the next window (whose zeros begin in the room used here).
        nextWindow_ = TakeNextWindow();
        try {
            const std::string end = EndEntry(why);
            if (Used() + end.size() <= Mapped(windowSize_) && (cutAt_ == 0 || Written() + end.size() <= cutAt_)) {
                std::memcpy(cursor.at + 1, end.data() + 1, end.size() - 1);
                std::atomic_signal_fence(std::memory_order_release);
                cursor.at[0] = static_cast<unsigned char>(end[0]);
                cursor.at += end.size();
            }
        } catch (...) {
        }
        callOpen_ = false;
        Release();
        state_ = State::kDropped;
    }

    // The size limit: the recording ends here.
    void Stop(const std::string& why) { EndEarly(why); }
    // A failure to write: the recording is dropped, saying so where it can.
    void Drop(const std::string& why) { EndEarly(why); }

    // The pages of the file's mapping are brought in on a thread of its own, ahead of the calls:
    // the current window's (unless the thread before brought them in, as its next), then the
    // next window is mapped, its zero bytes written through the file (which makes its pages in
    // the system's cache at a fraction of what making them in a mapping costs: W1 at N = 200
    // took 5 % less with it) and its pages brought in, so that copying a call's entry into the
    // file takes no page fault (on a journalled file system each costs microseconds). The
    // calling thread waits for it only when it needs the next window, or ends the recording
    // (the thread writes zeros over the next window, which begins in the current window's spare
    // granule); where the system cannot do this, or the thread cannot be had, the calling thread
    // maps each window itself.
    void StartAhead(void* retired = nullptr, std::size_t retiredSize = 0) noexcept {
        if (!os::CanPrefaultFileWindows()) {
            os::UnmapFileWindow(retired, Mapped(retiredSize));
            return;
        }
        Ahead::Job job;
        job.retired = retired;
        job.retiredMapped = Mapped(retiredSize);
        // The current window's pages are brought in unless the job before did (as the next).
        job.window = windowPrefaulted_ ? nullptr : window_;
        job.mapped = Mapped(windowSize_);
        job.file = file_;
        job.offset = windowOffset_ + windowSize_;
        job.nextMapped = Mapped(WindowAfter(windowSize_));
        // No thread: the calling thread maps the next window when it needs it.
        if (!ahead_.Run(job)) os::UnmapFileWindow(retired, Mapped(retiredSize));
    }

    // The next window as the thread mapped it (null when it could not), once it is done.
    void* TakeNextWindow() noexcept {
        ahead_.Wait();
        if (void* next = ahead_.TakeNext()) return next;
        void* next = nextWindow_;
        nextWindow_ = nullptr;
        return next;
    }

    // Once GenerateOOXMLDocument's entry is written, what is left of the recording is known: the
    // call's outcome and the end entry saying it is complete. Where the thread ahead can be had
    // (a POSIX system, which cuts a file that is mapped), it cuts the file to that length while
    // the document is generated, and unmaps the next window: cutting a file's reserved zeros
    // costs half a millisecond, and up to several when the file system is busy, which the calling
    // thread then no longer waits for when the document ends (unless the generation is quicker).
    // A process killed meanwhile leaves zero bytes after the last entry, up to that length. The
    // bytes written after it are those counted here, in the current window (checked), so that
    // none lies past the file's end; the rare ends that would write more (out of memory) leave
    // the file without its end entry instead (Close, EndEarly).
    void CutAhead() noexcept {
        const std::uint64_t outcome = openAt_ >= windowOffset_ ? 0 : kEntryHead + 2;  // in the entry, or its own
        const std::uint64_t tail = outcome + kEntryHead + 4 + kComplete.size();
        if (!os::CanPrefaultFileWindows() || !Fits(tail)) return;
        void* next = TakeNextWindow();
        const std::uint64_t length = Written() + tail;
        Ahead::Job job;
        job.kind = Ahead::Job::Kind::kCut;
        job.file = file_;
        job.offset = length;
        job.next = next;
        job.nextMapped = Mapped(WindowAfter(windowSize_));
        if (ahead_.Run(job)) {
            cutAt_ = length;
        } else {
            nextWindow_ = next;  // no thread: Release unmaps it and cuts the file
        }
    }

    void Release() noexcept {
        os::UnmapFileWindow(TakeNextWindow(), Mapped(WindowAfter(windowSize_)));
        const bool cut = cutAt_ != 0 && ahead_.cut();  // the thread ahead did cut the file (CutAhead)
        ahead_.Stop();
        const std::uint64_t written = Written();
        os::UnmapFileWindow(window_, Mapped(windowSize_));
        window_ = nullptr;
        cursor = Cursor{};
        if (written != cutAt_ || !cut) os::SetFileLength(file_, written);
        cutAt_ = 0;
        os::CloseFile(file_);
        file_ = os::kNoFile;
        os::ClosePrivateFolder(folder_);
        pictures_.clear();
        seen_.clear();
        seenBytes_ = 0;
    }

    State state_ = State::kUndecided;
    os::PrivateFolder folder_;
    os::FileHandle file_ = os::kNoFile;
    std::string name_;
    unsigned sequence_ = 0;
    unsigned char* window_ = nullptr;  // the cursor moves through it (recorder.h)
    std::uint64_t windowOffset_ = 0;
    std::size_t windowSize_ = kFirstWindow;  // the bytes of window_ to write (mapped: one granule more)
    std::uint64_t cutAt_ = 0;  // the length the file is cut to ahead of its end (CutAhead), or 0
    std::uint64_t pictureBytes_ = 0;  // bytes of the picture files this recording added
    std::uint64_t limit_ = 0;
    Ahead ahead_;                 // brings in the pages ahead of the calls (StartAhead)
    void* nextWindow_ = nullptr;  // the window after window_, when the calling thread mapped it
    unsigned char* entry_ = nullptr;  // the entry being written (Room, Commit)
    std::size_t entrySize_ = 0;
    bool buffered_ = false;             // entry_ is spare_, not the window
    bool windowPrefaulted_ = false;     // window_'s pages were brought in by the thread ahead
    std::vector<unsigned char> spare_;  // entries that do not fit the window's rest
    bool callOpen_ = false;             // the last call waits for its outcome, written by Outcome
    std::uint64_t openAt_ = 0;          // at this byte of the file (its entry's outcome field)
    bool pinned_ = false;
    bool generating_ = false;
    bool creating_ = false;
    std::unordered_set<std::string> pictures_;  // the picture files of the folder known to exist
    // Copies of the pictures of this recording (the first kSeenLimit bytes of them), by size.
    struct Seen {
        std::string name;
        platform::Sha256Digest digest;
        std::vector<unsigned char> bytes;
    };
    static constexpr std::size_t kSeenLimit = std::size_t{64} << 20;
    std::unordered_multimap<std::size_t, Seen> seen_;
    std::size_t seenBytes_ = 0;
};

__attribute__((always_inline)) inline Recorder& R() {
    // Never destroyed by the exit handlers (the unload handler ends the recording).
    static Recorder* const recorder = new Recorder;
    return *recorder;
}

// Writes the call's entry when the call is recorded: its outcome field (0 until the call ran),
// then at most `size` bytes of the arguments' fields, which `fill` stores. Any failure of the recorder
// itself (out of memory) changes nothing of the call: the recording ends there.
template <bool kPlain, class Fill>
__attribute__((noinline)) void NoteSlow(Function function, std::uint64_t size, Fill& fill) {
    try {
        Recorder& r = R();
        if (!r.Begin()) return;
        unsigned char* p = r.Room(1 + size);
        if (p == nullptr) return;
        Fields f(p);
        f.U8(0);
        fill(f);
        r.Commit(journal::KindOf(function), f.end(), true, kPlain);
    } catch (...) {
        R().OutOfMemory();
    }
}

// The common case, a plain call (kPlain: not the first of a document nor its last) while a
// recording is written and the entry fits the window's room (recorder.h, `cursor`), stores the
// entry straight through the cursor; the rest is NoteSlow's.
template <bool kPlain = true, class Fill>
__attribute__((always_inline)) inline void Note(Function function, std::uint64_t size, Fill&& fill) {
    const std::uint64_t most = kEntryHead + 1 + size;
    unsigned char* const at = cursor.at;
    if (kPlain && static_cast<std::uint64_t>(cursor.end - at) >= most) [[likely]] {
        Fields f(at + kEntryHead);
        f.U8(0);
        fill(f);
        const auto fields = static_cast<std::size_t>(f.end() - at) - kEntryHead;
        assert(fields + kEntryHead <= most);
        Fields(at + 1).U32(static_cast<std::uint32_t>(fields));
        std::atomic_signal_fence(std::memory_order_release);
        at[0] = journal::KindOf(function);
        cursor.outcome = at + kEntryHead;
        cursor.at = at + kEntryHead + fields;
        return;
    }
    NoteSlow<kPlain>(function, size, fill);
}

}  // namespace

void NoteCreate(const char16_t* path, int unused) {
    try {
        Recorder& r = R();
        if (!r.BeginCreate()) return;
        const std::size_t units = UnitsOf(path);
        unsigned char* p = r.Room(2 + TextBytes(path, units) + 4 + 8);
        if (p == nullptr) return;
        Fields f(p);
        f.U8(0);  // the outcome and the target, once the call ran
        f.U8(kNoTarget);
        f.Text(path, units);
        f.I32(unused);
        f.I64(r.PinTime());
        r.Commit(journal::KindOf(Function::kCreateOOXMLDocument), f.end());
    } catch (...) {
        R().OutOfMemory();
    }
}

void NoteGenerate() {
    Note<false>(Function::kGenerateOOXMLDocument, 8, [](Fields& f) { f.I64(R().PinTime()); });
    R().MarkGenerate();
}

void NoteAddSection(const _SECTIONFORMAT* format) {
    Note(Function::kAddSection, format ? 9 : 1, [&](Fields& f) {
        if (!f.Mark(format)) return;
        f.I32(format->pageWidth);
        f.I32(format->pageHeight);
    });
}

void NoteExitSection() {
    Note(Function::kExitSection, 0, [](Fields&) {});
}

void NoteSetPageColor(unsigned int color) {
    Note(Function::kSetPageColor, 4, [&](Fields& f) { f.U32(color); });
}

void NoteAddHeader(int where) {
    Note(Function::kAddHeader, 4, [&](Fields& f) { f.I32(where); });
}

void NoteAddFooter(int where) {
    Note(Function::kAddFooter, 4, [&](Fields& f) { f.I32(where); });
}

void NoteExitHeader() {
    Note(Function::kExitHeader, 0, [](Fields&) {});
}

void NoteExitFooter() {
    Note(Function::kExitFooter, 0, [](Fields&) {});
}

void NoteSetEndSection() {
    Note(Function::kSetEndSection, 0, [](Fields&) {});
}

void NoteSetHeaderEvenOdd(bool evenOdd) {
    Note(Function::kSetHeaderEvenOdd, 1, [&](Fields& f) { f.U8(evenOdd ? 1 : 0); });
}

void NoteAddDocInfo(const _DOCPROPS* properties) {
    if (properties == nullptr) {
        Note(Function::kAddDocInfo, 1, [](Fields& f) { f.Mark(nullptr); });
        return;
    }
    const char16_t* const texts[6] = {properties->title,    properties->subject,     properties->creator,
                                      properties->keywords, properties->description, properties->category};
    std::size_t units[6];
    std::uint64_t size = 1;
    for (int i = 0; i < 6; ++i) {
        units[i] = UnitsOf(texts[i]);
        size += TextBytes(texts[i], units[i]);
    }
    Note(Function::kAddDocInfo, size, [&](Fields& f) {
        f.Mark(properties);
        for (int i = 0; i < 6; ++i) f.Text(texts[i], units[i]);
    });
}

void NoteAddTextBox(const _BOX* box) {
    Note(Function::kAddTextBox, box ? 1 + kBorderBytes + 40 : 1, [&](Fields& f) {
        if (!f.Mark(box)) return;
        f.Border(box->border);
        f.I32(box->topInset);
        f.I32(box->bottomInset);
        f.I32(box->rightInset);
        f.I32(box->leftInset);
        f.I32(box->left);
        f.I32(box->top);
        f.I32(box->width);
        f.I32(box->height);
        f.I32(box->orientation);
        f.U32(box->fillColor);
    });
}

void NoteAddTextBoxFinished() {
    Note(Function::kAddTextBoxFinished, 0, [](Fields&) {});
}

void NoteAddParagraph(const _PARAGRAPHFORMAT* p) {
    if (p == nullptr) {
        Note(Function::kAddParagraph, 1, [](Fields& f) { f.Mark(nullptr); });
        return;
    }
    // The present mark, 15 fields, the tab stops' mark and entries, the bullet's mark and record.
    std::uint64_t size = 1 + 15 * 4 + 1 + 1;
    if (p->tabStops != nullptr) size += 8 * Entries(p->tabCount);
    std::size_t nameUnits = 0, pointerUnits = 0;
    if (p->bullet != nullptr) {
        nameUnits = UnitsOf(p->bullet->fontName, 256);
        pointerUnits = UnitsOf(p->bullet->fontNamePointer);
        size += 4 + 2 * std::uint64_t{nameUnits} + 1 + TextBytes(p->bullet->fontNamePointer, pointerUnits);
    }
    Note(Function::kAddParagraph, size, [&](Fields& f) {
        f.Mark(p);
        f.U32(p->flags);
        for (const std::int32_t v : {p->alignment, p->firstIndent, p->leftIndent, p->rightIndent, p->spaceBefore,
                                     p->spaceAfter, p->lineSpacingRule, p->lineSpacing, p->lineSpacingPercent,
                                     p->bulletType, p->level, p->numberingStart, p->bulletIndent, p->tabCount}) {
            f.I32(v);
        }
        if (f.Mark(p->tabStops)) {
            for (std::int32_t i = 0; i < p->tabCount; ++i) {
                f.I32(p->tabStops[i].position);
                f.I32(p->tabStops[i].alignment);
            }
        }
        if (f.Mark(p->bullet)) {
            f.Units(p->bullet->fontName, nameUnits);
            f.U8(p->bullet->character);
            f.Text(p->bullet->fontNamePointer, pointerUnits);
        }
    });
}

void NoteExitParagraph() {
    Note(Function::kExitParagraph, 0, [](Fields&) {});
}

void NoteAddTextRun(const char16_t* text, std::size_t units, const _CHARFORMAT* c) {
    std::uint64_t size = TextBytes(text, units) + 1;
    std::size_t faceUnits = 0;
    if (c != nullptr) {
        faceUnits = UnitsOf(c->faceName);
        // The mask, 13 fields, the face name, the PANOSE number and its mark.
        size += 2 + 13 * 4 + TextBytes(c->faceName, faceUnits) + sizeof c->panose + 1;
    }
    Note(Function::kAddTextRun, size, [&](Fields& f) __attribute__((always_inline)) {
        f.Text(text, units);
        if (c == nullptr) {
            f.U8(0);
            return;
        }
        LastRun& last = lastRun;
        const _CHARFORMAT& l = last.format;
        std::uint16_t mask = 0xFFFF;
        if (last.valid) {
            const bool sameFace = c->faceName == nullptr ? last.faceIs == LastRun::Face::kNull
                                                         : last.faceIs == LastRun::Face::kUnits && last.faceUnits == faceUnits &&
                                                               SameUnits(last.face, c->faceName, faceUnits);
            mask = static_cast<std::uint16_t>(
                (c->flags != l.flags ? kRunFlags : 0) | (c->size != l.size ? kRunSize : 0) |
                (c->style != l.style ? kRunStyle : 0) | (c->underline != l.underline ? kRunUnderline : 0) |
                (c->strike != l.strike ? kRunStrike : 0) | (c->baselineShift != l.baselineShift ? kRunBaselineShift : 0) |
                (c->color != l.color ? kRunColor : 0) | (c->spacing != l.spacing ? kRunSpacing : 0) |
                (c->horizontalScale != l.horizontalScale ? kRunHorizontalScale : 0) |
                (c->direction != l.direction ? kRunDirection : 0) | (sameFace ? 0 : kRunFaceName) |
                (c->pitchAndFamily != l.pitchAndFamily ? kRunPitchAndFamily : 0) |
                (c->effects != l.effects ? kRunEffects : 0) | (c->localeId != l.localeId ? kRunLocaleId : 0) |
                (!SamePanose(c->panose, l.panose) ? kRunPanose : 0) |
                (c->hasPanose != l.hasPanose ? kRunHasPanose : 0));
            f.U8(2);
            f.U16(mask);
        } else {
            f.U8(1);
        }
        f.U32When(c->flags, mask & kRunFlags);
        f.I32When(c->size, mask & kRunSize);
        f.I32When(c->style, mask & kRunStyle);
        f.I32When(c->underline, mask & kRunUnderline);
        f.I32When(c->strike, mask & kRunStrike);
        f.I32When(c->baselineShift, mask & kRunBaselineShift);
        f.U32When(c->color, mask & kRunColor);
        f.I32When(c->spacing, mask & kRunSpacing);
        f.I32When(c->horizontalScale, mask & kRunHorizontalScale);
        f.I32When(c->direction, mask & kRunDirection);
        if (mask & kRunFaceName) {
            f.Text(c->faceName, faceUnits);
            if (c->faceName == nullptr) {
                last.faceIs = LastRun::Face::kNull;
            } else if (faceUnits <= LastRun::kFaceUnits) {
                last.faceIs = LastRun::Face::kUnits;
                last.faceUnits = faceUnits;
                CopyUnits(last.face, c->faceName, faceUnits);
            } else {
                last.faceIs = LastRun::Face::kLong;
            }
        }
        f.I32When(c->pitchAndFamily, mask & kRunPitchAndFamily);
        f.I32When(c->effects, mask & kRunEffects);
        f.U32When(c->localeId, mask & kRunLocaleId);
        if (mask & kRunPanose) f.Bytes(c->panose, sizeof c->panose);
        if (mask & kRunHasPanose) f.U8(c->hasPanose);
        last.format = *c;
        last.format.faceName = nullptr;
        last.valid = true;
    });
}

void NoteAddTable(const _TABLEFORMAT* t) {
    std::uint64_t size = 1;
    if (t != nullptr) size += 4 + 1 + (t->columnWidths != nullptr ? 4 * Entries(t->columnCount) : 0);
    Note(Function::kAddTable, size, [&](Fields& f) {
        if (!f.Mark(t)) return;
        f.I32(t->columnCount);
        if (f.Mark(t->columnWidths)) {
            for (std::int32_t i = 0; i < t->columnCount; ++i) f.I32(t->columnWidths[i]);
        }
    });
}

void NoteAddTableRow(const _TABLEROWFORMAT* r) {
    std::uint64_t size = 1;
    if (r != nullptr) size += 12 + 1 + (r->cellRecords != nullptr ? kCellBytes * Entries(r->cellCount) : 0);
    Note(Function::kAddTableRow, size, [&](Fields& f) {
        if (!f.Mark(r)) return;
        f.I32(r->rowIndex);
        f.I32(r->rowHeight);
        f.I32(r->cellCount);
        if (f.Mark(r->cellRecords)) {
            for (std::int32_t i = 0; i < r->cellCount; ++i) PutCell(f, r->cellRecords[i]);
        }
    });
}

void NoteExitCell() {
    Note(Function::kExitCell, 0, [](Fields&) {});
}

void NoteExitTable() {
    Note(Function::kExitTable, 0, [](Fields&) {});
}

void NoteAddPicture(const _PICTUREFORMAT* format) {
    Note(Function::kAddPicture, format ? 17 : 1, [&](Fields& f) {
        if (!f.Mark(format)) return;
        f.I32(format->left);
        f.I32(format->top);
        f.I32(format->width);
        f.I32(format->height);
    });
}

// The bytes: 0 a null pointer, 1 no bytes (a pointer with the size 0), 2 the picture file of
// the name that follows.
void NoteAddPictureStream(const unsigned char* data, unsigned long size, int format) {
    if (data != nullptr && size > 0) {
        try {
            Recorder& r = R();
            if (!r.Begin()) return;
            std::string name;
            if (!r.StorePicture(data, size, name)) return;
            unsigned char* p = r.Room(1 + 1 + 4 + name.size() + 8 + 4);
            if (p == nullptr) return;
            Fields f(p);
            f.U8(0);
            f.U8(2);
            f.Utf8(name);
            f.U64(size);
            f.I32(format);
            r.Commit(journal::KindOf(Function::kAddPictureStream), f.end(), true, true);
        } catch (...) {
            R().OutOfMemory();
        }
        return;
    }
    Note(Function::kAddPictureStream, 1 + 8 + 4, [&](Fields& f) {
        f.U8(data == nullptr ? 0 : 1);
        f.U64(size);
        f.I32(format);
    });
}

void NoteAddRuleLine(const _RuleLine* line) {
    Note(Function::kAddRuleLine, line ? 29 : 1, [&](Fields& f) {
        if (!f.Mark(line)) return;
        f.I32(line->lineStyle);
        f.I32(line->thickness);
        f.U32(line->lineColor);
        f.I32(line->horizontal);
        f.I32(line->left);
        f.I32(line->top);
        f.I32(line->length);
    });
}

void ReturnedSlow(bool value) {
    Recorder& r = R();
    // An opened destination is written in place or built in the memory image: the replay takes
    // the same kind of target.
    if (r.TakeCreating() && value) {
        const auto& document = pptx::api::State().currentPresentation;
        const bool memory = document && document->destination.memoryImage() != nullptr;
        r.Outcome(kTrue, memory ? kMemoryTarget : kFileTarget);
        return;
    }
    r.Outcome(value ? kTrue : kFalse);
}

void ReturnedSlow() {
    R().Outcome(kReturned);
}

void Failed() {
    R().TakeCreating();
    R().Outcome(kError);
}

void Finish(const char* why) noexcept {
    R().Close(why);
    active = true;
}

}  // namespace pptx::api::recording
