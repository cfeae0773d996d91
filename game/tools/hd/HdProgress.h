#pragma once
// The progress of an HD texture run: written by the run's threads and read by the menu's under
// one lock, and its one-line text for display. A run ends in Done, Failed or Cancelled and
// stays there.
#include <cstdint>
#include <mutex>
#include <string>

namespace Qel::Game::HdTextures {

class HdProgress {
public:
    // The phases of a run. Count and Total mean: bytes received and expected (0 when unknown)
    // for Download; the level number and 0 for Read; done and to do for Export, Upscale and
    // Save; images made twice for Done; 0 and 0 for Failed and Cancelled.
    enum class Stage { Download = 0, Read = 1, Export = 2, Upscale = 3, Save = 4, Done = 5, Failed = 6, Cancelled = 7 };

    // Characters (code points) of a failure's message the display line keeps.
    static constexpr std::size_t FailureChars = 24;

    // The four fields of one Set, read together.
    struct Snapshot {
        Stage Phase = Stage::Download;
        std::int64_t Count = 0;
        std::int64_t Total = 0;
        std::string Text;
        bool operator==(const Snapshot&) const = default;
    };

    // Stores all four under the lock.
    void Set(Stage phase, std::int64_t count, std::int64_t total, std::string text);
    // Copies all four under the lock: never fields of two different Set calls.
    Snapshot Read() const;
    // The display line of the current phase; a phase outside the table reads as Failed.
    std::string Describe() const;
    // The run ended: Done, Failed or Cancelled.
    bool Finished() const;
    // Guards the four fields below; touch them only under it (Set and Read do).
    mutable std::mutex Gate;
    Stage Phase = Stage::Download;
    std::int64_t Count = 0;
    std::int64_t Total = 0;
    // The summary in Done, the failure message in Failed.
    std::string Text;

private:
    static std::string Describe(const Snapshot& snapshot);
};

} // namespace Qel::Game::HdTextures
