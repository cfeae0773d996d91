#pragma once
// Writes mixed sound to a WAV file of 32-bit float stereo at 44,100 Hz: a placeholder header
// first, the samples as they come, and the real header once the capture ends.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace Qel::Engine {

class WavCapture {
public:
    static constexpr int HeaderSize = 44;

    // Creates (or replaces) the file and writes the 44-byte placeholder; throws IoError naming
    // the path when it cannot be created.
    explicit WavCapture(const std::filesystem::path& path);
    ~WavCapture();
    WavCapture(const WavCapture&) = delete;
    WavCapture& operator=(const WavCapture&) = delete;

    // Appends interleaved stereo samples as 32-bit little-endian floats.
    void Write(std::span<const float> samples);
    // Flushes, writes the header for the file's length and closes; later calls do nothing.
    void Finish();
    bool IsOpen() const { return file_.is_open(); }

private:
    std::filesystem::path path_;
    std::ofstream file_;
};

} // namespace Qel::Engine
