/*
 * Hashes a message that arrives in pieces. Update gathers odd bytes in block_ and passes whole
 * 64-byte blocks to Compress, which folds them into state_; Finish pads what is left and writes
 * state_ out as the digest. The constructor settles which of two compressors an object uses; both
 * keep state_ in the same word order between calls. Between calls to Update filled_ stays below
 * 64, which Update and Finish both rely on.
 */
#include "platform/sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PPTX_SHA256_X86 1
#endif

namespace pptx::platform {

namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void CompressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) noexcept {
    std::uint32_t w[64];
    // Words are read big-endian on every host: bytes 61 62 63 80 (hex) give 0x61626380. Widening
    // before the shift keeps the top byte out of a signed int's sign bit.
    for (int i = 0; i < 16; ++i) {
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from h down to a so that each variable takes its neighbour's old value;
        // t1 and t2 are computed beforehand because they need the old values too.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the state it started from, modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if PPTX_SHA256_X86
bool DetectShaInstructions() noexcept {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    // CompressInstructions also uses SSSE3 and SSE4.1 shuffles and blends, so all three are
    // required. These bits are taken out before the next query overwrites c.
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// Four rounds a step: the message schedule in four registers of four words, each two rounds of
// sha256rnds2 taking the state as ABEF / CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressInstructions(std::array<std::uint32_t, 8>& state,
                                                                      const std::uint8_t* blocks,
                                                                      std::size_t count) noexcept {
    // Reverses the bytes within each 32-bit word, for the big-endian message.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4));
    // Register names list words from the highest lane to the lowest. The next four lines regroup a
    // to d and e to h into the two halves that sha256rnds2 expects.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        // A ring of the last 16 schedule words: w[i & 3] holds the oldest four, which the new four
        // replace.
        __m128i w[4];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if (i < 4) {
                w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
            } else {
                // w[t-16] + s0(w[t-15]), plus w[t-7], then s1 of the words just made.
                __m128i next = _mm_sha256msg1_epu32(w[i & 3], w[(i - 3) & 3]);
                // Shifting the last two groups by one word gives w[t-7] to w[t-4]: for i = 4,
                // words 9 to 12.
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[(i - 1) & 3], w[(i - 2) & 3], 4));
                w[i & 3] = _mm_sha256msg2_epu32(next, w[(i - 1) & 3]);
            }
            __m128i message =
                _mm_add_epi32(w[i & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound.data() + 4 * i)));
            // Two rounds turn the old ABEF into the new CDGH, so only the new ABEF is computed,
            // into cdgh. The variables have swapped roles until the second call swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // sha256rnds2 reads only the low two words; this brings down the upper two.
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // Undoes the regrouping, back to the order of state_.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), hgfe);
}
#endif

}  // namespace

bool Sha256::ProcessorHasShaInstructions() noexcept {
#if PPTX_SHA256_X86
    // Queried once; initialisation of a local static is thread-safe.
    static const bool has = DetectShaInstructions();
    return has;
#else
    return false;
#endif
}

Sha256::Sha256(Engine engine) noexcept
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      instructions_(engine == Engine::kBest && ProcessorHasShaInstructions()) {}

// Blocks need no alignment: one path reads bytes, the other uses unaligned loads.
void Sha256::Compress(const std::uint8_t* blocks, std::size_t count) noexcept {
#if PPTX_SHA256_X86
    if (instructions_) {
        CompressInstructions(state_, blocks, count);
        return;
    }
#endif
    for (; count > 0; --count, blocks += 64) CompressPortable(state_, blocks);
}

void Sha256::Update(const void* data, std::size_t size) noexcept {
    // Also keeps a null pointer of an empty buffer away from memcpy.
    if (size == 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    length_ += size;
    if (filled_ > 0) {
        // With 60 bytes waiting and 200 arriving, 4 complete the block, 192 are compressed
        // straight from the caller's memory and the last 4 wait in block_.
        const std::size_t take = size < 64 - filled_ ? size : 64 - filled_;
        std::memcpy(block_.data() + filled_, bytes, take);
        filled_ += take;
        bytes += take;
        size -= take;
        if (filled_ < 64) return;
        Compress(block_.data(), 1);
        filled_ = 0;
    }
    if (size >= 64) {
        Compress(bytes, size / 64);
        bytes += size / 64 * 64;
        size %= 64;
    }
    // filled_ is 0 here, so the rest goes to the front of block_.
    if (size > 0) {
        std::memcpy(block_.data(), bytes, size);
        filled_ = size;
    }
}

Sha256Digest Sha256::Finish() noexcept {
    const std::uint64_t bits = length_ * 8;
    // A single 1 bit, zeros up to 56 bytes into a block, the length in bits (big-endian).
    block_[filled_++] = 0x80;
    // No room is left for the 8 length bytes, so they go into a further block. A 55-byte message
    // fills exactly 56 with the marker and needs one block; a 56-byte one needs two.
    if (filled_ > 56) {
        std::memset(block_.data() + filled_, 0, 64 - filled_);
        Compress(block_.data(), 1);
        filled_ = 0;
    }
    std::memset(block_.data() + filled_, 0, 56 - filled_);
    // For a 3-byte message bits is 24: block_[63] becomes 0x18 and the seven bytes before it 0.
    for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Compress(block_.data(), 1);
    Sha256Digest digest;
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
    }
    return digest;
}

Sha256Digest Sha256Of(const void* data, std::size_t size) noexcept {
    Sha256 hash;
    hash.Update(data, size);
    return hash.Finish();
}

}  // namespace pptx::platform
