/*
 * Runs the end-of-level set piece. Start takes the runtime and the arena named by its
 * CurrentArena, queues that arena's tearable triangles highest first, freezes the player character
 * and shakes the view. Each Update tears off as many triangles as Runtime->Draw(8) returns, orbits
 * and lifts the pieces around the player, and turns and raises him. Once his rise speed passes 3,
 * it tilts the camera to the arena's limit, and only then ramps the white flash until Finished
 * fires. The static helpers read triangle geometry from the arena's index and vertex lists.
 */
#include "game/scripts/EndLevel.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <cmath>
#include <cstddef>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "formats/Arena.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

namespace {

// The triangles of the arena whose flags, material and three corners are all there.
std::int32_t UsableTriangles(const Formats::Arena& arena) {
    // Capping at the shortest list keeps every triangle below n in range for the flag, material
    // and index reads.
    const std::size_t n = std::min({arena.Materials.size(), arena.TriangleFlags.size(), arena.Indices.size() / 3});
    return static_cast<std::int32_t>(n);
}

// The three corners of a triangle.
std::array<Vector3, 3> Corners(const Formats::Arena& arena, std::int32_t triangle) {
    // Converting to size_t before multiplying keeps the offset out of int arithmetic.
    const auto first = 3 * static_cast<std::size_t>(triangle);
    return {arena.Vertices[static_cast<std::size_t>(arena.Indices[first])],
            arena.Vertices[static_cast<std::size_t>(arena.Indices[first + 1])],
            arena.Vertices[static_cast<std::size_t>(arena.Indices[first + 2])]};
}

// Sine and cosine of degrees, exact at the quarter turns that a plane turn meets most.
std::pair<float, float> SinCos(float degrees) {
    constexpr float near = 0.001f;
    if (std::fabs(degrees) < near) return {0.0f, 1.0f};
    if (std::fabs(degrees - 90.0f) < near) return {1.0f, 0.0f};
    if (std::fabs(degrees - 180.0f) < near) return {0.0f, -1.0f};
    if (std::fabs(degrees + 90.0f) < near) return {-1.0f, 0.0f};
    // Away from the four quarter turns, the value goes through radians as usual.
    const float r = Engine::Radians(degrees);
    return {std::sin(r), std::cos(r)};
}

} // namespace

const std::string& EndLevel::Arena() const {
    // A static empty string lets the reference stay valid when there is no torn arena.
    static const std::string none;
    return TornArena ? TornArena->Name : none;
}

void EndLevel::Start(ScriptRuntime& runtime) {
    Runtime = &runtime;
    // With no arena of that name, the queue stays empty and nothing tears, but the rest of the set
    // piece still runs.
    TornArena = runtime.Level.ArenaNamed(runtime.CurrentArena);
    if (TornArena) {
        for (std::int32_t t : HighestFirst(runtime.Level, *TornArena)) TearQueue.push_back(t);
    }
    runtime.Vuzo.Frozen = true;
    runtime.Vuzo.NoLookDown = true;
    runtime.RaiseShake(5);
}

void EndLevel::Update(float ticks) {
    if (Done || Runtime == nullptr) return;
    Player::Vuzo& k = Runtime->Vuzo;

    // Tearing comes first, so new pieces already move on this tick.
    TearOff(Runtime->Draw(8));
    MovePieces(k.Position, ticks);

    // The turn speed grows by 0.15 a tick up to 2.5 degrees a tick. For example, it is 1.5 after
    // 10 ticks.
    Spin = std::min(2.5f, Spin + 0.15f * ticks);
    k.Yaw -= Spin * ticks;

    Rise = RiseSpeed(Rise, ticks);
    k.Position.Z += ticks * Rise;

    Time += ticks;
    // The pose frame is the count of whole ticks elapsed; the pose switches once Time reaches
    // TakeoffFrames.
    const std::int32_t frame = Engine::SaturatingInt(std::trunc(Time));
    k.PoseOverride = Player::Vuzo::Pose{static_cast<float>(TakeoffFrames) > Time ? "K_TAKEOF" : "K_FLOATC", frame};

    // Starting from 0, RiseSpeed passes 3 after about 120 ticks; until then, nothing further
    // happens.
    if (Rise <= 3.0f) return;

    const Formats::Dti::ArenaEntry* entry = Runtime->Level.EntryNamed(Arena());
    const float p = entry ? entry->Pitch : 4.0f;
    // With no entry, pitch 4 gives a limit of -32, which a tilt of 0.75 a tick reaches in about 43
    // ticks. A limit at or above 0 skips the tilt.
    const float limit = (-60.0f - p) / 2.0f;
    if (Tilt > limit) {
        Tilt = std::max(Tilt - 22.5f * ticks / 30.0f, limit);
        k.CameraPitch = Tilt;
        return;
    }

    Flash += 8.0f * ticks;
    k.WhiteFlash = std::max(k.WhiteFlash, std::min(255.0f, Flash));
    // At 8 a tick, this takes about 38 ticks. Done is set before Finished fires, so Finished fires
    // once and later updates do nothing.
    if (Flash > 300.0f) {
        Done = true;
        Finished();
    }
}

void EndLevel::TearOff(std::int32_t n) {
    if (TornArena == nullptr) return;
    for (std::int32_t i = 0; i < n && !TearQueue.empty(); ++i) {
        const std::int32_t t = TearQueue.front();
        TearQueue.pop_front();
        // Torn tells the level view which triangles to leave out of the arena.
        Torn.push_back(t);
        Piece piece;
        piece.Triangle = t;
        piece.Position = Centre(*TornArena, t);
        Pieces.push_back(piece);
    }
}

void EndLevel::MovePieces(Vector3 centre, float ticks) {
    // Walking backwards lets erase at i go without skipping the next piece.
    for (std::size_t i = Pieces.size(); i-- > 0;) {
        Piece& piece = Pieces[i];
        piece.Rise += 0.025f * ticks;
        piece.Turn = std::min(2.5f, piece.Turn + 0.15f * ticks);

        // A plane rotation by Turn x ticks degrees about the centre. For example, a turn of 90
        // moves (dx, dy) = (10, 0) to (0, 10).
        const auto [s, c] = SinCos(piece.Turn * ticks);
        const float dx = piece.Position.X - centre.X;
        const float dy = piece.Position.Y - centre.Y;
        piece.Position.X = centre.X + dx * c - dy * s;
        piece.Position.Y = centre.Y + dx * s + dy * c;

        piece.Position.Z += ticks * piece.Rise;
        piece.Angle += ticks * piece.Turn;
        // The centre is the player's position, which rises too, so the pieces must outrise him to
        // be dropped.
        if (piece.Position.Z > centre.Z + 500.0f) Pieces.erase(Pieces.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::string EndLevel::Describe() const {
    return Engine::Cat("end of level: torn ", Torn.size(), ", pieces ", Pieces.size(), ", rise ",
                       Engine::FormatFixed(Rise, 2), ", tilt ", Engine::FormatFixed(Tilt, 1), ", flash ",
                       Engine::FormatFixed(Flash, 0));
}

std::vector<std::int32_t> EndLevel::HighestFirst(const Game::Level::LevelData& level, const Formats::Arena& arena) {
    const std::vector<const Formats::TextureArchive*> archives = level.ArchivesOf(arena);
    std::vector<std::int32_t> order;
    const std::int32_t n = UsableTriangles(arena);
    for (std::int32_t t = 0; t < n; ++t) {
        const auto i = static_cast<std::size_t>(t);
        if ((arena.TriangleFlags[i] & 0x10) != 0) continue;
        if (!Level::MaterialResolver::IsDrawn(arena.Materials[i], arena.MaterialNames, archives)) continue;
        order.push_back(t);
    }
    std::vector<std::pair<float, std::int32_t>> tops;
    tops.reserve(order.size());
    // A corner that is not a number counts as the lowest, so that the order stays strict.
    for (std::int32_t t : order) {
        const float top = Top(arena, t);
        tops.emplace_back(std::isnan(top) ? -std::numeric_limits<float>::infinity() : top, t);
    }
    // The stable sort on a descending top keeps equal tops in triangle index order.
    std::stable_sort(tops.begin(), tops.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < tops.size(); ++i) order[i] = tops[i].second;
    return order;
}

float EndLevel::Top(const Formats::Arena& arena, std::int32_t triangle) {
    const auto c = Corners(arena, triangle);
    return std::max({c[0].Z, c[1].Z, c[2].Z});
}

Vector3 EndLevel::Centre(const Formats::Arena& arena, std::int32_t triangle) {
    const auto c = Corners(arena, triangle);
    return (c[0] + c[1] + c[2]) / 3.0f;
}

float EndLevel::RiseSpeed(float speed, float ticks) {
    float s = speed + 0.025f * ticks;
    // The extra step is checked after the base step. For example, speed 3 and one tick gives
    // 3.025, then 3.075.
    if (s > 3.0f) s += 0.05f * ticks;
    return s;
}

} // namespace Qel::Game::Scripts
