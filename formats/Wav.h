#pragma once
// A RIFF WAV file's format and sample bytes. The chunks from byte 12 on are walked; the last
// "fmt " chunk gives the channel count, rate and sample width (taken as integer PCM whatever
// its format tag), the last "data" chunk the samples.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/Bin.h"

namespace Qel::Formats {

struct Wav {
    std::int32_t Channels = 0;
    std::int32_t SampleRate = 0;
    std::int32_t BitsPerSample = 0;
    std::vector<std::uint8_t> Data;

    bool operator==(const Wav&) const = default;
    std::string ToString() const;

    // Null when the file lacks a format chunk or a data chunk. A chunk's size (read as
    // unsigned) is clamped to the bytes left; a format chunk shorter than 16 bytes throws
    // std::out_of_range.
    static std::optional<Wav> Parse(Bytes bytes);
    // Parse of the whole file; throws IoError when it cannot be read.
    static std::optional<Wav> Load(const std::filesystem::path& path);
};

} // namespace Qel::Formats
