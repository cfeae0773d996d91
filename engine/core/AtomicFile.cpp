/*
 * Writes whole files through a temporary sibling renamed over the target, and reads whole files
 * into memory; failures surface as IoError naming the path.
 */
#include "engine/core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/core/Errors.h"

namespace Qel::Engine {
namespace fs = std::filesystem;

void WriteFileAtomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f) throw IoError("Could not write " + tmp.string() + ": " + std::strerror(errno));
        // Empty input skips fwrite; flush and close below still run after a failed write, since
        // each is called before its && test.
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw IoError("Could not write " + tmp.string());
        }
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing target; on failure the temporary is deleted so
    // no stray ".tmp" remains.
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw IoError("Could not replace " + path.string() + ": " + ec.message());
    }
}

void WriteFileAtomic(const fs::path& path, std::string_view text) {
    WriteFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> ReadAllBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A directory is rejected explicitly, whatever the stream reports.
    if (!in || fs::is_directory(path)) throw IoError("Could not read " + path.string());
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // The size comes from seeking to the end; a negative tellg means no position could be
    // reported.
    if (size < 0) throw IoError("Could not read " + path.string());
    in.seekg(0);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    // An empty file skips the read and returns an empty vector.
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size))
        throw IoError("Could not read " + path.string());
    return data;
}

std::string ReadAllText(const fs::path& path) {
    auto bytes = ReadAllBytes(path);
    // The bytes are copied unchanged, with no decoding or newline translation.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace Qel::Engine
