#pragma once
// Screenshots and frame dumps: 32-bit top-down BMP files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Qel::Engine::Render::Bmp {

// The file's bytes: a 54-byte header, then the rows top first, each pixel B, G, R, A.
// rgba holds width x height pixels, R, G, B, A each.
std::vector<std::uint8_t> Encode(int width, int height, std::span<const std::uint8_t> rgba);
// Writes the file whole in one operation; throws IoError naming the path when it cannot.
void Write(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba);

} // namespace Qel::Engine::Render::Bmp
