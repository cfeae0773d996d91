#pragma once
// The driver of the external upscaler. Install puts the program's release archive into a tool
// folder once (fetched over HTTP or copied from a local file, checked against its SHA-256,
// unpacked with every entry checked first, then marked with "installed.sha256"); Run hands the
// program a folder of PNG images as a child process, counts the images it writes, and kills it
// with every process it started on cancellation or when this program exits. It knows nothing
// of textures, levels or mods.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/ChildProcess.h"
#include "engine/platform/HttpDownload.h"
#include "game/tools/hd/UpscaleModel.h"
#include "game/tools/hd/UpscalerSource.h"

namespace Qel::Engine::Upscale {

// Images written so far.
using ImageProgress = std::function<void(int done)>;

class RealEsrgan {
public:
    static constexpr std::string_view ExeName = "realesrgan-ncnn-vulkan";
    static constexpr std::string_view MarkerName = "installed.sha256";
    static constexpr std::string_view DownloadName = "download.zip";
    static constexpr std::size_t CopyBuffer = 65536;
    // Marker files longer than this are not read: no digest is that long.
    static constexpr std::uintmax_t MaxMarker = 4096;

    // The last lines the program printed, output and error lines in the order they came.
    class ToolLines {
    public:
        static constexpr std::size_t Max = 20;
        // Appends a line, dropping the oldest beyond Max; none (a stream's end) is ignored.
        void Keep(std::optional<std::string_view> line);
        // The lines joined with line feeds, none after the last.
        std::string ToString() const;
        std::vector<std::string> Lines() const;

    private:
        mutable std::mutex lock_;
        std::deque<std::string> lines_;
    };

    // The full path of the program.
    std::filesystem::path Exe;

    static std::filesystem::path ExeIn(const std::filesystem::path& folder);
    // Whether the program in the folder was installed from an archive with the source's digest.
    static bool IsInstalled(const std::filesystem::path& folder, const UpscalerSource& source);
    // The program of the folder, installed first unless IsInstalled. Throws FormatError for a
    // missing or wrong digest and for an archive that is refused, the errors of Fetch
    // unchanged, OperationCanceled on cancellation. "download.zip" never outlives it.
    static RealEsrgan Install(const std::filesystem::path& folder, const UpscalerSource& source,
                              const HttpProgress& progress = {}, std::stop_token cancel = {});
    // Fetches the url (http or https; a "file:" URL or a plain path is copied) into the
    // destination; the lower-case hexadecimal SHA-256 of what was written.
    static std::string Fetch(std::string_view url, const std::filesystem::path& destination,
                             const HttpProgress& progress = {}, std::stop_token cancel = {});
    // Copies total bytes of the stream into the destination (created or overwritten) through
    // one buffer, with progress after each block; the SHA-256 of the bytes copied.
    static std::string Copy(std::istream& source, std::int64_t total, const std::filesystem::path& destination,
                            const HttpProgress& progress = {}, std::stop_token cancel = {});

    // Enlarges every PNG image directly in `in` `scale` times into `out`. Throws
    // InvalidOperationError when the program does not start, exits with another code than 0
    // or writes another number of images; OperationCanceled once the program has been killed.
    void Run(const std::filesystem::path& in, const std::filesystem::path& out, UpscaleModel model, int scale,
             const ImageProgress& progress = {}, std::stop_token cancel = {}) const;
    // Waits for the process to exit, every 200 ms at most counting the images in `out`, and
    // then for both of its streams to end; kills it on cancellation.
    static void Wait(ChildProcess& process, const std::filesystem::path& out, const ImageProgress& progress,
                     std::stop_token cancel);

    // The number of "*.png" files directly in the folder.
    static int CountImages(const std::filesystem::path& folder);
};

} // namespace Qel::Engine::Upscale
