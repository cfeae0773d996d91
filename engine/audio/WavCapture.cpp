/*
 * Streams interleaved float samples into a WAV file, reserving the header's bytes on construction
 * and filling them in when Finish learns the file's length. The destructor calls Finish, so an
 * unfinished capture still gets its header; once closed, Write and Finish do nothing.
 */
#include "engine/audio/WavCapture.h"

#include <array>
#include <bit>
#include <cstring>

#include "engine/core/Errors.h"

namespace Qel::Engine {
namespace {

// Samples are copied straight from memory, which matches WAV's little-endian floats only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "samples are written in memory order");

void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

std::array<std::uint8_t, WavCapture::HeaderSize> Header(std::uint32_t fileLength) {
    std::array<std::uint8_t, WavCapture::HeaderSize> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes; the data size below is everything
    // after the 44-byte header.
    PutU32(h.data() + 4, fileLength - 8);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutU32(h.data() + 16, 16);
    PutU16(h.data() + 20, 3); // IEEE float
    PutU16(h.data() + 22, 2);
    PutU32(h.data() + 24, 44100);
    // Byte rate and block align follow from 2 channels of 4-byte samples, 8 bytes per frame.
    PutU32(h.data() + 28, 44100 * 8);
    PutU16(h.data() + 32, 8);
    PutU16(h.data() + 34, 32);
    std::memcpy(h.data() + 36, "data", 4);
    PutU32(h.data() + 40, fileLength - WavCapture::HeaderSize);
    return h;
}

} // namespace

WavCapture::WavCapture(const std::filesystem::path& path) : path_(path) {
    file_.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    const std::array<char, HeaderSize> zeros{};
    if (file_) file_.write(zeros.data(), zeros.size());
    // Also catches a failed placeholder write after a successful open.
    if (!file_) throw IoError("Could not create the audio capture " + path.string());
}

WavCapture::~WavCapture() {
    try {
        // A destructor must not throw, so a failure here is swallowed; call Finish directly to see
        // it.
        Finish();
    } catch (...) {
    }
}

void WavCapture::Write(std::span<const float> samples) {
    if (!file_.is_open()) return;
    file_.write(reinterpret_cast<const char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

void WavCapture::Finish() {
    if (!file_.is_open()) return;
    file_.flush();
    const auto length = static_cast<std::uint32_t>(static_cast<std::streamoff>(file_.tellp()));
    const auto header = Header(length);
    file_.seekp(0);
    file_.write(reinterpret_cast<const char*>(header.data()), header.size());
    // The state is read before close so a failed seek or header write is still reported.
    const bool ok = static_cast<bool>(file_);
    file_.close();
    if (!ok) throw IoError("Could not write the audio capture " + path_.string());
}

} // namespace Qel::Engine
