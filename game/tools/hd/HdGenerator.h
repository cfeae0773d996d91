#pragma once
// The HD texture generator: enlarges the game's textures and images through the external
// upscaler into the HD texture mod "mods/hd-textures" of the user folder, and moves the images
// of older runs into it.
//
// A run installs the upscaler when needed, reads the chosen levels and the menus for their
// sources, keeps one source per content key, prunes what the levels no longer show, queues
// what the mod's manifest lacks, writes every frame of the queue into "work/in", runs the
// upscaler once over the batch, reduces and saves each result in the mod under a name that
// carries its key, and records it in the manifest. Runs are incremental; a change of model or
// scale discards the previous result first.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Clock.h"
#include "formats/QelData.h"
#include "game/tools/hd/HdManifest.h"
#include "game/tools/hd/HdOptions.h"
#include "game/tools/hd/HdProgress.h"
#include "game/tools/hd/HdSource.h"
#include "game/tools/hd/RealEsrgan.h"
#include "game/tools/mods/ModImages.h"
#include "game/tools/mods/ModInfo.h"

namespace Qel::Game::HdTextures {

class HdGenerator {
public:
    // The border around every frame handed to the upscaler, in pixels.
    static constexpr int Border = 8;

    // The sources of one level, or of the menus (level 0), in the order collected.
    struct LevelSources {
        std::int32_t Level = 0;
        std::vector<HdSource> Sources;
    };
    // Gives the sources of a run, level by level and then the menus.
    using Collector = std::function<std::vector<LevelSources>()>;

    // The whole run over the game's data: the options' levels, then the menu images. Gives the
    // summary line. Fails with std::invalid_argument for a scale other than 2 or 4 before
    // anything is touched, with the upscaler driver's errors, the readers' errors for a level
    // that cannot be read, FormatError for an enlarged image of the wrong size and
    // OperationCanceled on cancellation; the work folder never outlives the run.
    static std::string Run(const Formats::QelData& data, const std::filesystem::path& userFolder,
                           const HdOptions& options, HdProgress& progress, std::stop_token cancel);
    // The same run with its sources from `collect` (called once, after the install and
    // "mod.txt"), timed on `clock`.
    static std::string RunWith(const std::filesystem::path& userFolder, const HdOptions& options, const Collector& collect,
                               HdProgress& progress, std::stop_token cancel,
                               const Engine::Clock& clock = Engine::Clock::System());
    // The sources of the levels, in order (each level reported as read first), then the menu
    // images without the menu fonts as level 0.
    static std::vector<LevelSources> Collect(const Formats::QelData& data, const std::vector<std::int32_t>& levels,
                                             HdProgress& progress);

    // Moves the HD textures of the older folder "textures-hd" into the mod, once: nothing when
    // that folder has no manifest or the mod has one already. The number of images moved.
    static int Migrate(const std::filesystem::path& userFolder);

    // user folder/"tools"/"realesrgan".
    static std::filesystem::path ToolIn(const std::filesystem::path& userFolder);
    // user folder/"mods"/"hd-textures".
    static std::filesystem::path FolderIn(const std::filesystem::path& userFolder);
    // The mod's record for images of that model and scale.
    static Mods::ModInfo Info(std::string_view model, std::int32_t scale);
    // The file of a source relative to the mod folder, "/" separated:
    // "textures/LEVEL3/SKY_1@0123456789abcdef.png"; "images" for Images, no level folder for 0.
    static std::string FileOf(std::int32_t level, std::string_view name, std::string_view key,
                              Mods::ModImages::Kind kind);
    // The manifest to continue from: the folder's, when it is of format 1 and of this model and
    // scale; else a new empty one, after the files of the folder's manifest are deleted.
    static HdManifest Current(const std::filesystem::path& folder, std::string_view model, std::int32_t scale);
    // Deletes the file and the entry of every entry of the level whose key none of the
    // sources has.
    static void Prune(const std::filesystem::path& folder, HdManifest& manifest, std::int32_t level,
                      const std::vector<HdSource>& sources);
    // "LEVEL3: 214 textures, colour textures 6 MB, HD 98 MB": the sources' mip chains in colour
    // and enlarged, whole mebibytes rounded down.
    static std::string Sizes(std::int32_t level, const std::vector<HdSource>& sources, std::int32_t scale);
    // Exports the queue into work/"in", runs the upscaler into work/"out", saves each result
    // in the mod and then records it in the manifest (nothing is recorded unless all went
    // well). Removes an earlier work folder first; leaves the work folder to the caller.
    static void Make(const Engine::Upscale::RealEsrgan& esrgan, const std::vector<HdSource>& queue,
                     const std::filesystem::path& work, const std::filesystem::path& folder, HdManifest& manifest,
                     const HdOptions& options, HdProgress& progress, std::stop_token cancel);
    // Make's export: every frame of every source as the upscaler's input in `in`, in parallel
    // over the sources, the token checked before each; `done` counts the frames written.
    static void Export(const std::vector<HdSource>& queue, const std::filesystem::path& in, std::int64_t total,
                       std::atomic<std::int64_t>& done, HdProgress& progress, std::stop_token cancel);
    // Make's save: every source saved from `out`, in parallel, the token checked before each;
    // the entries in queue order.
    static std::vector<HdManifest::Entry> SaveAll(const std::vector<HdSource>& queue, const std::filesystem::path& out,
                                                  const std::filesystem::path& folder, std::int32_t runScale,
                                                  std::int32_t scale, HdProgress& progress, std::stop_token cancel);
    // The work file of frame i: the key, "_", i, ".png".
    static std::string FrameFile(const HdSource& source, std::int32_t frame);
    // Reads the upscaled frames of the source from `out`, reduces them to `scale` and writes
    // them stacked (frame 0 on top) as one PNG in the mod: RGBA when the texture has any index
    // 0, else RGB. The manifest entry of the saved image, its name made safe. Fails with
    // FormatError "NAME: the upscaler made W x H" for a frame of the wrong size.
    static HdManifest::Entry Save(const HdSource& source, const std::filesystem::path& out,
                                  const std::filesystem::path& folder, std::int32_t runScale, std::int32_t scale);
    // The text with every character that is not an ASCII letter or digit, "-" or "_" made "_".
    static std::string SafeName(std::string_view text);
    // The bytes of every file in the folder and its subfolders; 0 for no folder.
    static std::int64_t FolderBytes(const std::filesystem::path& folder);
};

} // namespace Qel::Game::HdTextures
