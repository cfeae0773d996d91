/*
 * Builds the menu context from the engine objects and the data folder, and keeps one cached set of
 * mod images for menu pictures. The cache is keyed by the joined locations of the enabled mod
 * files. ScanMods empties the cache, so the next MenuImages call reopens the images even when the
 * key is unchanged. ApplySettings sends the settings to the engine and writes them to disk in one
 * call. SoundOf and BytesOf keep no state.
 */
#include "game/menu/Ui.h"

#include <stdexcept>

#include "engine/audio/Sound.h"
#include "engine/core/AtomicFile.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Wav.h"
#include "game/flow/Settings.h"
#include "game/tools/mods/ModFiles.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Menu {

namespace {

Formats::Fti ReadTexts(const Formats::QelData& data) {
    return Formats::Fti(Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(data.Root, Ui::TextsFile)));
}

std::filesystem::path ModsFolder(const std::filesystem::path& userFolder) {
    return userFolder / "mods";
}

} // namespace

Ui::Ui(const Formats::QelData& data, Engine::Window& window, Engine::Render::Renderer& renderer,
       Engine::AudioDevice& audio, Engine::Input& input, Game::Flow::Settings& settings,
       std::filesystem::path userFolder)
    : Data(data), Window(window), Renderer(renderer), Audio(audio), Input(input), Settings(settings),
      UserFolder(std::move(userFolder)), Texts(ReadTexts(Data)), View(renderer), Beta(Formats::BetaDemo::Find(&Data)),
      Mods(Game::Mods::ModCatalog::Scan(ModsFolder(UserFolder))) {}

void Ui::ScanMods() {
    Mods.Close();
    Mods = Game::Mods::ModCatalog::Scan(ModsFolder(UserFolder));
    // Clearing both the images and the key makes the next MenuImages reopen from the new catalog,
    // even if the enabled mods' locations have not changed.
    menuImages_.reset();
    menuKey_.clear();
}

std::shared_ptr<Game::Mods::ModImages> Ui::MenuImages() {
    auto files = Mods.Files(Settings);
    std::string key;
    // The key joins each enabled file's Where("") with '|', so two files located at a and b give
    // "a|b". Changing the order or the set of enabled mods changes the key.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) key += '|';
        key += files[i]->Where("");
    }
    // The cached images are reused only when they exist and were opened for exactly this key.
    if (menuImages_ && key == menuKey_) return menuImages_;
    menuImages_ = Game::Mods::ModImages::Open(files, std::nullopt);
    menuKey_ = std::move(key);
    return menuImages_;
}

std::shared_ptr<Game::Mods::ModImages> Ui::CanvasMods(std::optional<std::int32_t> level) {
    if (Settings.graphics != Flow::Graphics::Enhanced) return nullptr;
    // Images for a level are never cached: each call with a level opens a new set.
    if (!level) return MenuImages();
    return Game::Mods::ModImages::Open(Mods.Files(Settings), level);
}

void Ui::ApplySettings() {
    Settings.Apply(Audio, Window, Renderer, Input);
    Settings.Save(UserFolder / SettingsFile);
}

void Ui::Present(const std::optional<std::filesystem::path>& shot) {
    Renderer.Present(Engine::Render::View{}, Black, shot);
}

std::shared_ptr<const Engine::Sound> Ui::SoundOf(std::span<const std::uint8_t> wav, bool looping) {
    std::optional<Formats::Wav> sound;
    try {
        // Parse returning none (not WAV data) and throwing out_of_range (a format chunk cut short)
        // both end in nullptr.
        sound = Formats::Wav::Parse(wav);
    } catch (const std::out_of_range&) {
        return nullptr; // a format chunk cut short: no sound
    }
    if (!sound) return nullptr;
    return Engine::Sound::FromPcm(sound->Data, sound->Channels, sound->SampleRate, sound->BitsPerSample, looping);
}

std::vector<std::uint8_t> Ui::BytesOf(const Formats::Bni& archive, const std::string& name) {
    return archive.Index.GetBytes(name);
}

} // namespace Qel::Game::Menu
