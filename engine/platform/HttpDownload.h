#pragma once
// Downloads of one http or https URL into a file, with progress and cancellation. On Linux
// (and macOS) through libcurl, loaded at run time by name; the WinHTTP path of Windows is not
// part of this build.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/core/Errors.h"
#include "engine/platform/OsInfo.h"

namespace Qel::Engine {

// (bytes received so far, total bytes or 0 when the server gave no length).
using HttpProgress = std::function<void(std::int64_t received, std::int64_t total)>;

// How long a transfer may take to connect, and how long it may stall (below one byte a
// second) before it fails with a time-out.
struct HttpLimits {
    int ConnectSeconds = 30;
    int StallSeconds = 30;
};

enum class HttpBackend { None = 0, WinHttp = 1, Curl = 2 };

class HttpDownload {
public:
    // Downloads the URL into the file. The body goes to "<file>.tmp" first and is renamed over
    // the file only when complete; a failure or cancellation leaves the file as it was and no
    // temporary file. Throws OperationCanceled when cancel is requested (before the start or
    // during the transfer), FormatError for a malformed URL, IoError "<url>: <reason>" for a
    // failed download, PlatformNotSupported where there is no HTTP library.
    static void Save(std::string_view url, const std::filesystem::path& file,
                     const HttpProgress& progress = {}, std::stop_token cancel = {}, HttpLimits limits = {});

    static HttpBackend BackendOf(HostOs os);
    // The error of a failed download: "<url>: <reason>".
    static IoError Failure(std::string_view url, std::string_view reason);
    // "HTTP " and the status code.
    static std::string StatusText(long status);
};

} // namespace Qel::Engine
