#pragma once
// SHA-256 digests through OpenSSL's EVP interface: of a whole buffer at once, or fed in pieces.
// Digests are written as 64 lower-case hex digits.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Qel::Engine {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // A hasher ready for the first piece; throws InvalidOperationError when OpenSSL cannot
    // start one.
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view text);
    // The digest of everything fed since the start; the hasher then starts over.
    Digest Finish();
    std::string FinishHex();

    // One-shot digests.
    static Digest Of(std::span<const std::uint8_t> bytes);
    static std::string HexOf(std::span<const std::uint8_t> bytes);
    static std::string HexOf(std::string_view text);
    // Lower-case hex of any bytes.
    static std::string Hex(std::span<const std::uint8_t> bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace Qel::Engine
