/*
 * Computes SHA-256 digests by wrapping an OpenSSL EVP digest context in a Context that frees it
 * when destroyed. The constructor creates and initialises that context, and Update feeds it bytes.
 * Finish reads the 32-byte digest and then re-initialises the same context, so one hasher can hash
 * message after message. Of and HexOf hash a single buffer with a temporary hasher, and Hex writes
 * any bytes as lower-case hex. A moved-from hasher has no context, so Update and Finish throw on
 * it.
 */
#include "engine/platform/Sha256.h"

#include <openssl/evp.h>

#include "engine/core/Errors.h"

namespace Qel::Engine {

struct Sha256::Context {
    EVP_MD_CTX* Md = nullptr;
    ~Context() { EVP_MD_CTX_free(Md); }
};

namespace {
void Start(EVP_MD_CTX* md) {
    if (EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) throw InvalidOperationError("EVP_DigestInit_ex: SHA-256 failed");
}
} // namespace

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->Md = EVP_MD_CTX_new();
    if (!context_->Md) throw InvalidOperationError("EVP_MD_CTX_new failed");
    Start(context_->Md);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    if (!context_) throw InvalidOperationError("Sha256: moved from");
    // An empty piece never reaches EVP_DigestUpdate, and feeding zero bytes leaves the digest
    // unchanged.
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(context_->Md, bytes.data(), bytes.size()) != 1)
        throw InvalidOperationError("EVP_DigestUpdate: SHA-256 failed");
}

void Sha256::Update(std::string_view text) {
    Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Sha256::Digest Sha256::Finish() {
    if (!context_) throw InvalidOperationError("Sha256: moved from");
    Digest digest{};
    unsigned int length = 0;
    // Any reported length other than the 32 bytes of Digest is also treated as a failure.
    if (EVP_DigestFinal_ex(context_->Md, digest.data(), &length) != 1 || length != digest.size())
        throw InvalidOperationError("EVP_DigestFinal_ex: SHA-256 failed");
    // Re-initialising here lets the next Update begin a new message.
    Start(context_->Md);
    return digest;
}

std::string Sha256::FinishHex() {
    Digest digest = Finish();
    return Hex(digest);
}

Sha256::Digest Sha256::Of(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.Update(bytes);
    return hasher.Finish();
}

std::string Sha256::HexOf(std::span<const std::uint8_t> bytes) {
    return Hex(Of(bytes));
}

std::string Sha256::HexOf(std::string_view text) {
    return HexOf(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Sha256::Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // Byte 0xA7 gives digits[10] = 'a' from the high nibble and digits[7] = '7' from the low
        // one.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace Qel::Engine
