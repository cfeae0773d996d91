#pragma once
// Files that must not be left half-written go through "name.tmp" and a rename.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Qel::Engine {

// Writes the bytes to path + ".tmp", flushes, then renames it over path. Throws IoError
// naming the path on failure; the target is then left as it was.
void WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteFileAtomic(const std::filesystem::path& path, std::string_view text);

// The whole file; throws IoError naming the path when it cannot be read.
std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path);
std::string ReadAllText(const std::filesystem::path& path);

} // namespace Qel::Engine
