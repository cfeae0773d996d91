#pragma once
// A small HTTP server on 127.0.0.1 for the download tests: one thread answers connections one
// after another from a table of paths. A reply may stop partway and hold the connection open
// until the client gives up, so that stalls and cancellation can be shown without waiting on
// the clock. The destructor wakes and joins the thread.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Qel::Tests {

struct HttpReply {
    std::string Status = "200 OK";
    std::vector<std::string> Headers; // extra header lines, without the line end
    std::string Body;
    bool Length = true; // send Content-Length (of the whole body)
    // Body bytes sent before the reply stalls; all of them (and the connection closes) by default.
    std::size_t StallAfter = std::string::npos;
};

class TestHttpServer {
public:
    explicit TestHttpServer(std::map<std::string, HttpReply> routes);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::string Url(std::string_view path) const;
    // The request lines seen ("GET /path HTTP/1.1") and their User-Agent values, in order.
    std::vector<std::string> Requests() const;
    std::vector<std::string> UserAgents() const;

private:
    void Run();
    bool Serve(int client); // false once woken to stop
    // Waits until the socket is readable; false when woken to stop.
    bool WaitReadable(int fd) const;

    std::map<std::string, HttpReply> routes_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::string> agents_;
    std::thread thread_;
};

} // namespace Qel::Tests
