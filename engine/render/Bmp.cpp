/*
 * Encode builds a whole 32-bit BMP in memory: a 14-byte file header, a 40-byte info header, then
 * the pixels with red and blue swapped. Write encodes first and only then opens the file, so an
 * argument error leaves the file untouched.
 */
#include "engine/render/Bmp.h"

#include <fstream>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"

namespace Qel::Engine::Render::Bmp {

namespace {

// BMP fields are little-endian, low byte first.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

} // namespace

std::vector<std::uint8_t> Encode(int width, int height, std::span<const std::uint8_t> rgba) {
    if (width < 0 || height < 0) throw std::invalid_argument(Cat("BMP of ", width, " x ", height, " pixels"));
    std::uint64_t pixelBytes = std::uint64_t(width) * std::uint64_t(height) * 4;
    if (rgba.size() != pixelBytes)
        throw std::invalid_argument(Cat("BMP of ", width, " x ", height, " needs ", pixelBytes, " bytes, not ", rgba.size()));
    // The file size field holds only 32 bits.
    if (54 + pixelBytes > 0xFFFFFFFFull) throw std::invalid_argument(Cat("BMP of ", width, " x ", height, " is too large"));
    std::vector<std::uint8_t> out(54 + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(54 + pixelBytes));
    Put32(out, 10, 54);
    // The info header size comes first. The vector starts zeroed, so compression, image size,
    // resolution and colour counts stay 0.
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<std::uint32_t>(width));
    // A negative height marks top-down rows; a height of 3 stores 0xFFFFFFFD.
    Put32(out, 22, static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
    Put16(out, 26, 1);
    Put16(out, 28, 32);
    for (std::size_t i = 0; i < pixelBytes; i += 4) {
        out[54 + i] = rgba[i + 2];
        out[54 + i + 1] = rgba[i + 1];
        out[54 + i + 2] = rgba[i];
        out[54 + i + 3] = rgba[i + 3];
    }
    return out;
}

void Write(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> bytes = Encode(width, height, rgba);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The stream is checked after each step, and close flushes, so a failed write shows up in the
    // final test.
    if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (file) file.close();
    if (!file) throw IoError(Cat("Could not write ", path.string()));
}

} // namespace Qel::Engine::Render::Bmp
