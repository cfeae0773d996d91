/*
 * Parses model animations in two layouts, the game's (Parse) and the beta demo's (ParseBeta):
 * counts, track offsets and per-frame root motion, then the path table and track names, read by
 * ReadPathsAndTracks for both. Only each track's position is recorded; the animation keeps the
 * whole shared byte buffer so that Bake can later find a part's track by its lower-cased name and
 * decode it with DecodeTrack, which hands beta tracks to DecodeBetaTrack. Decoded frames are
 * shared read-only arrays, and a delta frame with no change reuses the previous frame's array.
 */
#include "formats/ModelAnimation.h"

#include <bit>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Text.h"
#include "formats/BinReader.h"

namespace Qel::Formats {
namespace {

constexpr std::int64_t TrackNameLength = 12;

void CheckCount(const BinReader& r, std::uint64_t count, std::int64_t size) {
    Bin::Check(r.Data, r.Position, static_cast<std::int64_t>(count) * size);
}

// 1 / (32768 >> (shift mod 32)) in floats; shifts that leave a zero divisor are bad data.
float ShiftScale(std::uint8_t shift, const std::string& animation) {
    // Only the low five bits count: shift 3 and shift 35 both give 32768 >> 3 = 4096, a scale of
    // 1/4096. From 16 on, the shifted value is 0.
    const unsigned s = shift % 32u;
    if (s >= 16) {
        throw Engine::FormatError(Engine::Cat("Animation ", animation, ": matrix track shift ", int{shift},
                                              " leaves no divisor."));
    }
    return 1.0f / static_cast<float>(32768 >> s);
}

// The path table and the track names, laid out alike in the game's and the beta demo's files.
void ReadPathsAndTracks(BinReader& r, const Bytes& data, std::uint32_t frameCount,
                        const std::vector<std::int64_t>& trackPositions, ModelAnimation& animation) {
    std::uint32_t pathCount = r.U32();
    // With zero frames the paths take no bytes, so the check below cannot bound pathCount;
    // requiring it not to exceed the reader's remaining count stops a huge count from driving the
    // loop and the reservation.
    if (frameCount == 0 && pathCount > r.Remaining()) {
        throw Engine::FormatError(Engine::Cat("Animation ", animation.Name, ": ", pathCount, " empty paths."));
    }
    // 12 bytes per vector, one vector per path per frame, all checked before any is read.
    CheckCount(r, std::uint64_t{pathCount} * frameCount, 12);
    animation.Paths.reserve(pathCount);
    for (std::uint32_t p = 0; p < pathCount; ++p) {
        std::vector<Engine::Vector3> path;
        path.reserve(frameCount);
        for (std::uint32_t f = 0; f < frameCount; ++f) path.push_back(r.Vec3());
        animation.Paths.push_back(std::move(path));
    }

    for (std::int64_t track : trackPositions) {
        // The whole name field must be there: a name cut by the end is a read past it.
        Bin::Check(data, track, TrackNameLength);
        animation.Tracks.set(Engine::ToLowerAscii(Bin::Ascii(data, track, TrackNameLength)), track);
    }
}

} // namespace

ModelAnimation ModelAnimation::Parse(std::string name, SharedBytes bytes, std::int64_t position) {
    ModelAnimation animation;
    animation.Name = std::move(name);
    animation.Data = std::move(bytes);
    const Bytes data(*animation.Data);
    BinReader r(data);
    r.Seek(position);
    animation.Speed = r.F32();
    std::uint32_t trackCount = r.U32();
    std::uint32_t frameCount = r.U32();
    CheckCount(r, trackCount, 4);
    std::vector<std::int64_t> trackPositions;
    trackPositions.reserve(trackCount);
    // Stored offsets count from four bytes past position, just after the speed field; adding
    // position + 4 makes them absolute in Data. The sum is formed in 64 bits.
    for (std::uint32_t i = 0; i < trackCount; ++i) trackPositions.push_back(r.U32() + position + 4);

    CheckCount(r, frameCount, 12);
    animation.FrameCount = static_cast<std::int32_t>(frameCount); // fits: the motion is in the data
    animation.Motion.reserve(frameCount);
    for (std::uint32_t f = 0; f < frameCount; ++f) animation.Motion.push_back(r.Vec3());

    ReadPathsAndTracks(r, data, frameCount, trackPositions, animation);
    return animation;
}

ModelAnimation ModelAnimation::ParseBeta(std::string name, SharedBytes bytes, std::int64_t position) {
    ModelAnimation animation;
    animation.Name = std::move(name);
    animation.Data = std::move(bytes);
    animation.Beta = true;
    const Bytes data(*animation.Data);
    BinReader r(data);
    r.Seek(position);
    std::uint32_t trackCount = r.U32();
    std::uint32_t frameCount = r.U32();
    CheckCount(r, trackCount, 4);
    std::vector<std::int64_t> trackPositions;
    trackPositions.reserve(trackCount);
    // Beta offsets count from position itself, since this layout has no speed field.
    for (std::uint32_t i = 0; i < trackCount; ++i) trackPositions.push_back(r.U32() + position);

    // Each frame owns 12 bytes of motion and 24 more bytes in the block that follows all the
    // motion vectors; both are checked at once.
    CheckCount(r, frameCount, 12 + 24);
    animation.FrameCount = static_cast<std::int32_t>(frameCount); // fits: the frames are in the data
    animation.Motion.reserve(frameCount);
    for (std::uint32_t f = 0; f < frameCount; ++f) animation.Motion.push_back(r.Vec3());
    // The 24-byte-per-frame block after the motion is skipped whole so the path table is read from
    // its end.
    r.Skip(std::int64_t{24} * frameCount);

    ReadPathsAndTracks(r, data, frameCount, trackPositions, animation);
    return animation;
}

bool ModelAnimation::Animates(const Model& model) const {
    for (const auto& part : model.Parts) {
        if (Tracks.contains(Engine::ToLowerAscii(part.Name))) return true;
    }
    return false;
}

std::vector<Pose> ModelAnimation::Bake(const Model& model) const {
    // A negative FrameCount is taken as zero frames, giving no poses.
    const std::size_t frames = FrameCount > 0 ? static_cast<std::size_t>(FrameCount) : 0;
    std::vector<std::vector<SharedVertices>> tracks(model.Parts.size());
    for (std::size_t p = 0; p < model.Parts.size(); ++p) {
        const auto& part = model.Parts[p];
        // The lookup uses the lower-cased part name, so track names match parts regardless of
        // ASCII case.
        const std::int64_t* track = Tracks.find(Engine::ToLowerAscii(part.Name));
        if (!track) continue;
        tracks[p] = DecodeTrack(*track, static_cast<std::int32_t>(part.Vertices->size()));
        // A track with fewer arrays than FrameCount throws; extra arrays, such as the one a delta
        // track gives for zero frames, are left unused.
        if (tracks[p].size() < frames) {
            throw Engine::FormatError(Engine::Cat("Animation ", Name, ": the track of part ", part.Name, " has ",
                                                  tracks[p].size(), " frames of ", FrameCount, "."));
        }
    }
    std::vector<Pose> poses(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        poses[f].reserve(model.Parts.size());
        for (std::size_t p = 0; p < model.Parts.size(); ++p) {
            // A part with no track (its tracks entry left empty) poses with the model's own array
            // in every frame.
            poses[f].push_back(tracks[p].empty() ? model.Parts[p].Vertices : tracks[p][f]);
        }
    }
    return poses;
}

std::vector<SharedVertices> ModelAnimation::DecodeTrack(std::int64_t position, std::int32_t vertexCount) const {
    const Bytes data(*Data);
    // The float at position + 16 is both the delta scale and the coding switch: with the sign bit
    // masked off, +0 and -0 both select matrix coding.
    const std::uint32_t scaleBits = Bin::U32(data, position + 16);
    const float scale = std::bit_cast<float>(scaleBits);
    // Beta tracks skip the switch and are always decoded as deltas with this scale.
    if (Beta) return DecodeBetaTrack(position, vertexCount, scale);
    const std::size_t vertices = vertexCount > 0 ? static_cast<std::size_t>(vertexCount) : 0;
    const std::size_t frames = FrameCount > 0 ? static_cast<std::size_t>(FrameCount) : 0;
    std::vector<SharedVertices> result;

    BinReader r(data);
    if ((scaleBits & 0x7FFFFFFFu) == 0) {
        // Matrix coding: shifts, base vertices, then 12 s16 entries a frame.
        r.Seek(position + 20);
        // Two shift bytes at position + 20 and + 21, then the base vertices from position + 22.
        const float rotation = ShiftScale(r.U8(), Name);
        const float translation = ShiftScale(r.U8(), Name);
        CheckCount(r, vertices, 12);
        VertexArray base;
        base.reserve(vertices);
        for (std::size_t i = 0; i < vertices; ++i) base.push_back(r.Vec3());
        CheckCount(r, frames, 24);
        result.reserve(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            float m[12];
            for (float& v : m) v = static_cast<float>(r.S16());
            VertexArray out;
            out.reserve(vertices);
            for (const auto& p : base) {
                // Rows of three rotation entries scaled by the rotation shift, plus a translation
                // entry scaled by the translation shift: with rotation shift 1 (1/16384), m[0] =
                // 16384 keeps x; with translation shift 9 (1/64), m[3] = 64 adds 1 to x.
                out.emplace_back((m[0] * p.X + m[1] * p.Y + m[2] * p.Z) * rotation + m[3] * translation,
                                 (m[4] * p.X + m[5] * p.Y + m[6] * p.Z) * rotation + m[7] * translation,
                                 (m[8] * p.X + m[9] * p.Y + m[10] * p.Z) * rotation + m[11] * translation);
            }
            result.push_back(ShareVertices(std::move(out)));
        }
        return result;
    }

    // Delta coding: frame 0's positions, then signed byte deltas at key frames.
    r.Seek(position + 20);
    CheckCount(r, vertices, 12);
    VertexArray working;
    working.reserve(vertices);
    for (std::size_t i = 0; i < vertices; ++i) working.push_back(r.Vec3());
    result.reserve(frames > 0 ? frames : 1);
    // working is copied, so the deltas added to it later never alter arrays already stored.
    result.push_back(ShareVertices(working));
    // The next key frame number follows the base vertices, and each key frame's deltas are
    // followed by the next key.
    std::int32_t key = r.S16();
    for (std::size_t f = 1; f < frames; ++f) {
        // A key of 0, a negative key or one already passed is never met again, so every later
        // frame reuses the last array and no more bytes are read.
        if (static_cast<std::int64_t>(f) == key) {
            CheckCount(r, vertices, 3);
            for (auto& p : working) {
                // Each byte is a signed delta: 0xFE is -2, which with a scale of 0.25 moves the
                // coordinate by -0.5.
                float dx = static_cast<std::int8_t>(r.U8());
                float dy = static_cast<std::int8_t>(r.U8());
                float dz = static_cast<std::int8_t>(r.U8());
                p += Engine::Vector3(dx, dy, dz) * scale;
            }
            key = r.S16();
            result.push_back(ShareVertices(working));
        } else {
            result.push_back(result.back()); // unchanged: the previous frame's array
        }
    }
    return result;
}

std::vector<SharedVertices> ModelAnimation::DecodeBetaTrack(std::int64_t position, std::int32_t vertexCount,
                                                            float scale) const {
    const Bytes data(*Data);
    const std::size_t vertices = vertexCount > 0 ? static_cast<std::size_t>(vertexCount) : 0;
    const std::size_t frames = FrameCount > 0 ? static_cast<std::size_t>(FrameCount) : 0;
    BinReader r(data);
    r.Seek(position + 20);
    CheckCount(r, vertices, 12);
    VertexArray working;
    working.reserve(vertices);
    for (std::size_t i = 0; i < vertices; ++i) working.push_back(r.Vec3());
    // Every later frame carries three bytes per vertex, all checked at once before decoding.
    if (frames > 1) CheckCount(r, (frames - 1) * vertices, 3);
    std::vector<SharedVertices> result;
    result.reserve(frames > 0 ? frames : 1);
    result.push_back(ShareVertices(working));
    for (std::size_t f = 1; f < frames; ++f) {
        for (auto& p : working) {
            float dx = static_cast<std::int8_t>(r.U8());
            float dy = static_cast<std::int8_t>(r.U8());
            float dz = static_cast<std::int8_t>(r.U8());
            p += Engine::Vector3(dx, dy, dz) * scale;
        }
        result.push_back(ShareVertices(working));
    }
    return result;
}

} // namespace Qel::Formats
