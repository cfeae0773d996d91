/*
 * Reads a RIFF WAV image into a Wav. Load reads the whole file and passes its bytes to Parse.
 * Parse walks the chunks after the 12-byte RIFF header and keeps the last "fmt " and "data" chunks
 * it meets. It then takes the fields at offsets 2, 4 and 14 of the format chunk and copies the
 * sample bytes. ToString prints the fields and the data length.
 */
#include "formats/Wav.h"

#include <algorithm>
#include <cstring>

#include "engine/core/AtomicFile.h"
#include "engine/core/Format.h"

namespace Qel::Formats {

std::string Wav::ToString() const {
    return Engine::Cat("Wav { Channels = ", Channels, ", SampleRate = ", SampleRate,
                       ", BitsPerSample = ", BitsPerSample, ", Data = byte[", Data.size(), "] }");
}

std::optional<Wav> Wav::Parse(Bytes bytes) {
    const auto length = static_cast<std::int64_t>(bytes.size());
    std::optional<Bytes> format;
    std::optional<Bytes> data;
    std::int64_t at = 12;
    while (length - at >= 8) {
        const std::uint8_t* id = bytes.data() + at;
        // A size that is negative as a signed number is a huge unsigned one: past the end.
        const std::int64_t declared = Bin::U32(bytes, at + 4);
        const std::int64_t start = at + 8;
        // A chunk that claims more than remains is cut to the remaining bytes. With 100 bytes,
        // start 92 and declared 20, size is 8.
        const std::int64_t size = std::min(declared, length - start);
        const Bytes chunk = bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(size));
        if (std::memcmp(id, "fmt ", 4) == 0) format = chunk;
        else if (std::memcmp(id, "data", 4) == 0) data = chunk;
        // RIFF pads an odd-sized chunk with one byte, so declared 5 moves the next chunk to start
        // + 6. After a clamped chunk, at lies at or past the end and the loop stops.
        at = start + size + (declared & 1);
    }
    if (!format || !data) return std::nullopt;
    Wav wav;
    wav.Channels = Bin::U16(*format, 2);
    wav.SampleRate = Bin::S32(*format, 4);
    wav.BitsPerSample = Bin::U16(*format, 14);
    wav.Data.assign(data->begin(), data->end());
    return wav;
}

std::optional<Wav> Wav::Load(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = Engine::ReadAllBytes(path);
    return Parse(bytes);
}

} // namespace Qel::Formats
