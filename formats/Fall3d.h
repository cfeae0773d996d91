#pragma once
// The fall sequence's haze layers and pickup lists, read from entries of its picture archive.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ArchiveIndex.h"

namespace Qel::Formats {

class Fall3d {
public:
    static constexpr int HazeRows = 180;
    static constexpr int HazeRowBytes = 600;
    static constexpr int PickupNameLength = 12;

    ArchiveIndex Index;

    explicit Fall3d(ArchiveIndex index) : Index(std::move(index)) {}

    // One haze layer as 180 rows of 600 bytes. Each row is stored as u32 n and 4n bytes at
    // its start, u32 gap (4 * gap bytes left zero) and u32 m and 4m bytes. Throws
    // KeyNotFoundError when the entry is absent and std::out_of_range when a row runs past
    // the layer or the reads run past the file.
    std::vector<std::uint8_t> Haze(const std::string& name) const;
    // The 12-byte names stored in the entry, up to the first empty one; empty when absent.
    std::vector<std::string> Pickups(const std::string& name) const;
};

} // namespace Qel::Formats
