/*
 * Builds, shares and frees the single allocation behind a text: construction makes a block with
 * one holder, copying adds a holder, moving hands the block over, and the last Release deletes it.
 */
#include "elements/shared_text.h"

#include <cstring>
#include <limits>
#include <new>

namespace pptx {

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    // The header, the characters and a NUL in one piece: "abc" asks for 8 + 3 + 1 = 12 bytes.
    void* memory = ::operator new(offsetof(Block, chars) + text.size() + 1);
    block_ = static_cast<Block*>(memory);
    block_->holders = 1;
    block_->size = static_cast<std::uint32_t>(text.size());
    std::memcpy(block_->chars, text.data(), text.size());
    block_->chars[text.size()] = '\0';
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    Block* const held = other.block_;  // other may be this: Release empties it
    // Holding before releasing keeps a block that both sides share from dropping to zero holders
    // in between.
    other.Hold();
    Release();
    block_ = held;
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void SharedText::Release() noexcept {
    if (block_ != nullptr && --block_->holders == 0) ::operator delete(block_);
    block_ = nullptr;
}

}  // namespace pptx
