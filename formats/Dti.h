#pragma once
// The level descriptor: start point, sky settings and blend colours, the level's palette, the
// sky and mirror panoramas, and each arena with its placement records.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Palette.h"
#include "formats/SharedBytes.h"
#include "formats/Texture.h"

namespace Qel::Formats {

class Dti {
public:
    // One placement: a box from Position to BoxEnd, or a named thing at Position; the same
    // 12 bytes are read both as BoxEnd and as Name, and Type decides which one counts.
    struct Record {
        std::uint32_t Type = 0;
        std::int32_t Id = 0;
        float Angle = 0;
        Engine::Vector3 Position;
        Engine::Vector3 BoxEnd;
        std::string Name;

        bool operator==(const Record& o) const {
            return Type == o.Type && Id == o.Id && Engine::FloatEq(Angle, o.Angle) && Position == o.Position &&
                   BoxEnd == o.BoxEnd && Name == o.Name;
        }
    };

    struct ArenaEntry {
        std::string Name;
        float Pitch = 0;
        std::vector<Record> Records;

        bool operator==(const ArenaEntry& o) const {
            return Name == o.Name && Engine::FloatEq(Pitch, o.Pitch) && Records == o.Records;
        }
    };

    static constexpr std::int32_t RecordSize = 36;
    static constexpr std::int32_t GroupCount = 4;

    SharedBytes Data = ShareBytes({});
    Formats::Palette Palette;
    // Both named "SKY"; the same object when the file holds one panorama.
    std::shared_ptr<Texture> Sky = std::make_shared<Texture>();
    std::shared_ptr<Texture> MirrorSky = std::make_shared<Texture>();
    std::vector<ArenaEntry> Arenas;
    std::uint32_t StartArena = 0;
    Engine::Vector3 StartPosition;
    float StartAngle = 0;
    std::uint32_t TopColour = 0;
    std::uint32_t BottomColour = 0;
    std::uint32_t HorizonRow = 0;
    std::uint32_t SkyOffset = 0;
    std::uint32_t WrapWidth = 0;
    // The four blend colours, each red, green, blue, alpha (0 to 255).
    std::vector<std::array<std::uint32_t, 4>> Groups;

    // An empty descriptor: transparent black palette, two empty textures, no arenas.
    Dti() = default;

    // Reads the whole file and parses it; IoError when it cannot be read.
    static Dti Load(const std::filesystem::path& path);
    // Throws std::out_of_range when a read runs past the end of the bytes.
    static Dti Parse(SharedBytes bytes);
    static Dti Parse(std::vector<std::uint8_t> bytes) { return Parse(ShareBytes(std::move(bytes))); }

    // The absolute start of block i (0 to 4).
    std::int64_t Block(std::int32_t i) const;
    // A "SKY" image of width WrapWidth + 4 and the given height at the position.
    std::shared_ptr<Texture> Panorama(std::int64_t position, std::uint32_t height) const;
    // The records at the position: u32 count, then 36-byte records.
    std::vector<Record> ParseRecords(std::int64_t position) const;
};

} // namespace Qel::Formats
