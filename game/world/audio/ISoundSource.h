#pragma once
// Something a positional voice can follow: a position in the world and a heading.
#include "engine/core/Math.h"

namespace Qel::Game::Audio {

class ISoundSource {
public:
    // World position, z up.
    virtual Engine::Vector3 SoundPosition() const = 0;
    // Heading in degrees about z; 0 faces +x, positive turns +x toward +y.
    virtual float SoundHeading() const = 0;

protected:
    ISoundSource() = default;
    ISoundSource(const ISoundSource&) = default;
    ISoundSource& operator=(const ISoundSource&) = default;
    ~ISoundSource() = default;
};

} // namespace Qel::Game::Audio
