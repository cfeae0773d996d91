// The asset export of one level about the size of a real one (the large synthetic level: tens of
// arenas, a few hundred textures, a hundred objects, with the canvas sprites in its sprite
// archive): the level and its program loaded, its textures and the player's frames, its canvas
// images and its models written into an empty folder, as the export does for each level.
// Counters: the files written and the milliseconds of one export. Target: under 1 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Cmi.h"
#include "game/tools/hd/TextureExport.h"
#include "game/tools/mods/AssetExport.h"
#include "game/tools/mods/CanvasExport.h"
#include "game/world/audio/SoundBank.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Game::HdTextures::HdSource;
using Game::HdTextures::TextureExport;
using Game::Mods::AssetExport;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

const Tests::SyntheticGame& Large() {
    static const Tests::SyntheticGame game = [] {
        Tests::SyntheticGameSize size = Tests::SyntheticGameSize::Large();
        size.CampaignLevels = true;
        return Tests::SyntheticGame(size);
    }();
    return game;
}

std::vector<std::uint8_t> Read(const Formats::QelData& data, const std::string& relative) {
    return Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(data.Root, relative));
}

// Writes the first source of each name; the number written.
std::int64_t Write(const fs::path& folder, const std::vector<HdSource>& sources) {
    std::unordered_set<std::string> names;
    std::int64_t written = 0;
    for (const HdSource& s : sources)
        if (names.insert(s.Name).second && AssetExport::WriteTexture(folder, s.Name, *s.Texture, *s.Palette))
            ++written;
    return written;
}

void ExportLevel(benchmark::State& state) {
    const Formats::QelData data{Large().Root().string()};
    const std::int32_t n = Large().LevelNumber();
    const std::string number = std::to_string(n);
    const Tests::TempDir dir;
    const fs::path out = dir.Path() / "out";
    std::int64_t files = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        const auto start = SteadyClock::now();
        Formats::Bni sprites(Read(data, "TRAVERSE/TRAVSPRT.BNI"));
        Game::Level::LevelData level(data, n);
        Formats::Cmi cmi(Read(data, "TRAVERSE/LEVEL" + number + "/LEVEL" + number + ".CMI"));
        const Game::Audio::SoundBank bank = Game::Audio::SoundBank::ForLevel(data, n);
        std::vector<HdSource> textures = TextureExport::Collect(level, cmi);
        for (HdSource& s : TextureExport::Vuzo(level, sprites,
                                               [&](const std::string& name) { return bank.Animation(name); }))
            textures.push_back(std::move(s));
        files = Write(out / "textures", textures);
        files += Write(out / "images", Game::Mods::CanvasExport::Level(level, sprites));
        files += AssetExport::WriteModels(out / "models", level, cmi);
        seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    state.counters["sources"] = static_cast<double>(files);
    state.counters["ms"] = 1000 * seconds / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(ExportLevel)->Unit(benchmark::kMillisecond);
