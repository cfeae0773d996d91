#pragma once
// The developer console's history of the lines run, oldest first, at most 100, with a cursor
// that walks it (at the count: past the newest line). It lives for the whole run in the
// developer session, so it survives level changes.
#include <cstddef>
#include <deque>
#include <string>

namespace Qel::Game::Tools {

class CommandHistory {
public:
    static constexpr std::size_t Capacity = 100;

    // Keeps the line unless it repeats the newest exactly, drops the oldest beyond the capacity,
    // and puts the cursor past the newest line.
    void Add(const std::string& line);
    // One line back (stopping at the oldest) / forward (stopping past the newest); the line
    // there.
    std::string Previous();
    std::string Next();
    // The line at the cursor; empty past the newest.
    std::string Current() const;

    const std::deque<std::string>& Lines() const { return lines_; }
    std::size_t Cursor() const { return cursor_; }

private:
    std::deque<std::string> lines_;
    std::size_t cursor_ = 0;
};

} // namespace Qel::Game::Tools
