/*
 * Stores console lines in a bounded deque and walks them with a cursor that ranges from 0 to the
 * line count.
 */
#include "game/tools/CommandHistory.h"

namespace Qel::Game::Tools {

void CommandHistory::Add(const std::string& line) {
    // Only the newest line is compared, so 'a', 'b', 'a' keeps all three lines.
    if (lines_.empty() || lines_.back() != line) lines_.push_back(line);
    while (lines_.size() > Capacity) lines_.pop_front();
    cursor_ = lines_.size();
}

std::string CommandHistory::Previous() {
    if (cursor_ > 0) --cursor_;
    return Current();
}

std::string CommandHistory::Next() {
    if (cursor_ < lines_.size()) ++cursor_;
    return Current();
}

std::string CommandHistory::Current() const {
    return cursor_ < lines_.size() ? lines_[cursor_] : std::string();
}

} // namespace Qel::Game::Tools
