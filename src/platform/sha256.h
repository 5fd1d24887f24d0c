// SHA-256 (FIPS 180-4), the digest by which the media store recognises image bytes it has
// stored before. Small and self-contained: the library needs no cryptography library for it.
// Where the processor has the x86 SHA instructions, blocks are compressed with them (about ten
// times faster); the digest is the same either way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pptx::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    enum class Engine : std::uint8_t { kBest, kPortable };

    // kBest: the processor's SHA instructions when it has them, the portable code otherwise.
    explicit Sha256(Engine engine = Engine::kBest) noexcept;
    // True when kBest uses the processor's SHA instructions.
    static bool ProcessorHasShaInstructions() noexcept;
    // Adds bytes to the message; any split of the message into calls gives the same digest.
    void Update(const void* data, std::size_t size) noexcept;
    // The digest of everything added so far. The object is spent afterwards.
    Sha256Digest Finish() noexcept;

private:
    // Compresses count consecutive 64-byte blocks into state_.
    void Compress(const std::uint8_t* blocks, std::size_t count) noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;     // bytes waiting in block_
    std::uint64_t length_ = 0;   // message length in bytes
    bool instructions_ = false;  // the processor's SHA instructions compress
};

// The digest of one buffer.
Sha256Digest Sha256Of(const void* data, std::size_t size) noexcept;

}  // namespace pptx::platform
