// SHA-256 against published test vectors and messages whose padding falls on either side of a
// block boundary; the digest does not depend on how the message is split into calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/sha256.h"

namespace pptx::platform {
namespace {

std::string Hex(const Sha256Digest& digest) {
    std::string out;
    for (std::uint8_t byte : digest) AppendHex2(out, byte);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return out;
}

struct Vector {
    std::string message;
    const char* digest;
};

std::vector<Vector> Vectors() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // Padding in the same block (55), in the next one (56, 63), a whole block (64, 65), two blocks.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

// The portable code, and the processor's SHA instructions where it has them.
std::vector<Sha256::Engine> Engines() {
    std::vector<Sha256::Engine> engines = {Sha256::Engine::kPortable};
    if (Sha256::ProcessorHasShaInstructions()) engines.push_back(Sha256::Engine::kBest);
    return engines;
}

TEST(Sha256, GivesThePublishedDigests) {
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.message.size());
        EXPECT_EQ(Hex(Sha256Of(v.message.data(), v.message.size())), v.digest);
        for (Sha256::Engine engine : Engines()) {
            Sha256 hash(engine);
            hash.Update(v.message.data(), v.message.size());
            EXPECT_EQ(Hex(hash.Finish()), v.digest) << "engine " << static_cast<int>(engine);
        }
    }
}

TEST(Sha256, AnySplitOfTheMessageGivesTheSameDigest) {
    for (const Vector& v : Vectors()) {
        if (v.message.size() > 200) continue;
        for (Sha256::Engine engine : Engines()) {
            for (std::size_t first = 0; first <= v.message.size(); ++first) {
                SCOPED_TRACE(testing::Message() << v.message.size() << " bytes split at " << first << ", engine "
                                                << static_cast<int>(engine));
                Sha256 hash(engine);
                hash.Update(v.message.data(), first);
                hash.Update(nullptr, 0);
                // The rest a byte at a time where it is short, so partial blocks fill across calls.
                const std::size_t rest = v.message.size() - first;
                if (rest < 70) {
                    for (std::size_t i = first; i < v.message.size(); ++i) hash.Update(&v.message[i], 1);
                } else {
                    hash.Update(v.message.data() + first, rest);
                }
                EXPECT_EQ(Hex(hash.Finish()), v.digest);
            }
        }
    }
}

}  // namespace
}  // namespace pptx::platform
