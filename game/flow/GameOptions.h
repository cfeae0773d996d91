#pragma once
// The parsed command line for the game loop. The fields are listed once (GAME_OPTIONS_FIELDS):
// the text form and equality walk that one list in its order.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FieldTable.h"
#include "engine/platform/DisplayModes.h"
#include "engine/render/GpuBackend.h"
#include "engine/render/Lighting.h"
#include "engine/render/Stereo.h"
#include "game/flow/Settings.h"
#include "game/flow/TestPresses.h"
#include "game/play/ViewerOptions.h"

namespace Qel::Game::Flow {

// The first screen of the run.
enum class Start { Menu = 0, Level = 1, Statistics = 2, Briefing = 3, EndMovie = 4, Stream = 5, Fall = 6 };
// Whether the run shows its window.
enum class Display { Window = 0, Hidden = 1 };
// The page the main menu opens on.
enum class MenuPage { Main = 0, Options = 1, Controls = 2, Gamepad = 3, BetaLevels = 4, TouchLayout = 5 };

std::string_view ToString(Start v);
std::string_view ToString(Display v);
std::string_view ToString(MenuPage v);

#define GAME_OPTIONS_FIELDS(X, R)                                                    \
    X(Flow::Start, Start, Flow::Start::Menu)                                         \
    X(Play::ViewerOptions, Level, {})                                                \
    X(Flow::Display, Display, Flow::Display::Window)                                 \
    X(MenuPage, Page, MenuPage::Main)                                                \
    X(bool, Splash, true)                                                            \
    X(std::optional<std::int32_t>, Phase, {})                                        \
    X(std::vector<std::int32_t>, Counts, {})                                         \
    X(std::optional<std::int32_t>, Towns, {})                                        \
    X(std::optional<std::string>, Load, {})                                          \
    X(std::optional<std::string>, Save, {})                                          \
    X(std::optional<std::string>, Screenshot, {})                                    \
    X(float, Wait, 0)                                                                \
    X(std::optional<std::int32_t>, Health, {})                                       \
    X(std::optional<Flow::Graphics>, Graphics, {})                                   \
    X(std::optional<bool>, Gore, {})                                                 \
    X(std::optional<Engine::Render::Stereo>, Stereo, {})                             \
    X(std::optional<float>, StereoSeparation, {})                                    \
    X(std::optional<float>, StereoConvergence, {})                                   \
    X(std::optional<float>, Gamma, {})                                               \
    X(std::optional<Engine::Render::EffectQuality>, Quality, {})                     \
    X(std::optional<TestPresses>, Presses, {})                                       \
    X(std::optional<std::vector<std::string>>, Mods, {})                             \
    X(std::optional<float>, Perf, {})                                                \
    X(std::optional<std::string>, Gpu, {})                                           \
    X(std::optional<Engine::Resolution>, HiddenSize, {})                             \
    X(Engine::Render::HiddenFrames, HiddenFrames, Engine::Render::HiddenFrames::Offscreen) \
    X(std::optional<std::string>, RecordAudio, {})                                   \
    X(std::function<void()>, Import, {})

// Built with named fields (aggregate initialisation); the command line fills every field but
// Import, which becomes the menu context's import callback when a host sets it.
struct GameOptions {
    QEL_FIELDS(GameOptions, GAME_OPTIONS_FIELDS)

    // Every field but Import equal: floats as values, lists and records by content, optionals
    // by presence and value.
    bool operator==(const GameOptions& o) const;
    // "GameOptions { Start = Menu, Level = ViewerOptions { ... }, ... }": an absent optional
    // prints nothing, a set Import prints "callback".
    std::string ToString() const;
};

} // namespace Qel::Game::Flow
