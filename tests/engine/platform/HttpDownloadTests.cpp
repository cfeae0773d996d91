/*
 * Tests the one-call download against a local test server: Save fetches a URL into a file, reports
 * progress through an optional callback, honours a stop token and limits, and raises IoError,
 * FormatError, OperationCanceled or the callback's own exception on failure. Most tests begin with
 * SKIP_WITHOUT_CURL because they need the network backend; the others either start no transfer or
 * expect Save to throw before one. Each failure case checks that neither the target nor its .tmp
 * neighbour remains. The last two tests pin the curl option list and how curl codes become
 * messages.
 */
#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/platform/Curl.h"
#include "engine/platform/HttpDownload.h"
#include "tests/fixtures/MessageOf.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/fixtures/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

using namespace Qel::Engine;
using Qel::Tests::HttpReply;
using Qel::Tests::MessageOf;
using Qel::Tests::TempDir;
using Qel::Tests::TestHttpServer;
namespace fs = std::filesystem;

namespace {

// Builds a deterministic body. i*7 mod 26 alone would repeat every 26 bytes; the i/251 term shifts
// that cycle by one letter every 251 bytes, so the bytes do not simply repeat. E.g. i=0 gives 'a',
// i=1 gives 'h', i=251 gives (1757+1)%26 = 16, 'q'.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Every progress call of one download.
struct ProgressLog {
    // One (received, total) pair per call, in call order.
    std::vector<std::pair<std::int64_t, std::int64_t>> Calls;
    HttpProgress Callback() {
        // Captures this, so the log must outlive the Save call that holds the callback.
        return [this](std::int64_t received, std::int64_t total) { Calls.emplace_back(received, total); };
    }
};

// The file and its temporary neighbour are both absent.
void ExpectNothingLeft(const fs::path& file) {
    EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".tmp"))) << file;
}

} // namespace

TEST(HttpDownload, SavesA200WithItsLengthAndReportsProgress) {
    SKIP_WITHOUT_CURL();
    // The body size is the total expected in every progress call and the received count of the
    // last one.
    const std::string body = Pattern(300'000);
    TestHttpServer server({{"/file.bin", HttpReply{"200 OK", {}, body}}});
    TempDir dir;
    fs::path file = dir.Path() / "file.bin";
    ProgressLog log;
    HttpDownload::Save(server.Url("/file.bin"), file, log.Callback());
    EXPECT_EQ(ReadAllText(file), body);
    // A successful Save leaves only the target, no .tmp beside it.
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".tmp")));
    // ASSERT, not EXPECT, so back() below never runs on an empty log.
    ASSERT_FALSE(log.Calls.empty());
    EXPECT_EQ(log.Calls.back(), (std::pair<std::int64_t, std::int64_t>{300'000, 300'000}));
    // With a length in the reply, every call reports the full size as total and some bytes already
    // received.
    for (auto [received, total] : log.Calls) {
        EXPECT_GT(received, 0);
        EXPECT_EQ(total, 300'000);
    }
    // A single entry shows one request was made, and that it carried the qel-sdl user agent.
    EXPECT_EQ(server.UserAgents(), std::vector<std::string>{"qel-sdl"});
}

TEST(HttpDownload, SavesA200WithoutALengthWithATotalOfZero) {
    SKIP_WITHOUT_CURL();
    const std::string body = Pattern(150'000);
    HttpReply reply{"200 OK", {}, body};
    reply.Length = false; // the body ends when the connection closes
    TestHttpServer server({{"/stream", reply}});
    TempDir dir;
    fs::path file = dir.Path() / "stream.bin";
    ProgressLog log;
    // Without a length the total stays 0 in every call, while received still reaches the full
    // size.
    HttpDownload::Save(server.Url("/stream"), file, log.Callback());
    EXPECT_EQ(ReadAllText(file), body);
    ASSERT_FALSE(log.Calls.empty());
    EXPECT_EQ(log.Calls.back().first, 150'000);
    for (auto [received, total] : log.Calls)
        EXPECT_EQ(total, 0);
}

TEST(HttpDownload, A404FailsWithTheStatusAndLeavesNoFile) {
    SKIP_WITHOUT_CURL();
    // A server with no routes answers any path with 404.
    TestHttpServer server({});
    TempDir dir;
    fs::path file = dir.Path() / "missing.bin";
    std::string url = server.Url("/missing");
    // The message is the URL, a colon and the status text from StatusText.
    EXPECT_EQ(MessageOf<IoError>([&] { HttpDownload::Save(url, file); }), url + ": HTTP 404");
    ExpectNothingLeft(file);

    // A file already there stays as it was.
    dir.Write("missing.bin", "older");
    // A failed download leaves a file already present unchanged and removes its own .tmp.
    EXPECT_THROW(HttpDownload::Save(url, file), IoError);
    EXPECT_EQ(ReadAllText(file), "older");
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".tmp")));
}

TEST(HttpDownload, FollowsARedirectionAndReplacesTheFile) {
    SKIP_WITHOUT_CURL();
    TestHttpServer server({
        {"/old", HttpReply{"302 Found", {"Location: /new"}, ""}},
        {"/new", HttpReply{"200 OK", {}, "moved here"}},
    });
    TempDir dir;
    fs::path file = dir.Write("page.txt", "previous");
    // The old content is replaced only with the body reached after the redirect.
    HttpDownload::Save(server.Url("/old"), file);
    EXPECT_EQ(ReadAllText(file), "moved here");
    // Both requests, in order, show the 302 was followed rather than its empty body saved.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /old HTTP/1.1", "GET /new HTTP/1.1"}));
}

TEST(HttpDownload, FetchesOnlyHttpAndHttpsRedirectionsIncluded) {
    SKIP_WITHOUT_CURL();
    TempDir dir;
    fs::path secret = dir.Write("secret.txt", "not for download");
    fs::path file = dir.Path() / "out.txt";

    // The file exists, so only the protocol check can stop it being copied.
    std::string fileUrl = "file://" + secret.string();
    EXPECT_EQ(MessageOf<IoError>([&] { HttpDownload::Save(fileUrl, file); }),
              fileUrl + ": Unsupported protocol");
    ExpectNothingLeft(file);

    // The same file URL reached through a redirect must be refused as well.
    TestHttpServer server({{"/jump", HttpReply{"302 Found", {"Location: " + fileUrl}, ""}}});
    std::string url = server.Url("/jump");
    std::string message = MessageOf<IoError>([&] { HttpDownload::Save(url, file); });
    // rfind at position 0 checks only that the message starts with the URL and ": ".
    EXPECT_EQ(message.rfind(url + ": ", 0), 0u) << message;
    ExpectNothingLeft(file);
}

TEST(HttpDownload, CancellationMidBodyRaisesCanceledAndLeavesNoFile) {
    SKIP_WITHOUT_CURL();
    HttpReply reply{"200 OK", {}, Pattern(100'000)};
    reply.StallAfter = 1000; // part of the body, then the server holds the connection
    TestHttpServer server({{"/big", reply}});
    TempDir dir;
    fs::path file = dir.Path() / "big.bin";
    std::stop_source stop;
    std::int64_t seen = 0;
    // The first progress call records the bytes and requests a stop. Since the server holds the
    // connection after 1000 bytes, the transfer cannot finish before the stop is noticed.
    auto progress = [&](std::int64_t received, std::int64_t) {
        seen = received;
        stop.request_stop();
    };
    EXPECT_THROW(HttpDownload::Save(server.Url("/big"), file, progress, stop.get_token()), OperationCanceled);
    // A nonzero count shows the stop came mid-body, after data had arrived.
    EXPECT_GT(seen, 0);
    ExpectNothingLeft(file);
}

// Needs no curl: a stop requested before the call must make Save throw without contacting the
// address.
TEST(HttpDownload, CancellationBeforeTheStartSendsNothing) {
    TempDir dir;
    fs::path file = dir.Path() / "never.bin";
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(HttpDownload::Save("http://127.0.0.1:1/never", file, {}, stop.get_token()),
                 OperationCanceled);
    ExpectNothingLeft(file);
}

TEST(HttpDownload, AStalledTransferTimesOut) {
    SKIP_WITHOUT_CURL();
    HttpReply reply{"200 OK", {}, Pattern(50'000)};
    // Zero means the headers go out and then no body byte at all.
    reply.StallAfter = 0;
    TestHttpServer server({{"/stall", reply}});
    TempDir dir;
    fs::path file = dir.Path() / "stall.bin";
    std::string url = server.Url("/stall");
    // StallSeconds becomes curl's LowSpeedTime (see Curl.SettingsOfOneDownload), so under 1 byte
    // per second for 1 second ends the transfer with curl's timeout text.
    HttpLimits limits;
    limits.StallSeconds = 1;
    EXPECT_EQ(MessageOf<IoError>([&] { HttpDownload::Save(url, file, {}, {}, limits); }),
              url + ": Timeout was reached");
    ExpectNothingLeft(file);
}

TEST(HttpDownload, AnErrorInsideTheProgressCallbackIsRaisedUnchanged) {
    SKIP_WITHOUT_CURL();
    TestHttpServer server({{"/f", HttpReply{"200 OK", {}, Pattern(10'000)}}});
    TempDir dir;
    fs::path file = dir.Path() / "f.bin";
    // The callback's own exception type and message must reach the caller unwrapped, and the
    // partial file is still removed.
    auto progress = [](std::int64_t, std::int64_t) { throw std::length_error("progress refused"); };
    EXPECT_EQ(MessageOf<std::length_error>([&] { HttpDownload::Save(server.Url("/f"), file, progress); }),
              "progress refused");
    ExpectNothingLeft(file);
}

TEST(HttpDownload, RefusesAMalformedUrlAndAnUncreatableFile) {
    TempDir dir;
    fs::path file = dir.Path() / "x.bin";
    // The strings lack a scheme, start one with a digit or colon, have no host or put a space in
    // the host; each must raise FormatError.
    for (const char* bad : {"", "no scheme", "127.0.0.1/file", ":x", "1http://x/", "http:", "http://a b/"})
        EXPECT_THROW(HttpDownload::Save(bad, file), FormatError) << '"' << bad << '"';
    ExpectNothingLeft(file);
    // A target inside missing directories raises IoError rather than FormatError.
    EXPECT_THROW(HttpDownload::Save("http://127.0.0.1:1/x", dir.Path() / "no" / "such" / "dir.bin"), IoError);
}

TEST(HttpDownload, NamesItsFailures) {
    EXPECT_EQ(HttpDownload::StatusText(404), "HTTP 404");
    // Failure builds the text as URL, ": ", then the reason.
    EXPECT_STREQ(HttpDownload::Failure("http://h/x", "HTTP 500").what(), "http://h/x: HTTP 500");
    // Windows uses WinHttp, Linux and macOS use curl, any other system has no backend.
    EXPECT_EQ(HttpDownload::BackendOf(HostOs::Windows), HttpBackend::WinHttp);
    EXPECT_EQ(HttpDownload::BackendOf(HostOs::Linux), HttpBackend::Curl);
    EXPECT_EQ(HttpDownload::BackendOf(HostOs::MacOs), HttpBackend::Curl);
    EXPECT_EQ(HttpDownload::BackendOf(HostOs::Other), HttpBackend::None);
    // Pins the enum's numeric values at both ends.
    EXPECT_EQ(static_cast<int>(HostOs::Windows), 0);
    EXPECT_EQ(static_cast<int>(HostOs::Other), 3);
}

TEST(Curl, SettingsOfOneDownload) {
    HttpLimits limits;
    limits.ConnectSeconds = 7;
    limits.StallSeconds = 9;
    // Settings must produce exactly this sequence. ConnectTimeout takes ConnectSeconds,
    // LowSpeedTime takes StallSeconds at a LowSpeedLimit of 1 byte per second, both protocol lists
    // allow only http and https, and NoProgress 0 keeps progress callbacks on.
    std::vector<CurlSetting> expected = {
        {CurlOption::Url, 0, "https://example.org/a?b=c"}, {CurlOption::UserAgent, 0, "qel-sdl"},
        {CurlOption::FollowLocation, 1, std::nullopt},     {CurlOption::FailOnError, 1, std::nullopt},
        {CurlOption::NoProgress, 0, std::nullopt},         {CurlOption::ProtocolsStr, 0, "http,https"},
        {CurlOption::RedirProtocolsStr, 0, "http,https"},  {CurlOption::MaxRedirs, 30, std::nullopt},
        {CurlOption::ConnectTimeout, 7, std::nullopt},     {CurlOption::LowSpeedLimit, 1, std::nullopt},
        {CurlOption::LowSpeedTime, 9, std::nullopt},
    };
    EXPECT_EQ(Curl::Settings("https://example.org/a?b=c", limits), expected);
    // ToString prints option name, number and text in this fixed layout.
    EXPECT_EQ(expected[1].ToString(), "CurlSetting { Option = UserAgent, Number = 0, Text = qel-sdl }");
    // Pins the option's numeric value.
    EXPECT_EQ(static_cast<int>(CurlOption::XferInfoFunction), 20219);
}

TEST(Curl, DescribesFailures) {
    SKIP_WITHOUT_CURL();
    const Curl::Api& api = Curl::Load();
    // Code 22 is described by the HTTP status passed with it; the other codes use the library's
    // own text.
    EXPECT_EQ(Curl::Describe(api, 22, 403), "HTTP 403");
    EXPECT_EQ(Curl::Describe(api, 1, 0), "Unsupported protocol");
    EXPECT_EQ(Curl::Describe(api, 28, 0), "Timeout was reached");
    // Load returns the same Api object on every call.
    EXPECT_EQ(&Curl::Load(), &api); // loaded once
}
