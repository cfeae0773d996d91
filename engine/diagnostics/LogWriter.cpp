/*
 * Mirrors stream output into the ring. overflow and xsputn send characters and blocks to Write,
 * which passes them unchanged to the previous buffer and then cuts them into lines at '\n',
 * dropping '\r'. Forwarding and line building happen under one lock, so Write calls from different
 * threads never interleave. sync only flushes the previous buffer.
 */
#include "engine/diagnostics/LogWriter.h"

#include "engine/diagnostics/LogRing.h"

namespace Qel::Engine::Diagnostics {

void LogWriter::Write(std::string_view text) {
    if (text.empty()) return;
    {
        std::lock_guard guard(lock_);
        if (previous_) previous_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
        std::string* partial = nullptr;
        auto id = std::this_thread::get_id();
        for (char c : text) {
            if (c == '\r') continue;
            // The partial line is looked up only when a kept character arrives, so text made only
            // of '\r' adds no entry for its thread.
            if (!partial) partial = &partial_[id];
            if (c == '\n') {
                ring_.Append(*partial);
                partial->clear();
            } else {
                *partial += c;
            }
        }
        // The entry is erased once empty, so the map never keeps a slot for each thread that ever
        // wrote a full line.
        if (partial && partial->empty()) partial_.erase(id);
    }
    ring_.ReportFileFailure();
}

void LogWriter::WriteLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line += text;
    line += "\r\n";
    Write(line);
}

LogWriter::int_type LogWriter::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    Write(std::string_view(&ch, 1));
    return c;
}

std::streamsize LogWriter::xsputn(const char* s, std::streamsize n) {
    if (n > 0) Write(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
}

int LogWriter::sync() {
    std::lock_guard guard(lock_);
    return previous_ ? previous_->pubsync() : 0;
}

} // namespace Qel::Engine::Diagnostics
