#pragma once
// The progress of an HD texture run, written by the run's thread and read by the game's under
// a lock. Until the job arrives with its own work it holds one text.
#include <mutex>
#include <string>

namespace Qel::Game::HdTextures {

class HdProgress {
public:
    // What the run is doing now, in one line.
    std::string Describe() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    void Set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

} // namespace Qel::Game::HdTextures
