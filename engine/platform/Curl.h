#pragma once
// The libcurl side of HttpDownload: the library is opened by name at run time and its six
// easy-interface entry points are found with dlsym.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/HttpDownload.h"

namespace Qel::Engine {

// libcurl's CURLOPT_* numbers of the options used.
enum class CurlOption : int {
    WriteData = 10001,
    Url = 10002,
    UserAgent = 10018,
    LowSpeedLimit = 19,
    LowSpeedTime = 20,
    NoProgress = 43,
    FailOnError = 45,
    FollowLocation = 52,
    MaxRedirs = 68,
    ConnectTimeout = 78,
    WriteFunction = 20011,
    XferInfoFunction = 20219,
    XferInfoData = 10057,
    ProtocolsStr = 10318,
    RedirProtocolsStr = 10319,
};

std::string_view ToString(CurlOption option);

// One option: a text (passed as a NUL-terminated UTF-8 copy) or else a number.
struct CurlSetting {
    CurlOption Option = CurlOption::Url;
    std::int64_t Number = 0;
    std::optional<std::string> Text;

    bool operator==(const CurlSetting&) const = default;
    // "CurlSetting { Option = Url, Number = 0, Text = http://x/ }"
    std::string ToString() const;
};

class Curl {
public:
    // The entry points, typed as in libcurl's header (CURL* as void*, the enums as int).
    struct Api {
        void* (*EasyInit)() = nullptr;
        int (*EasySetopt)(void* handle, int option, ...) = nullptr;
        int (*EasyGetinfo)(void* handle, int info, ...) = nullptr;
        int (*EasyPerform)(void* handle) = nullptr;
        const char* (*EasyStrerror)(int code) = nullptr;
        void (*EasyCleanup)(void* handle) = nullptr;
    };

    // Loads the library once (later calls share the result); throws IoError "libcurl not
    // found: install libcurl (e.g. apt install libcurl4)" when no name loads.
    static const Api& Load();
    // The options of one download, in the order they are set.
    static std::vector<CurlSetting> Settings(std::string_view url, HttpLimits limits = {});
    // Downloads the URL into the stream (see HttpDownload::Save for the errors).
    static void Get(std::string_view url, std::ostream& out, const HttpProgress& progress,
                    std::stop_token cancel, HttpLimits limits = {});
    // The reason of a failed transfer: "HTTP <status>" for an HTTP error, else libcurl's text
    // for the code, else "curl error <code>".
    static std::string Describe(const Api& api, int code, long status);
};

} // namespace Qel::Engine
