#pragma once
// One frame of stereo sound: a left and a right sample, nominally -1 to 1.

namespace Qel::Engine {

struct StereoFrame {
    float Left = 0;
    float Right = 0;
    bool operator==(const StereoFrame&) const = default;
};

} // namespace Qel::Engine
