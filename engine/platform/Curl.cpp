/*
 * Downloads a URL into an output stream through libcurl, which is opened at run time with dlopen.
 * Load resolves six easy-interface functions once and keeps them in a static Api. Get creates a
 * handle, applies the options from Settings, and installs OnWrite and OnProgress with a Transfer
 * as their shared data. The callbacks never let an exception pass through libcurl: they store the
 * first one and stop the transfer, and Get rethrows it after curl_easy_perform. Other outcomes
 * become OperationCanceled or an HttpDownload failure that names the URL.
 */
#include "engine/platform/Curl.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <exception>
#include <mutex>
#include <ostream>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"

namespace Qel::Engine {

// Each CurlOption must equal libcurl's constant, because Get hands the option to curl_easy_setopt
// as a plain int cast.
static_assert(static_cast<int>(CurlOption::WriteData) == CURLOPT_WRITEDATA);
static_assert(static_cast<int>(CurlOption::Url) == CURLOPT_URL);
static_assert(static_cast<int>(CurlOption::UserAgent) == CURLOPT_USERAGENT);
static_assert(static_cast<int>(CurlOption::LowSpeedLimit) == CURLOPT_LOW_SPEED_LIMIT);
static_assert(static_cast<int>(CurlOption::LowSpeedTime) == CURLOPT_LOW_SPEED_TIME);
static_assert(static_cast<int>(CurlOption::NoProgress) == CURLOPT_NOPROGRESS);
static_assert(static_cast<int>(CurlOption::FailOnError) == CURLOPT_FAILONERROR);
static_assert(static_cast<int>(CurlOption::FollowLocation) == CURLOPT_FOLLOWLOCATION);
static_assert(static_cast<int>(CurlOption::MaxRedirs) == CURLOPT_MAXREDIRS);
static_assert(static_cast<int>(CurlOption::ConnectTimeout) == CURLOPT_CONNECTTIMEOUT);
static_assert(static_cast<int>(CurlOption::WriteFunction) == CURLOPT_WRITEFUNCTION);
static_assert(static_cast<int>(CurlOption::XferInfoFunction) == CURLOPT_XFERINFOFUNCTION);
static_assert(static_cast<int>(CurlOption::XferInfoData) == CURLOPT_XFERINFODATA);
static_assert(static_cast<int>(CurlOption::ProtocolsStr) == CURLOPT_PROTOCOLS_STR);
static_assert(static_cast<int>(CurlOption::RedirProtocolsStr) == CURLOPT_REDIR_PROTOCOLS_STR);

namespace {

// The names are tried in order, and the first one that dlopen accepts decides the outcome.
constexpr const char* LibraryNames[] = {"libcurl.so.4", "libcurl.so", "libcurl.4.dylib",
                                        "/usr/lib/libcurl.4.dylib"};
constexpr const char* NotFound = "libcurl not found: install libcurl (e.g. apt install libcurl4)";

std::once_flag loadOnce;
Curl::Api loaded;
std::string loadError;

void LoadLibrary() {
    for (const char* name : LibraryNames) {
        // RTLD_NOW resolves every symbol at open, so a broken library fails here rather than
        // mid-transfer. RTLD_LOCAL keeps its symbols out of later lookups.
        void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!lib) continue;
        Curl::Api api;
        const char* missing = nullptr;
        // Only the first missing symbol is recorded, for the error text.
        auto find = [&](auto& slot, const char* symbol) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(lib, symbol));
            if (!slot && !missing) missing = symbol;
        };
        find(api.EasyInit, "curl_easy_init");
        find(api.EasySetopt, "curl_easy_setopt");
        find(api.EasyGetinfo, "curl_easy_getinfo");
        find(api.EasyPerform, "curl_easy_perform");
        find(api.EasyStrerror, "curl_easy_strerror");
        find(api.EasyCleanup, "curl_easy_cleanup");
        // A library that opens but lacks a function ends the search with that error; the later
        // names are not tried.
        if (missing) {
            loadError = Cat(missing, ": symbol not found in ", name);
            ::dlclose(lib);
            return;
        }
        loaded = api; // the library stays open for the rest of the run
        return;
    }
    // This is reached only when no name could be opened.
    loadError = NotFound;
}

// What one transfer shares with its callbacks.
struct Transfer {
    std::string_view Url;
    std::ostream* Out = nullptr;
    const HttpProgress* Progress = nullptr;
    std::stop_token Cancel;
    std::exception_ptr Error; // the first error raised inside a callback
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    std::size_t n = size * count;
    try {
        t->Out->write(data, static_cast<std::streamsize>(n));
        // A stream that failed the write becomes an HttpDownload failure, stored like any other
        // exception.
        if (!*t->Out) throw HttpDownload::Failure(t->Url, "the download could not be written");
        return n;
    } catch (...) {
        // Only the first exception is kept, so Get rethrows the original cause rather than a later
        // one.
        if (!t->Error) t->Error = std::current_exception();
        return 0; // libcurl stops with a write error
    }
}

int OnProgress(void* userdata, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(userdata);
    try {
        // Progress is reported only once bytes have arrived. total is 0 while libcurl does not
        // know the size.
        if (received > 0 && t->Progress && *t->Progress) (*t->Progress)(received, total);
        // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which Get turns
        // into OperationCanceled when cancel is requested.
        return t->Cancel.stop_requested() ? 1 : 0;
    } catch (...) {
        if (!t->Error) t->Error = std::current_exception();
        // This also stops the transfer; Get rethrows the stored exception before it looks at the
        // code.
        return 1;
    }
}

class Handle {
public:
    Handle(const Curl::Api& api, void* h) : api_(api), h_(h) {}
    // curl_easy_cleanup runs on every way out of Get, exceptions included.
    ~Handle() { api_.EasyCleanup(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void* Get() const { return h_; }

private:
    // This refers to the static loaded Api, which lives for the rest of the run.
    const Curl::Api& api_;
    void* h_;
};

void Check(const Curl::Api& api, int code, CurlOption option) {
    if (code == CURLE_OK) return;
    const char* text = api.EasyStrerror(code);
    // The message names the option through ToString, followed by libcurl's text, or nothing when
    // libcurl gives none.
    throw IoError(Cat("curl_easy_setopt(", ToString(option), "): ", text ? text : ""));
}

} // namespace

std::string_view ToString(CurlOption option) {
    switch (option) {
    case CurlOption::WriteData:
        return "WriteData";
    case CurlOption::Url:
        return "Url";
    case CurlOption::UserAgent:
        return "UserAgent";
    case CurlOption::LowSpeedLimit:
        return "LowSpeedLimit";
    case CurlOption::LowSpeedTime:
        return "LowSpeedTime";
    case CurlOption::NoProgress:
        return "NoProgress";
    case CurlOption::FailOnError:
        return "FailOnError";
    case CurlOption::FollowLocation:
        return "FollowLocation";
    case CurlOption::MaxRedirs:
        return "MaxRedirs";
    case CurlOption::ConnectTimeout:
        return "ConnectTimeout";
    case CurlOption::WriteFunction:
        return "WriteFunction";
    case CurlOption::XferInfoFunction:
        return "XferInfoFunction";
    case CurlOption::XferInfoData:
        return "XferInfoData";
    case CurlOption::ProtocolsStr:
        return "ProtocolsStr";
    case CurlOption::RedirProtocolsStr:
        return "RedirProtocolsStr";
    }
    // This is reached only for values outside the enumerators.
    return "";
}

std::string CurlSetting::ToString() const {
    return Cat("CurlSetting { Option = ", Engine::ToString(Option), ", Number = ", Number,
               ", Text = ", Text ? *Text : std::string(), " }");
}

const Curl::Api& Curl::Load() {
    // LoadLibrary runs once. Every later Load sees the same loadError, so a failed load throws the
    // same IoError each time.
    std::call_once(loadOnce, LoadLibrary);
    if (!loadError.empty()) throw IoError(loadError);
    return loaded;
}

std::vector<CurlSetting> Curl::Settings(std::string_view url, HttpLimits limits) {
    // Each entry carries a number or a text, and Get passes the text when there is one.
    // FailOnError turns an HTTP status of 400 or more into CURLE_HTTP_RETURNED_ERROR. With
    // LowSpeedLimit 1, a transfer below 1 byte per second for StallSeconds fails.
    return {
        {CurlOption::Url, 0, std::string(url)},
        {CurlOption::UserAgent, 0, "qel-sdl"},
        {CurlOption::FollowLocation, 1, std::nullopt},
        {CurlOption::FailOnError, 1, std::nullopt},
        {CurlOption::NoProgress, 0, std::nullopt},
        // Only http and https, redirections included; a bounded chain of redirections.
        {CurlOption::ProtocolsStr, 0, "http,https"},
        {CurlOption::RedirProtocolsStr, 0, "http,https"},
        {CurlOption::MaxRedirs, 30, std::nullopt},
        // A connection that does not come up, or a transfer that stalls, fails with a time-out.
        {CurlOption::ConnectTimeout, limits.ConnectSeconds, std::nullopt},
        {CurlOption::LowSpeedLimit, 1, std::nullopt},
        {CurlOption::LowSpeedTime, limits.StallSeconds, std::nullopt},
    };
}

std::string Curl::Describe(const Api& api, int code, long status) {
    // That code is described by its response status rather than by libcurl's message.
    if (code == CURLE_HTTP_RETURNED_ERROR) return HttpDownload::StatusText(status);
    const char* text = api.EasyStrerror(code);
    if (text && *text) return text;
    // When libcurl has no text, for example for code 99, the result is "curl error 99".
    return Cat("curl error ", code);
}

void Curl::Get(std::string_view url, std::ostream& out, const HttpProgress& progress, std::stop_token cancel,
               HttpLimits limits) {
    // Throws IoError when libcurl could not be loaded.
    const Api& api = Load();
    void* raw = api.EasyInit();
    if (!raw) throw HttpDownload::Failure(url, "curl_easy_init failed");
    Handle handle(api, raw);
    void* h = handle.Get();

    // transfer lives on this frame until after perform, so the pointer libcurl hands to the
    // callbacks stays valid.
    Transfer transfer{url, &out, &progress, std::move(cancel), nullptr};
    const std::vector<CurlSetting> settings = Settings(url, limits); // the texts live until the end
    for (const CurlSetting& s : settings) {
        int code = s.Text ? api.EasySetopt(h, static_cast<int>(s.Option), s.Text->c_str())
                          : api.EasySetopt(h, static_cast<int>(s.Option), static_cast<long>(s.Number));
        Check(api, code, s.Option);
    }
    // The typed callback pointers give the variadic setopt call the exact function pointer types
    // libcurl expects.
    curl_write_callback write = &OnWrite;
    curl_xferinfo_callback info = &OnProgress;
    void* data = &transfer;
    Check(api, api.EasySetopt(h, CURLOPT_WRITEFUNCTION, write), CurlOption::WriteFunction);
    Check(api, api.EasySetopt(h, CURLOPT_WRITEDATA, data), CurlOption::WriteData);
    Check(api, api.EasySetopt(h, CURLOPT_XFERINFOFUNCTION, info), CurlOption::XferInfoFunction);
    Check(api, api.EasySetopt(h, CURLOPT_XFERINFODATA, data), CurlOption::XferInfoData);

    int code = api.EasyPerform(h);

    // The stored exception is checked before the code, because the write error or abort libcurl
    // reports is only its result.
    if (transfer.Error) std::rethrow_exception(transfer.Error);
    // Only a requested cancel becomes OperationCanceled. An abort for any other reason is
    // described as a failure below.
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.Cancel.stop_requested()) throw OperationCanceled();
    if (code == CURLE_OK) return;
    long status = 0;
    // The status stays 0 when no response arrived. It matters only for CURLE_HTTP_RETURNED_ERROR
    // in Describe.
    api.EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
    throw HttpDownload::Failure(url, Describe(api, code, status));
}

} // namespace Qel::Engine
