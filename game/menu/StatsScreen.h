#pragma once
// The screen between two levels and before the first one: a queue of picture pages on the
// 600 x 360 menu content, each faded in and out. The intermission picture; the debriefing of
// the level just played and the briefing of the next one, teletyped over the level's map; and
// the score page, which counts the level's statistics up row by row with sounds and then shows
// the collected heads. After the score the campaign moves on to the next level and the
// embedded save prompt offers a save before that level's briefing; once the queue is empty the
// screen returns Event::Fall.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Sound.h"
#include "engine/core/Math.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/RandomSource.h"
#include "formats/Bni.h"
#include "game/flow/IScreen.h"
#include "game/menu/Fonts.h"
#include "game/menu/HeadsView.h"
#include "game/menu/PalettedImage.h"
#include "game/menu/SavePrompt.h"
#include "game/menu/StatsPages.h"
#include "game/scripts/GameStats.h"

namespace Qel::Game::Flow {
class GameState;
class SaveGames;
} // namespace Qel::Game::Flow
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Menu {

class Ui;

class StatsScreen final : public Flow::IScreen {
public:
    enum class Phase { Score = 1, Intermission = 2, Briefing = 3, Debriefing = 4 };

    static constexpr const char* StatsFile = "MISC/STATS.BNI";
    // The y of the debriefing's three pages: the top, the level's own text and the bottom.
    static constexpr std::array<float, 3> DebriefingY{64, 120, 300};
    // The debriefing text's suffix by the town flags' bits 29 to 31.
    static constexpr std::array<const char*, 8> Variants{"S", "S", "F", "S", "SS", "SF", "FS", "FF"};
    // The sounds of the archive; only CGUN loops.
    static constexpr std::array<const char*, 9> SoundNames{"CGUN",  "SNIPER",  "RICO1",   "RICO2",   "RICO3",
                                                           "ALDIE", "XGHEAD1", "XGHEAD2", "TELETYPE"};
    static constexpr Engine::Vector2 HeadLabelAt{300, 255};
    static constexpr int EffectsBus = 0;

    // Where a score row stands, in content units; a size of 256 is text scale 1.
    struct Placement {
        float X = 0;
        float Y = 0;
        float Width = 0;
        float Size = 0;
    };
    // How a row writes its count.
    enum class ValueText { Number, Percent, OutOf };
    // A row of the score page: the FTI text of its label, the count and its maximum from the
    // statistics, where it first shows large and where it moves to once counted.
    struct ScoreRow {
        const char* Label;
        std::int32_t (*Value)(const Scripts::GameStats&);
        std::int32_t (*Maximum)(const Scripts::GameStats&);
        Placement From;
        Placement To;
        ValueText Text;
    };
    // hits x 100 / shots in whole numbers, 0 below one shot; the product is taken in 64 bits
    // and the result clamped to 32.
    static std::int32_t Accuracy(std::int32_t hits, std::int32_t shots);
    static const std::array<ScoreRow, 5> ScoreRows;
    // The row's text for a count.
    static std::string RowText(const ScoreRow& row, std::int32_t count, std::int32_t maximum);

    // Reads "MISC/STATS.BNI" (missing, it throws the reader's error), the fonts, the heads and
    // the sounds, and starts the first phase. With a first phase the queue drops the phases
    // before it (all but the last when it holds none such). Without a source the sounds draw
    // from an unseeded generator.
    StatsScreen(Menu::Ui& ui, Flow::GameState& state, Flow::SaveGames& saves, StatsPages pages,
                std::optional<Phase> first = std::nullopt, std::unique_ptr<Engine::RandomSource> random = nullptr);
    ~StatsScreen() override;
    StatsScreen(const StatsScreen&) = delete;
    StatsScreen& operator=(const StatsScreen&) = delete;

    Flow::Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    // "save prompt" while the prompt is open, else "statistics: " and the phase.
    std::vector<std::string> Status() const override;
    Flow::Typing Typing() const override;
    // Stops every voice.
    void Dispose() override;

    // The level's place in the campaign order, 0 outside it.
    static std::int32_t IndexOf(std::int32_t level);

    // Begins the phase: the log line, its fades, its picture and pages.
    void Start(Phase phase);
    // The archive's picture of that name (a 768-byte palette, then the image) under the page
    // palette, or a mod image of the name; none when the entry is absent or damaged.
    std::optional<PalettedImage> LoadImage(const std::string& name);
    // Colours 0-63 from the system palette, 64-255 from the given one.
    std::vector<std::uint8_t> PageRgb(std::span<const std::uint8_t> palette) const;

    void Update(float seconds);
    // Whether the page is done.
    bool UpdatePage(float seconds, float speed);
    // The teletype: 15 characters a second, 60 when fast; whether the last page is typed.
    bool UpdateTyping(float seconds);
    void EndPhase();
    void NextPhase();
    void Draw();
    // The page's lines up to the limit of typed characters (-1: all of it), with the blinking
    // cursor after the last started line while it is not whole.
    void DrawTyped(std::span<const std::uint8_t> page, float y, std::int32_t limit);

    void StartScore();
    bool UpdateScore(float seconds, float speed);
    void UpdateRow(float seconds, float speed);
    void CountRow(float seconds, float speed);
    bool UpdateHeads(float seconds, float speed);
    void DrawScore(bool shown);

    // Starts a short sound in the first free of the four slots, else in the first.
    void Play(const std::string& name);

    Menu::Ui& Ui;
    Flow::GameState& GameState;
    Flow::SaveGames& SaveGames;
    Formats::Bni Stats;

private:
    std::shared_ptr<Mods::ModImages> mods_;

public:
    Menu::Fonts Fonts;
    std::vector<std::uint8_t> SystemPalette; // 768 bytes
    HeadsView Heads;
    std::unique_ptr<Engine::RandomSource> RandomSource;

    Engine::OrderedMap<std::string, Engine::SoundRef> Sounds; // null when the archive lacks it
    std::array<int, 4> Voices{};
    int LoopVoice = 0;
    int TypeVoice = 0;

    std::deque<Phase> Phases;
    Phase CurrentPhase = Phase::Briefing;
    std::int32_t LevelIndex = 0;
    std::optional<PalettedImage> Image;
    std::vector<std::vector<std::uint8_t>> Pages;
    std::vector<float> PageY;
    int PageIndex = 0;
    float Typed = 1;
    int TypedShown = 0;

    float FadeIn = 0;
    float FadeOut = -1;
    Engine::Vector4 FadeColour{0, 0, 0, 1};
    float Clock = 0;

    bool AnyPress = false;
    bool BackPressed = false;
    bool Fast = false;

    std::array<std::int32_t, 5> Values{};
    std::array<std::int32_t, 5> Maxima{};
    std::array<float, 5> Counted{};
    std::array<float, 5> RowProgress{-1, -1, -1, -1, -1};
    int Row = 0;
    float RowTimer = 0;
    int RowState = 0;
    std::int32_t HeadsShown = 0;
    float HeadsTimer = 0;

    std::optional<SavePrompt> Prompt;
    Flow::Event Result = Flow::Event::None;

private:
    bool Gore() const;
    // The sound of that name at volume 1 on the effects bus; 0 when it is not loaded.
    int StartSound(const std::string& name);
    bool disposed_ = false;
};

std::string_view ToString(StatsScreen::Phase phase);

} // namespace Qel::Game::Menu
