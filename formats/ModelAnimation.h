#pragma once
// A model animation: per-frame root motion and reference point paths, and per-part vertex
// tracks that are decoded only when a pose is baked. A track is found by its part's name in
// lower case and coded either as a fixed-point 3 x 4 matrix per frame applied to base
// vertices, or as signed byte deltas added at key frames.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/OrderedMap.h"
#include "formats/Model.h"
#include "formats/SharedBytes.h"

namespace Qel::Formats {

class ModelAnimation {
public:
    std::string Name;
    SharedBytes Data = ShareBytes({});
    float Speed = 1;
    std::int32_t FrameCount = 0;
    std::vector<Engine::Vector3> Motion;              // one per frame
    std::vector<std::vector<Engine::Vector3>> Paths;  // per reference point, one per frame
    // Lower-cased part name -> absolute position of the part's track in Data.
    Engine::OrderedMap<std::string, std::int64_t> Tracks;
    bool Beta = false; // tracks use the beta demo's coding

    // The animation at the position; reads the track names but not their data. Throws
    // std::out_of_range when it runs past the end, FormatError for a frame or path count
    // that the bytes cannot hold.
    static ModelAnimation Parse(std::string name, SharedBytes bytes, std::int64_t position);
    // A beta demo animation at the position: no speed (Speed stays 1), track offsets counted
    // from the position, 24 unread bytes per frame after the motion; Beta is set. Throws as
    // Parse does.
    static ModelAnimation ParseBeta(std::string name, SharedBytes bytes, std::int64_t position);

    // Whether a track exists for any part of the model.
    bool Animates(const Model& model) const;
    // The pose of every frame on the model: FrameCount poses, each with one vertex array per
    // part. Parts without a track share the model's own array in every frame. Throws
    // std::out_of_range when a track runs past the end of the data and FormatError for a track
    // the model cannot be posed by.
    std::vector<Pose> Bake(const Model& model) const;
    // One vertex array per frame of the track at the position, for a part of vertexCount
    // vertices. A matrix track whose shifts make a zero divisor (16 to 31 after taking them
    // modulo 32) throws FormatError.
    std::vector<SharedVertices> DecodeTrack(std::int64_t position, std::int32_t vertexCount) const;
    // The beta demo's coding: frame 0's vertices at position + 20, then every later frame's
    // signed byte deltas times the scale.
    std::vector<SharedVertices> DecodeBetaTrack(std::int64_t position, std::int32_t vertexCount, float scale) const;
};

} // namespace Qel::Formats
