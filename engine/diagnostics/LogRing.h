#pragma once
// The last lines printed by the program, kept for the developer console, and the log file
// that receives each line as it arrives once it is open.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Qel::Engine::Diagnostics {

class LogRing {
public:
    explicit LogRing(std::int32_t capacity);
    ~LogRing();
    LogRing(const LogRing&) = delete;
    LogRing& operator=(const LogRing&) = delete;

    std::int32_t Capacity() const { return capacity_; }

    // Keeps the line (dropping the oldest beyond the capacity) and writes it to the log file
    // when one is open. A failing file write never throws: the file is switched off and the
    // failure is reported once on the error stream.
    void Add(std::string_view line);
    // Makes `lines` the last n kept lines, oldest first (whatever it held before is replaced;
    // its strings are reused).
    void CopyLast(std::int32_t n, std::vector<std::string>& lines) const;
    // Forgets every kept line; the log file is left as it is.
    void Clear();
    // Creates (or truncates) the log file and writes every kept line to it, then every new
    // line as it arrives. Throws IoError when the file cannot be created or written; the ring
    // keeps working either way.
    void WriteTo(const std::filesystem::path& path);
    // Closes and forgets the log file, if any.
    void Close();
    bool HasFile() const;

private:
    friend class LogWriter;
    // Add without the failure report, for callers that hold a stream's lock.
    void Append(std::string_view line);
    // Prints the pending report of a failed file write, if any; call with no lock held.
    void ReportFileFailure();
    void WriteLineLocked(std::string_view line);

    std::int32_t capacity_;
    std::deque<std::string> lines_;
    std::unique_ptr<std::ofstream> file_;
    std::filesystem::path filePath_;
    std::string pendingReport_;
    mutable std::mutex lock_;
};

} // namespace Qel::Engine::Diagnostics
