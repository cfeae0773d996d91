#pragma once
// The start and test options a level play screen is built with. The entry point fills one from
// the command line for the first level; later levels get fresh options that keep only Level
// and Sound. The fields are listed once (VIEWER_OPTIONS_FIELDS): the text form, equality and the
// hash walk that one list in its order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/FieldTable.h"
#include "engine/core/Math.h"
#include "game/scripts/StrikeScene.h"
#include "game/tools/FrameDump.h"
#include "game/tools/TeleportTarget.h"

namespace Qel::Game::Play {

enum class SoundMode { On = 0, Muted = 1 };
enum class SoakRoute { Stay = 0, Tour = 1 };
enum class BomberTest { Ride = 0, Drop = 1 };
enum class BetaRoll { Left = 0, Right = 1 };

std::string_view ToString(SoundMode v);
std::string_view ToString(SoakRoute v);
std::string_view ToString(BomberTest v);
std::string_view ToString(BetaRoll v);

// The sniper test's zoom and pitch.
using SniperSetup = std::pair<float, float>;

#define VIEWER_OPTIONS_FIELDS(X, R)                                \
    X(std::int32_t, Level, 0)                                      \
    X(std::optional<Engine::Vector3>, Position, {})                \
    X(std::optional<float>, Yaw, {})                               \
    X(float, Pitch, 0)                                             \
    X(SoundMode, Sound, SoundMode::On)                             \
    X(std::optional<std::string>, Screenshot, {})                  \
    X(float, Wait, 0)                                              \
    X(float, Walk, 0)                                              \
    X(float, Look, 0)                                              \
    X(float, Delay, 0)                                             \
    X(bool, Jump, false)                                           \
    X(bool, Fire, false)                                           \
    X(std::vector<std::string>, Give, {})                          \
    X(bool, Use, false)                                            \
    X(bool, Fly, false)                                            \
    X(bool, Profile, false)                                        \
    X(bool, Trace, false)                                          \
    X(std::optional<SniperSetup>, Sniper, {})                      \
    X(float, Zoom, 0)                                              \
    X(bool, SniperFire, false)                                     \
    X(std::optional<Scripts::StrikeScene::Plane>, Strike, {})      \
    X(bool, Die, false)                                            \
    X(std::optional<std::int32_t>, Event, {})                      \
    X(std::optional<Tools::TeleportTarget>, Teleport, {})          \
    X(std::optional<std::string>, Kill, {})                        \
    X(std::optional<std::string>, Ride, {})                        \
    X(std::optional<BomberTest>, Bomber, {})                       \
    X(std::optional<std::string>, Snapshot, {})                    \
    X(std::optional<std::int32_t>, Soak, {})                       \
    X(SoakRoute, Route, SoakRoute::Stay)                           \
    X(std::optional<std::int32_t>, BetaTeleport, {})               \
    X(std::optional<BetaRoll>, Roll, {})                           \
    X(std::optional<std::string>, Console, {})                     \
    X(std::optional<Tools::FrameDump>, Frames, {})                 \
    X(std::optional<std::int32_t>, FrameRate, {})

// Built with named fields (aggregate initialisation; unset fields keep their defaults); a copy
// with changes is a copy and an assignment.
struct ViewerOptions {
    QEL_FIELDS(ViewerOptions, VIEWER_OPTIONS_FIELDS)

    // Every field equal: floats as values, lists and records by content, optionals by presence
    // and value.
    bool operator==(const ViewerOptions& o) const;
    // "ViewerOptions { Level = 7, Position = , ... }": an absent optional prints nothing.
    std::string ToString() const;
    std::size_t Hash() const;
};

} // namespace Qel::Game::Play

template <> struct std::hash<Qel::Game::Play::ViewerOptions> {
    std::size_t operator()(const Qel::Game::Play::ViewerOptions& o) const noexcept { return o.Hash(); }
};
