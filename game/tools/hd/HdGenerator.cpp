/*
 * Makes the HD texture mod in the user's folder. RunWith checks the scale, moves an older mod
 * folder over, installs the Real-ESRGAN tool, loads or restarts the manifest and, level by level,
 * prunes entries whose source is gone and queues each key the folder does not yet hold. Make
 * exports every frame with a border into a work folder, runs the upscaler over it, and SaveAll
 * turns its output into one PNG strip per texture in parallel. The manifest is saved before and
 * after making, and the work folder is removed whether making succeeds or throws. Progress moves
 * through the Download, Read, Export, Upscale, Save and Done stages, and the stop token ends the
 * run early.
 */
#include "game/tools/hd/HdGenerator.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <span>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/render/ColourMips.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Cmi.h"
#include "formats/Png.h"
#include "game/tools/hd/TextureExport.h"
#include "game/tools/hd/UpscaleImages.h"
#include "game/tools/mods/CanvasExport.h"
#include "game/world/audio/SoundBank.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::HdTextures {
namespace fs = std::filesystem;
using Engine::Upscale::RealEsrgan;
using Stage = HdProgress::Stage;

namespace {

// Bytes per MiB; integer division by it truncates, so 1.9 MiB prints as 1 MB.
constexpr std::int64_t MiB = 1048576;

// Called at the start of each parallel item, so a cancel stops new items but lets one under way
// finish.
void ThrowIfCancelled(const std::stop_token& cancel) {
    if (cancel.stop_requested()) throw Engine::OperationCanceled();
}

// A source that can be enlarged: a texture with pixels for all its frames, and a palette.
bool Usable(const HdSource& s) {
    // Needs a texture and a palette, positive sizes, and at least Width*Height*Frames pixel
    // indices. The product is taken in 64 bits so large sizes cannot overflow; example: 64x64 with
    // 4 frames needs 16384.
    if (!s.Texture || !s.Palette) return false;
    const Formats::Texture& t = *s.Texture;
    return t.Width > 0 && t.Height > 0 && t.Frames > 0 &&
           static_cast<std::uint64_t>(t.Width) * static_cast<std::uint64_t>(t.Height) *
                   static_cast<std::uint64_t>(t.Frames) <= t.Pixels.size();
}

// The first usable source of each key, in order.
std::vector<HdSource> FirstOfEachKey(const std::vector<HdSource>& sources) {
    std::unordered_set<std::string> keys;
    std::vector<HdSource> kept;
    // An unusable source is dropped before its key is recorded, so a later usable source with the
    // same key is still kept.
    for (const HdSource& s : sources)
        if (Usable(s) && keys.insert(s.Key).second) kept.push_back(s);
    return kept;
}

// Any error is ignored; a file that stays behind is not reported.
void RemoveQuietly(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
}

void RemoveTreeQuietly(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
}

void WriteInfo(const fs::path& folder, std::string_view model, std::int32_t scale) {
    // Written on every run, so mod.txt always names the current model and scale; the atomic write
    // leaves either the old file or the new one.
    Engine::WriteFileAtomic(folder / "mod.txt", HdGenerator::Info(model, scale).Format());
}

// Writes a file of the work folder, which nobody reads unless it was written whole.
void WriteWorkFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw Engine::IoError("Could not write " + path.string());
    // An empty span writes nothing and counts as success, leaving an empty file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close result is checked too, since a buffered write error may only show when the buffer
    // is flushed on close.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) throw Engine::IoError("Could not write " + path.string());
}

// Moves a file onto the target, replacing it; copies when a rename cannot.
void MoveFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // A rename can fail where a copy works, for example across file systems; the copy and remove
    // below then throw on failure, unlike the rename.
    fs::rename(from, to, error);
    if (!error) return;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::remove(from);
}

} // namespace

// ---- The run ------------------------------------------------------------------------------

std::string HdGenerator::Run(const Formats::QelData& data, const fs::path& userFolder, const HdOptions& options,
                             HdProgress& progress, std::stop_token cancel) {
    // Collection is wrapped in a lambda so RunWith reads the levels only after the scale check,
    // the migration, the tool install and the manifest load.
    return RunWith(
        userFolder, options, [&] { return Collect(data, options.Levels, progress); }, progress, std::move(cancel));
}

std::string HdGenerator::RunWith(const fs::path& userFolder, const HdOptions& options, const Collector& collect,
                                 HdProgress& progress, std::stop_token cancel, const Engine::Clock& clock) {
    const std::vector<std::int32_t>& scales = HdOptions::Scales();
    // The scale must be one of HdOptions::Scales; the message lists them joined by " or ", and
    // nothing on disk has changed yet.
    if (std::find(scales.begin(), scales.end(), options.Scale) == scales.end()) {
        std::vector<std::string> allowed;
        for (std::int32_t s : scales) allowed.push_back(std::to_string(s));
        throw std::invalid_argument("HD textures are made " + Engine::Join(allowed, " or ") + " times larger");
    }
    // Runs before the manifest is loaded, so files moved from the old folder count as held.
    Migrate(userFolder);
    const Engine::Stopwatch watch(clock);

    // Zero of zero until the installer reports a total.
    progress.Set(Stage::Download, 0, 0, "");
    const RealEsrgan esrgan = RealEsrgan::Install(
        ToolIn(userFolder), options.Source,
        [&](std::int64_t done, std::int64_t total) { progress.Set(Stage::Download, done, total, ""); }, cancel);

    const fs::path folder = FolderIn(userFolder);
    fs::create_directories(folder);
    const std::string model(Engine::Upscale::ModelName(options.Upscaler()));
    // Keeps the stored manifest only when format, model and scale match; otherwise its files are
    // deleted and every source gets queued.
    HdManifest manifest = Current(folder, model, options.Scale);
    WriteInfo(folder, model, options.Scale);

    std::vector<HdSource> queue;
    std::unordered_set<std::string> queued;
    std::vector<std::string> report;
    // Level 0 is the menu images; it is pruned and queued like the others but left out of the size
    // report.
    for (const LevelSources& level : collect()) {
        const std::vector<HdSource> sources = FirstOfEachKey(level.Sources);
        Prune(folder, manifest, level.Level, sources);
        for (const HdSource& s : sources) {
            const HdManifest::Entry* entry = manifest.Entries.find(s.Key);
            std::error_code error;
            // Held only with a manifest entry and its file present. The error_code overload means
            // an unreadable path counts as missing, and the texture is made again.
            const bool held = entry && fs::exists(folder / entry->File, error);
            // The queued set spans all levels, so a key shared by two levels is made once, from
            // the first level's source.
            if (!held && queued.insert(s.Key).second) queue.push_back(s);
        }
        if (level.Level != 0) report.push_back(Sizes(level.Level, sources, options.Scale));
    }
    // Saved right after pruning, so entries whose source is gone are dropped from the stored
    // manifest even if making later fails.
    manifest.Save(folder);

    const fs::path work = folder / "work";
    try {
        if (!queue.empty()) Make(esrgan, queue, work, folder, manifest, options, progress, cancel);
    } catch (...) {
        RemoveTreeQuietly(work);
        throw;
    }
    RemoveTreeQuietly(work);
    manifest.Save(folder);

    // The count is of textures queued in this run; MB is truncated and the seconds are rounded
    // half to even, so 2.5 s prints as 2.
    const std::string summary =
        Engine::Cat(queue.size(), " textures made, ", manifest.Entries.size(), " in the mod, ",
                    FolderBytes(folder) / MiB, " MB on disk, ",
                    static_cast<std::int64_t>(Engine::RoundHalfEven(watch.Seconds())), " s");
    for (const std::string& line : report) std::cout << line << "\n";
    const auto made = static_cast<std::int64_t>(queue.size());
    progress.Set(Stage::Done, made, made, summary);
    return summary;
}

std::vector<HdGenerator::LevelSources> HdGenerator::Collect(const Formats::QelData& data,
                                                           const std::vector<std::int32_t>& levels,
                                                           HdProgress& progress) {
    // The sprite archive is read once and shared by every level's Vuzo and canvas sources.
    Formats::Bni sprites(
        Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(data.Root, "TRAVERSE/TRAVSPRT.BNI")));
    std::vector<LevelSources> result;
    for (const std::int32_t n : levels) {
        // The level number stands in the done field with a total of 0.
        progress.Set(Stage::Read, n, 0, "");
        Level::LevelData level(data, n);
        const std::string number = std::to_string(n);
        Formats::Cmi cmi(Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(
                             data.Root, "TRAVERSE/LEVEL" + number + "/LEVEL" + number + ".CMI")),
                         0);
        const Audio::SoundBank bank = Audio::SoundBank::ForLevel(data, n);
        LevelSources sources{n, TextureExport::Collect(level, cmi)};
        const auto append = [&](std::vector<HdSource> more) {
            for (HdSource& s : more) sources.Sources.push_back(std::move(s));
        };
        append(TextureExport::Vuzo(level, sprites, [&](const std::string& name) { return bank.Animation(name); }));
        append(Mods::CanvasExport::Level(level, sprites));
        result.push_back(std::move(sources));
    }
    // The menus come last under level 0, with fonts skipped.
    result.push_back({0, Mods::CanvasExport::Menus(data, Mods::CanvasExport::Fonts::Skip)});
    return result;
}

// ---- Making the images --------------------------------------------------------------------

void HdGenerator::Make(const RealEsrgan& esrgan, const std::vector<HdSource>& queue, const fs::path& work,
                       const fs::path& folder, HdManifest& manifest, const HdOptions& options, HdProgress& progress,
                       std::stop_token cancel) {
    std::error_code error;
    // A work folder left by an earlier run is cleared first; this remove_all throws on failure,
    // unlike RemoveTreeQuietly.
    if (fs::exists(work, error)) fs::remove_all(work);
    const fs::path in = work / "in", out = work / "out";
    fs::create_directories(in);

    std::int64_t total = 0;
    // Each frame is one file for the upscaler, so progress counts frames, not textures.
    for (const HdSource& s : queue) total += s.Texture->Frames;
    std::atomic<std::int64_t> exported{0};
    Export(queue, in, total, exported, progress, cancel);

    // The anime model runs at the target scale; every other model runs at 4, and SaveAll passes
    // both the run scale and the target scale to UpscaleImages::Output. Example: scale 2 with
    // another model runs 4x.
    const std::int32_t runScale = options.Model == HdModel::Anime ? options.Scale : 4;
    progress.Set(Stage::Upscale, 0, total, "");
    esrgan.Run(
        in, out, options.Upscaler(), runScale, [&](int done) { progress.Set(Stage::Upscale, done, total, ""); },
        cancel);

    for (HdManifest::Entry& entry : SaveAll(queue, out, folder, runScale, options.Scale, progress, cancel)) {
        // The key is copied before the entry is moved into the manifest, replacing any entry with
        // the same key.
        const std::string key = entry.Key;
        manifest.Entries.set(key, std::move(entry));
    }
}

void HdGenerator::Export(const std::vector<HdSource>& queue, const fs::path& in, std::int64_t total,
                         std::atomic<std::int64_t>& done, HdProgress& progress, std::stop_token cancel) {
    // Textures run in parallel, the frames of one texture in order; done is atomic because every
    // task adds to it.
    tbb::parallel_for(std::size_t{0}, queue.size(), [&](std::size_t i) {
        ThrowIfCancelled(cancel);
        const HdSource& s = queue[i];
        const Formats::Texture& t = *s.Texture;
        for (std::int32_t f = 0; f < t.Frames; ++f) {
            const std::vector<std::uint8_t> input =
                UpscaleImages::Input(TextureExport::Frame(t, *s.Palette, f), t.Width, t.Height, Border);
            // Keys are unique in the queue, so the key_frame names never collide between tasks.
            WriteWorkFile(in / FrameFile(s, f),
                          Formats::Png::Encode(input, t.Width + 2 * Border, t.Height + 2 * Border, false));
            const std::int64_t count = ++done;
            progress.Set(Stage::Export, count, total, "");
        }
    });
}

std::vector<HdManifest::Entry> HdGenerator::SaveAll(const std::vector<HdSource>& queue, const fs::path& out,
                                                    const fs::path& folder, std::int32_t runScale, std::int32_t scale,
                                                    HdProgress& progress, std::stop_token cancel) {
    // Sized up front so each parallel task writes only its own index with no lock, and the entries
    // keep the queue's order.
    std::vector<HdManifest::Entry> entries(queue.size());
    std::atomic<std::int64_t> saved{0};
    const auto total = static_cast<std::int64_t>(queue.size());
    tbb::parallel_for(std::size_t{0}, queue.size(), [&](std::size_t i) {
        ThrowIfCancelled(cancel);
        entries[i] = Save(queue[i], out, folder, runScale, scale);
        const std::int64_t count = ++saved;
        progress.Set(Stage::Save, count, total, "");
    });
    return entries;
}

HdManifest::Entry HdGenerator::Save(const HdSource& source, const fs::path& out, const fs::path& folder,
                                    std::int32_t runScale, std::int32_t scale) {
    // Save checks the source itself and throws for an unusable one, whatever its caller has
    // filtered.
    if (!Usable(source)) throw std::invalid_argument("HdGenerator.Save: " + source.Name + " has no pixels");
    const Formats::Texture& t = *source.Texture;
    const std::int32_t w = t.Width, h = t.Height, frames = t.Frames;
    // RGBA bytes of one enlarged frame. Example: 32x16 at scale 2 is 64*32*4 = 8192 bytes.
    const std::size_t frameBytes =
        static_cast<std::size_t>(scale) * static_cast<std::size_t>(w) * static_cast<std::size_t>(scale) *
        static_cast<std::size_t>(h) * 4;
    std::vector<std::uint8_t> strip(frameBytes * static_cast<std::size_t>(frames));
    for (std::int32_t f = 0; f < frames; ++f) {
        const Formats::Png::Image up = Formats::Png::Decode(Engine::ReadAllBytes(out / FrameFile(source, f)));
        // The upscaler's image must be exactly runScale times the bordered size; anything else
        // throws a FormatError naming the size it made.
        if (up.Width != runScale * (w + 2 * Border) || up.Height != runScale * (h + 2 * Border))
            throw Engine::FormatError(Engine::Cat(source.Name, ": the upscaler made ", up.Width, " x ", up.Height));
        const std::vector<std::uint8_t> rgba = UpscaleImages::Output(
            up.Rgba, runScale, TextureExport::Frame(t, *source.Palette, f), w, h, Border, scale, source.Alpha);
        // Frames are stacked top to bottom: frame f starts at f*frameBytes, so the strip is
        // scale*w wide and scale*h*frames tall.
        std::copy(rgba.begin(), rgba.end(), strip.begin() + static_cast<std::ptrdiff_t>(frameBytes * static_cast<std::size_t>(f)));
    }
    const std::size_t indices = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(frames);
    // The strip gets an alpha channel only when some pixel among the first w*h*frames indices uses
    // palette index 0.
    const bool alpha = std::find(t.Pixels.begin(), t.Pixels.begin() + static_cast<std::ptrdiff_t>(indices), 0) !=
                       t.Pixels.begin() + static_cast<std::ptrdiff_t>(indices);
    const std::string file = FileOf(source.Level, source.Name, source.Key, source.Kind);
    const fs::path path = folder / file;
    fs::create_directories(path.parent_path());
    // The atomic write replaces an existing file only with a whole new one.
    Engine::WriteFileAtomic(path, Formats::Png::Encode(strip, scale * w, scale * h * frames, alpha));
    // The entry records the source's size, frame count and safe name along with the file it was
    // written to.
    return {source.Key, source.Level, SafeName(source.Name), w, h, frames, file};
}

// ---- The mod folder -----------------------------------------------------------------------

HdManifest HdGenerator::Current(const fs::path& folder, std::string_view model, std::int32_t scale) {
    std::optional<HdManifest> loaded = HdManifest::Load(folder);
    // A format 1 manifest with the same model and scale is kept as it is.
    if (loaded && loaded->Format == 1 && loaded->Model == model && loaded->Scale == scale) return std::move(*loaded);
    if (loaded)
        for (const auto& [key, entry] : loaded->Entries) RemoveQuietly(folder / entry.File);
    // An empty manifest, so every source of this run is queued.
    HdManifest fresh;
    fresh.Format = 1;
    fresh.Model = std::string(model);
    fresh.Scale = scale;
    return fresh;
}

void HdGenerator::Prune(const fs::path& folder, HdManifest& manifest, std::int32_t level,
                        const std::vector<HdSource>& sources) {
    // Only entries of the given level are checked; other levels are left alone.
    std::unordered_set<std::string> keys;
    for (const HdSource& s : sources) keys.insert(s.Key);
    std::vector<std::string> gone;
    for (const auto& [key, entry] : manifest.Entries)
        if (entry.Level == level && !keys.contains(key)) gone.push_back(key);
    // Keys are gathered first and erased afterwards, so the map is not changed while it is being
    // walked.
    for (const std::string& key : gone) {
        RemoveQuietly(folder / manifest.Entries.at(key).File);
        manifest.Entries.erase(key);
    }
}

int HdGenerator::Migrate(const fs::path& userFolder) {
    const fs::path old = userFolder / "textures-hd", folder = FolderIn(userFolder);
    const std::optional<HdManifest> previous = HdManifest::Load(old);
    // Acts only when the old folder has a manifest and the new one has none; returns 0 otherwise.
    if (!previous || HdManifest::Load(folder)) return 0;
    HdManifest moved;
    moved.Model = previous->Model;
    moved.Scale = previous->Scale;
    moved.Format = previous->Format;
    for (const auto& [key, entry] : previous->Entries) {
        std::error_code error;
        // Entries whose file is gone are skipped and do not reach the new manifest.
        if (!fs::is_regular_file(old / entry.File, error)) continue;
        HdManifest::Entry now = entry;
        // Every migrated file is placed under the textures path, whatever kind its source was.
        now.File = FileOf(entry.Level, entry.Name, entry.Key, Mods::ModImages::Kind::Textures);
        const fs::path target = folder / now.File;
        fs::create_directories(target.parent_path());
        MoveFile(old / entry.File, target);
        moved.Entries.set(key, std::move(now));
    }
    fs::create_directories(folder);
    moved.Save(folder);
    WriteInfo(folder, previous->Model, previous->Scale);
    // The old folder is removed entirely once the new manifest and mod.txt are written; this
    // throws on failure.
    fs::remove_all(old);
    return static_cast<int>(moved.Entries.size());
}

fs::path HdGenerator::ToolIn(const fs::path& userFolder) {
    return userFolder / "tools" / "realesrgan";
}

fs::path HdGenerator::FolderIn(const fs::path& userFolder) {
    return userFolder / "mods" / "hd-textures";
}

Mods::ModInfo HdGenerator::Info(std::string_view model, std::int32_t scale) {
    return {"hd-textures", "HD textures (Real-ESRGAN)", "made on this computer", "",
            Engine::Cat(model, ", ", scale, "x"), -100};
}

std::string HdGenerator::FileOf(std::int32_t level, std::string_view name, std::string_view key,
                                Mods::ModImages::Kind kind) {
    std::string file = kind == Mods::ModImages::Kind::Images ? "images/" : "textures/";
    if (level != 0) file += Mods::ModImages::LevelFolder(level) + "/";
    return Engine::Cat(file, SafeName(name), "@", key, ".png");
}

std::string HdGenerator::FrameFile(const HdSource& source, std::int32_t frame) {
    // Example: key "k" and frame 2 give "k_2.png" in the work folder.
    return Engine::Cat(source.Key, "_", frame, ".png");
}

std::string HdGenerator::Sizes(std::int32_t level, const std::vector<HdSource>& sources, std::int32_t scale) {
    // Sums full mip-chain sizes per frame for each texture at its own size and at the HD size,
    // then truncates both to MB.
    std::int64_t colour = 0, hd = 0;
    for (const HdSource& s : sources) {
        const Formats::Texture& t = *s.Texture;
        colour += Engine::Render::ColourMips::ChainSize(t.Width, t.Height) * t.Frames;
        hd += Engine::Render::ColourMips::ChainSize(scale * t.Width, scale * t.Height) * t.Frames;
    }
    return Engine::Cat("LEVEL", level, ": ", sources.size(), " textures, colour textures ", colour / MiB, " MB, HD ",
                       hd / MiB, " MB");
}

// Works by code point, not byte: each becomes one character, and anything but an ASCII letter,
// digit, '-' or '_', invalid UTF-8 included, becomes '_'. Example: "Tür 2" gives "T_r_2".
std::string HdGenerator::SafeName(std::string_view text) {
    std::string safe;
    for (std::size_t at = 0; at < text.size();) {
        const Engine::CodePoint c = Engine::DecodeUtf8(text, at);
        const char32_t v = c.Value;
        const bool keep = c.Valid && ((v >= U'a' && v <= U'z') || (v >= U'A' && v <= U'Z') ||
                                      (v >= U'0' && v <= U'9') || v == U'-' || v == U'_');
        safe += keep ? static_cast<char>(v) : '_';
        at += c.Length;
    }
    return safe;
}

std::int64_t HdGenerator::FolderBytes(const fs::path& folder) {
    std::int64_t bytes = 0;
    std::error_code error;
    // A directory error ends the walk and returns the bytes counted so far; a file whose type or
    // size cannot be read is skipped.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError)) continue;
        const std::uintmax_t size = it->file_size(sizeError);
        if (!sizeError) bytes += static_cast<std::int64_t>(size);
    }
    return bytes;
}

} // namespace Qel::Game::HdTextures
