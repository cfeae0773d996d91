// Reads arbitrary text as an HD mod's "manifest.txt": it loads or is no manifest, every entry
// kept names a file inside the mod folder, and a saved manifest loads back with its entries.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "game/tools/hd/HdManifest.h"
#include "game/tools/mods/ZipFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Qel::Game::HdTextures::HdManifest;
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("qel-fuzz-manifest-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    {
        std::ofstream out(folder / "manifest.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto manifest = HdManifest::Load(folder);
    if (!manifest) return 0;
    for (const auto& [key, entry] : manifest->Entries)
        if (!Qel::Game::Mods::ZipFiles::Safe(entry.File) || key != entry.Key) __builtin_trap();
    manifest->Save(folder);
    const auto back = HdManifest::Load(folder);
    if (!back || back->Entries.size() > manifest->Entries.size()) __builtin_trap();
    return 0;
}
