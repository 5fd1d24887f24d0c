// Text that an element holds and never changes in place: a run's text, its font name,
// language and PANOSE value, a bullet's font and character. It takes one pointer in the
// element; the characters, their length and a count of holders share one allocation, and a
// copy shares that allocation instead of copying the characters. The call layer hands the same
// font names and languages to every run that uses them, so a document with a million runs in
// four fonts holds four font names. An empty text allocates nothing.
//
// The count of holders is not atomic: the model is built and written on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pptx {

class SharedText {
public:
    SharedText() noexcept = default;
    // Copies text (std::bad_alloc when memory runs out or the text is 4 GiB or longer).
    SharedText(std::string_view text);  // NOLINT(google-explicit-constructor): assigned like a string
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const SharedText& other) noexcept : block_(other.block_) { Hold(); }
    SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() { Release(); }

    bool empty() const noexcept { return block_ == nullptr; }
    std::size_t size() const noexcept { return block_ == nullptr ? 0 : block_->size; }
    // NUL-terminated; "" when empty.
    const char* c_str() const noexcept { return block_ == nullptr ? "" : block_->chars; }
    std::string_view view() const noexcept { return {c_str(), size()}; }
    operator std::string_view() const noexcept { return view(); }

    // True when both hold the same allocation (or both are empty).
    bool SharesWith(const SharedText& other) const noexcept { return block_ == other.block_; }

    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }

private:
    struct Block {
        std::uint32_t holders;
        std::uint32_t size;
        char chars[1];  // size characters and a NUL
    };
    void Hold() const noexcept {
        if (block_ != nullptr) ++block_->holders;
    }
    void Release() noexcept;

    Block* block_ = nullptr;
};

}  // namespace pptx
