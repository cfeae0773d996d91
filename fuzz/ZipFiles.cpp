// Reads arbitrary bytes as a zip mod held in memory: the index refuses the archive or accepts
// it, and each accepted entry then reads or fails with one of the two error kinds callers
// catch; its "mod.txt" loads as the catalog loads it. The "Mod " lines go nowhere.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <streambuf>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/platform/ZipArchive.h"
#include "game/tools/mods/ModInfo.h"
#include "game/tools/mods/ZipFiles.h"

namespace {

class Silence {
public:
    Silence() : old_(std::cerr.rdbuf(&none_)) {}
    ~Silence() { std::cerr.rdbuf(old_); }

private:
    struct None : std::streambuf {
        int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    } none_;
    std::streambuf* old_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Qel;
    Silence silence;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    const auto zip = Game::Mods::ZipFiles::Open("fuzz.zip", bytes);
    if (!zip) return 0;
    // Entries may declare up to 256 MiB each; a few small ones show the reads.
    Engine::ZipArchive archive = Engine::ZipArchive::Open(std::span<const std::uint8_t>(*bytes));
    int read = 0;
    for (const auto& [key, full] : zip->Entries()) {
        const auto index = archive.Find(full);
        if (!index || archive.Entry(*index).Size > 1048576) continue;
        if (++read > 8) break;
        try {
            zip->Read(key);
        } catch (const Engine::IoError&) {
        } catch (const Engine::FormatError&) {
        }
    }
    Game::Mods::ModInfo::Load(*zip);
    zip->Close();
    return 0;
}
