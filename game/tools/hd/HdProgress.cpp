/*
 * Fills in HdProgress's lock-protected fields and formats them. Each reader takes one Snapshot
 * under the lock and then works on that copy, so a line never mixes the fields of two Set calls.
 */
#include "game/tools/hd/HdProgress.h"

#include <string_view>

#include "engine/core/Format.h"
#include "engine/core/Text.h"

namespace Qel::Game::HdTextures {

void HdProgress::Set(Stage phase, std::int64_t count, std::int64_t total, std::string text) {
    std::lock_guard lock(Gate);
    Phase = phase;
    Count = count;
    Total = total;
    Text = std::move(text);
}

HdProgress::Snapshot HdProgress::Read() const {
    std::lock_guard lock(Gate);
    return {Phase, Count, Total, Text};
}

std::string HdProgress::Describe() const {
    return Describe(Read());
}

bool HdProgress::Finished() const {
    const Stage phase = Read().Phase;
    return phase == Stage::Done || phase == Stage::Failed || phase == Stage::Cancelled;
}

std::string HdProgress::Describe(const Snapshot& s) {
    // Download counts are bytes shown as whole MiB by integer division: 5000000 of 20000000 shows
    // "Downloading 4/19 MB".
    constexpr std::int64_t Mebibyte = 1048576;
    switch (s.Phase) {
    case Stage::Download: return Engine::Cat("Downloading ", s.Count / Mebibyte, "/", s.Total / Mebibyte, " MB");
    // In the Read stage Count holds the level number, not a running count.
    case Stage::Read: return Engine::Cat("Reading level ", s.Count);
    case Stage::Export: return Engine::Cat("Exporting ", s.Count, "/", s.Total);
    case Stage::Upscale: return Engine::Cat("Upscaling ", s.Count, "/", s.Total);
    case Stage::Save: return Engine::Cat("Saving ", s.Count, "/", s.Total);
    case Stage::Done: return Engine::Cat("Done: ", s.Count, " made");
    case Stage::Cancelled: return "Cancelled";
    case Stage::Failed: break;
    }
    // Only the first line of a failure's text is shown, cut to FailureChars code points, so a
    // multi-line tool log stays one short line.
    std::string_view message = s.Text;
    message = message.substr(0, message.find('\n'));
    return "Failed: " + std::string(Engine::CutCodePoints(message, FailureChars));
}

} // namespace Qel::Game::HdTextures
