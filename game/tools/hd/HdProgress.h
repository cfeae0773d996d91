#pragma once
// The progress of an HD texture run, written by the run's thread and read by the game's under
// a lock. Until the generator arrives with its own work a running run holds one text; the end
// of a run (done, failed, cancelled) is kept as its stage.
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/core/Text.h"

namespace Qel::Game::HdTextures {

class HdProgress {
public:
    enum class Stage { Download = 0, Read = 1, Export = 2, Upscale = 3, Save = 4, Done = 5, Failed = 6, Cancelled = 7 };

    // Characters of a failure's message the display line keeps.
    static constexpr std::size_t FailureChars = 24;

    // What the run is doing now, in one line.
    std::string Describe() const {
        std::lock_guard lock(mutex_);
        switch (phase_) {
        case Stage::Done: return "Done: " + std::to_string(count_) + " made";
        case Stage::Cancelled: return "Cancelled";
        case Stage::Failed: return "Failed: " + std::string(Engine::CutCodePoints(text_, FailureChars));
        default: return text_;
        }
    }
    // Sets the line of a running run.
    void Set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    // Sets the four fields together.
    void Set(Stage phase, std::int64_t count, std::int64_t total, std::string text) {
        std::lock_guard lock(mutex_);
        phase_ = phase;
        count_ = count;
        total_ = total;
        text_ = std::move(text);
    }
    // The four fields of one Set, read together.
    struct Snapshot {
        Stage Phase = Stage::Download;
        std::int64_t Count = 0;
        std::int64_t Total = 0;
        std::string Text;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Read() const {
        std::lock_guard lock(mutex_);
        return {phase_, count_, total_, text_};
    }
    // The run ended: done, failed or cancelled.
    bool Finished() const {
        std::lock_guard lock(mutex_);
        return phase_ == Stage::Done || phase_ == Stage::Failed || phase_ == Stage::Cancelled;
    }

private:
    mutable std::mutex mutex_;
    Stage phase_ = Stage::Download;
    std::int64_t count_ = 0;
    std::int64_t total_ = 0;
    std::string text_;
};

} // namespace Qel::Game::HdTextures
