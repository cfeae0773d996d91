/*
 * Keeps the last capacity lines in memory under one mutex and can mirror every line to a file. Add
 * appends under the lock, then prints any file-failure report outside it. Capture may route the
 * error stream into this same ring, so that report is never printed while the lock is held.
 * WriteTo replaces the mirror file, and Close or the destructor drops it.
 */
#include "engine/diagnostics/LogRing.h"

#include <algorithm>
#include <iostream>

#include "engine/core/Errors.h"

namespace Qel::Engine::Diagnostics {

// A negative capacity becomes 0, which keeps no lines in memory while the file still gets every
// one.
LogRing::LogRing(std::int32_t capacity) : capacity_(std::max<std::int32_t>(capacity, 0)) {}

LogRing::~LogRing() {
    Close();
}

void LogRing::Add(std::string_view line) {
    Append(line);
    ReportFileFailure();
}

void LogRing::Append(std::string_view line) {
    std::lock_guard guard(lock_);
    lines_.emplace_back(line);
    // The file is written before trimming, so it holds every line while memory keeps only the
    // newest.
    WriteLineLocked(line);
    while (static_cast<std::int64_t>(lines_.size()) > capacity_) lines_.pop_front();
}

void LogRing::WriteLineLocked(std::string_view line) {
    if (!file_) return;
    file_->write(line.data(), static_cast<std::streamsize>(line.size()));
    file_->put('\n');
    file_->flush();
    // A failed write drops the file and queues one report; later lines go only to memory.
    if (!*file_) {
        pendingReport_ = "Log file " + filePath_.string() + " could not be written; it is no longer written.";
        file_.reset();
    }
}

void LogRing::ReportFileFailure() {
    std::string report;
    {
        std::lock_guard guard(lock_);
        // The swap takes the report and empties the pending one, so each report is printed once.
        report.swap(pendingReport_);
    }
    if (!report.empty()) std::cerr << report + "\n" << std::flush;
}

void LogRing::CopyLast(std::int32_t n, std::vector<std::string>& lines) const {
    std::lock_guard guard(lock_);
    // n is clamped to what is held: n = 10 with 3 lines copies 3, and a negative n copies none.
    auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(lines_.size())));
    // Assigned into the strings already there, so that a caller copying every frame reuses
    // their room instead of allocating new strings.
    lines.resize(count);
    auto from = lines_.end() - static_cast<std::ptrdiff_t>(count);
    for (std::size_t i = 0; i < count; ++i, ++from) lines[i].assign(*from);
}

void LogRing::Clear() {
    std::lock_guard guard(lock_);
    lines_.clear();
}

void LogRing::WriteTo(const std::filesystem::path& path) {
    auto file = std::make_unique<std::ofstream>();
    file->open(path, std::ios::binary | std::ios::trunc);
    if (!*file) throw IoError("Could not create the log file " + path.string() + ".");
    std::lock_guard guard(lock_);
    // The old file is closed before the backlog is written. A failed write then throws and leaves
    // the ring with no file, while a failed open throws earlier and keeps the old one.
    file_.reset();
    for (const auto& line : lines_) {
        *file << line << '\n';
    }
    file->flush();
    if (!*file) throw IoError("Could not write the log file " + path.string() + ".");
    file_ = std::move(file);
    // The path is kept for the failure report in WriteLineLocked.
    filePath_ = path;
}

void LogRing::Close() {
    std::lock_guard guard(lock_);
    file_.reset();
}

bool LogRing::HasFile() const {
    std::lock_guard guard(lock_);
    return file_ != nullptr;
}

} // namespace Qel::Engine::Diagnostics
