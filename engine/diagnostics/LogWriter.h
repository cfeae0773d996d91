#pragma once
// A stream buffer that stands in for the console's output or error stream: it forwards every
// character to the stream's previous buffer unchanged and hands each completed line, without
// carriage returns, to the log ring.
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace Qel::Engine::Diagnostics {

class LogRing;

class LogWriter : public std::streambuf {
public:
    LogWriter(std::streambuf* previous, LogRing& ring) : previous_(previous), ring_(ring) {}
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Forwards the text and feeds the ring with every line it completes. Each thread keeps
    // its own partial line, so lines written piece by piece from several threads at once
    // never mix within one line.
    void Write(std::string_view text);
    // The text followed by "\r\n".
    void WriteLine(std::string_view text);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streambuf* previous_;
    LogRing& ring_;
    std::unordered_map<std::thread::id, std::string> partial_;
    std::mutex lock_;
};

} // namespace Qel::Engine::Diagnostics
