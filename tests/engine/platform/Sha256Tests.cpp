/*
 * Checks the SHA-256 hasher against published digests through both the one-shot helpers and a
 * streaming hasher fed in pieces of several sizes. It also checks that finishing resets the
 * hasher, that a moved hasher keeps its buffered input, and how bytes are written as hex.
 */
#include "engine/platform/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Qel::Engine::Sha256;

namespace {

struct Vector {
    std::string text;
    const char* hex;
};

// The published test vectors of the standard.
std::vector<Vector> Vectors() {
    // The 56-byte message leaves no room in its block for the padding byte and the 8-byte length,
    // so the padding spills into a second block. The million-byte text runs through many blocks.
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

} // namespace

TEST(Sha256, OneShotMatchesTheStandardVectors) {
    for (const Vector& v : Vectors()) {
        EXPECT_EQ(Sha256::HexOf(v.text), v.hex) << v.text.size();
        const std::vector<std::uint8_t> bytes(v.text.begin(), v.text.end());
        EXPECT_EQ(Sha256::Hex(Sha256::Of(bytes)), v.hex);
    }
}

TEST(Sha256, PiecesOfAnySizeGiveTheSameDigestAndTheHasherStartsOver) {
    for (const Vector& v : Vectors()) {
        // Sizes 63, 64 and 65 sit around the 64-byte block size, so partial buffers, exact block
        // fills and carry-over are all exercised. Size 1 pushes every byte through the buffer.
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{4096}}) {
            if (v.text.size() > 100000 && piece < 64) continue; // a million single-byte updates add nothing
            Sha256 hasher;
            for (std::size_t at = 0; at < v.text.size(); at += piece)
                hasher.Update(std::string_view(v.text).substr(at, piece));
            EXPECT_EQ(hasher.FinishHex(), v.hex) << v.text.size() << " in pieces of " << piece;
            // Finishing starts a fresh digest: the next text is hashed on its own.
            hasher.Update("abc");
            EXPECT_EQ(hasher.FinishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        }
    }
    Sha256 moved;
    moved.Update("ab");
    // The moved-to hasher must carry the buffered "ab", so adding "c" gives the digest of "abc".
    Sha256 taken = std::move(moved);
    taken.Update("c");
    EXPECT_EQ(taken.FinishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Each byte gives two lowercase digits, and leading zeros are kept.
    EXPECT_EQ(Sha256::Hex(std::vector<std::uint8_t>{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
}
