/*
 * Checks the URL, streams the response body through the platform's backend into a temporary file
 * beside the target, and renames that file into place only after the stream has closed without
 * error. Every failure path removes the temporary file before the exception leaves Save, so the
 * target is either replaced whole or left as it was.
 */
#include "engine/platform/HttpDownload.h"

#include <fstream>

#include "engine/core/Format.h"
#include "engine/platform/Curl.h"

namespace Qel::Engine {
namespace {

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// An absolute URL: a scheme (a letter, then letters, digits, "+", "-", "."), a colon and
// something after it, with no blanks or control characters anywhere.
void CheckAbsolute(std::string_view url) {
    std::size_t colon = url.find(':');
    // The colon needs at least one character before it (the scheme) and one after it: "http:"
    // fails because nothing follows, and ":x" fails because the scheme is empty.
    bool ok = colon != std::string_view::npos && colon > 0 && colon + 1 < url.size();
    if (ok) {
        char first = url[0];
        ok = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
        for (std::size_t i = 1; ok && i < colon; ++i)
            ok = IsSchemeChar(url[i]);
    }
    // This scan covers the whole URL, scheme included. The byte is read as unsigned, so any byte
    // at or below a space fails, as does DEL, while bytes of 0x80 and up pass.
    for (std::size_t i = 0; ok && i < url.size(); ++i)
        ok = static_cast<unsigned char>(url[i]) > ' ' && url[i] != 0x7f;
    if (!ok) throw FormatError(Cat("Invalid URI: ", url));
}

} // namespace

HttpBackend HttpDownload::BackendOf(HostOs os) {
    switch (os) {
    case HostOs::Windows:
        return HttpBackend::WinHttp;
    case HostOs::Other:
        return HttpBackend::None;
    default:
        return HttpBackend::Curl;
    }
}

IoError HttpDownload::Failure(std::string_view url, std::string_view reason) {
    return IoError(Cat(url, ": ", reason));
}

std::string HttpDownload::StatusText(long status) {
    return Cat("HTTP ", status);
}

void HttpDownload::Save(std::string_view url, const std::filesystem::path& file, const HttpProgress& progress,
                        std::stop_token cancel, HttpLimits limits) {
    namespace fs = std::filesystem;
    // Checked before anything touches the disk, so a call that is already cancelled creates no
    // temporary file.
    if (cancel.stop_requested()) throw OperationCanceled();
    CheckAbsolute(url);

    // The suffix is appended to the full name, so "a.zip" becomes "a.zip.tmp" rather than
    // replacing the extension.
    fs::path temp = file;
    temp += ".tmp";
    {
        char buffer[4096];
        std::ofstream out;
        // The buffer is installed before open. It lives in this block, which also ends the stream,
        // so the buffer outlives every write.
        out.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        out.open(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw IoError(Cat(temp.string(), ": cannot be created"));
        try {
            // Only Curl downloads anything. The other backends throw inside the try, so their path
            // still removes the temporary file.
            switch (BackendOf(OsInfo::Current())) {
            case HttpBackend::Curl:
                Curl::Get(url, out, progress, cancel, limits);
                break;
            case HttpBackend::WinHttp:
                throw PlatformNotSupported("WinHTTP downloads are not part of this build");
            case HttpBackend::None:
                throw PlatformNotSupported("No HTTP library on this platform");
            }
            // Closing flushes the buffered tail, and a write error may show only then, so the fail
            // check comes after the close.
            out.close();
            if (out.fail()) throw IoError(Cat(temp.string(), ": could not be written"));
        } catch (...) {
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw;
        }
    }
    std::error_code ec;
    // A rename error also removes the temporary file, so no failure leaves it behind.
    fs::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw IoError(Cat(file.string(), ": ", ec.message()));
    }
}

} // namespace Qel::Engine
