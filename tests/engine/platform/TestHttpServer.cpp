/*
 * Runs a one-thread HTTP server on loopback. The constructor binds a port the kernel chooses and
 * starts Run. Run accepts clients one at a time and hands each to Serve, which reads the request
 * head, records its request line and User-Agent under the mutex, and writes the reply from the
 * route table. Every blocking wait goes through WaitReadable, which also watches a pipe. The
 * destructor writes one byte to that pipe and nothing reads it back, so every later wait reports a
 * stop and the thread can be joined.
 */
#include "tests/engine/platform/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace Qel::Tests {
namespace {

void SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE in the test process.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return; // the client went away
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string HeaderValue(const std::string& head, std::string_view name) {
    std::size_t at = 0;
    // Matching starts only after a CRLF, so the request line is never taken for a header. Names
    // are compared exactly and need ": " after them. For "GET / HTTP/1.1\r\nUser-Agent: x\r\n\r\n"
    // the result is "x", and an absent header gives "".
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (head.compare(at, name.size(), name) == 0 && head.compare(at + name.size(), 2, ": ") == 0) {
            std::size_t start = at + name.size() + 2;
            return head.substr(start, head.find("\r\n", start) - start);
        }
    }
    return "";
}

} // namespace

TestHttpServer::TestHttpServer(std::map<std::string, HttpReply> routes) : routes_(std::move(routes)) {
    // Clients reach the server directly, whatever proxy the environment names.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_ < 0 || ::pipe(wake_) != 0) throw std::runtime_error("test server: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into port_.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("test server: cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer() {
    char stop = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &stop, 1);
    // The thread is joined before the descriptors close, so it never polls a closed one.
    thread_.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string TestHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> TestHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> TestHttpServer::UserAgents() const {
    std::lock_guard lock(mutex_);
    return agents_;
}

bool TestHttpServer::WaitReadable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, such as an interrupted one, is simply retried.
    while (::poll(fds, 2, -1) < 0) {
    }
    return (fds[1].revents & POLLIN) == 0;
}

void TestHttpServer::Run() {
    while (WaitReadable(listen_)) {
        int client = ::accept(listen_, nullptr, nullptr);
        if (client < 0) continue;
        bool go = Serve(client);
        ::close(client);
        if (!go) return;
    }
}

bool TestHttpServer::Serve(int client) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(client)) return false;
        char buffer[2048];
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        // A client that closes or fails ends only this connection, and Run keeps accepting.
        if (n <= 0) return true;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::string line = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(line);
        agents_.push_back(HeaderValue(head, "User-Agent"));
    }
    // For "GET /a HTTP/1.1", pathStart is 4 and the path is "/a".
    std::size_t pathStart = line.find(' ') + 1;
    std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);
    auto it = routes_.find(path);
    HttpReply reply = it != routes_.end() ? it->second : HttpReply{"404 Not Found", {}, "no such page", true};

    std::string out = "HTTP/1.1 " + reply.Status + "\r\nConnection: close\r\n";
    // The length is that of the whole body even when the reply stalls, so the client keeps waiting
    // for bytes that never come.
    if (reply.Length) out += "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
    for (const std::string& h : reply.Headers)
        out += h + "\r\n";
    out += "\r\n";
    SendAll(client, out);
    if (reply.StallAfter == std::string::npos) {
        SendAll(client, reply.Body);
        return true;
    }
    // substr clamps, so a StallAfter past the body's end sends all of it and still holds the
    // connection.
    SendAll(client, std::string_view(reply.Body).substr(0, reply.StallAfter));
    // Hold the connection until the client closes it (or the server stops).
    for (;;) {
        if (!WaitReadable(client)) return false;
        char buffer[256];
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) return true;
    }
}

} // namespace Qel::Tests
