/*
 * Shows the intro picture of an archive entry through a sequence of palette fades. The constructor
 * copies two palettes from the entry's header into Palettes 1 and 2, unpacks the run-length
 * picture that follows the header, and makes the picture with Palettes[0]. Update advances the
 * current step's clock and ends on any press or after the last step. Draw blends the step's From
 * and To palettes by the step's progress and shows the picture.
 */
#include "game/menu/IntroSplash.h"

#include <algorithm>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "formats/Bni.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

IntroSplash::IntroSplash(Ui& ui, const Formats::Bni& archive) : ui_(ui) {
    const auto* entry = archive.Index.Entries.find(Entry);
    // An absent or too short entry ends the splash at once, with no picture made.
    if (!entry || entry->Size < 0 || static_cast<std::size_t>(entry->Size) < HeaderBytes) {
        done_ = true;
        return;
    }
    // Offset and Size are used as given; the entry must lie within the archive's data.
    const std::span<const std::uint8_t> bytes =
        std::span<const std::uint8_t>(*archive.Index.Data).subspan(static_cast<std::size_t>(entry->Offset),
                                                                   static_cast<std::size_t>(entry->Size));
    std::copy_n(bytes.begin(), PaletteBytes, Palettes[1].begin());
    std::copy_n(bytes.begin() + PaletteBytes, PaletteBytes, Palettes[2].begin());
    const std::vector<std::uint8_t> indices = Unpack(bytes.subspan(HeaderBytes), PictureBytes);
    Picture.emplace(ui.Renderer, Width, Height, indices, Palettes[0]);
}

std::vector<std::uint8_t> IntroSplash::Unpack(std::span<const std::uint8_t> data, std::size_t count) {
    // The output is always count bytes, zero wherever the data ends early.
    std::vector<std::uint8_t> out(count, 0);
    std::size_t at = 0, written = 0;
    while (written < count && at < data.size()) {
        // Codes: 0 ends the data; 128 .. 255 copies the next 256 − c bytes as they are; 1 .. 127
        // repeats the next byte c times. For example, bytes 3, 7, 254, 1, 2 give 7 7 7 1 2.
        const int c = data[at++];
        if (c == 0) break;
        if (c >= 128) {
            const std::size_t n = static_cast<std::size_t>(256 - c);
            // Limited both by the room left in the output and by the data left.
            const std::size_t take = std::min({n, count - written, data.size() - at});
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), take,
                        out.begin() + static_cast<std::ptrdiff_t>(written));
            written += take;
            if (data.size() - at < n) break; // the stretch runs past the data
            // Skips the whole stretch, even when only part of it fit in the output.
            at += n;
        } else {
            if (at >= data.size()) break; // a run code without its byte
            const std::size_t take = std::min(static_cast<std::size_t>(c), count - written);
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(written), take, data[at++]);
            written += take;
        }
    }
    return out;
}

IntroSplash::Colours IntroSplash::Blend(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, float t) {
    // t is clamped to 0 .. 1 and turned into a weight out of 256. For example, t 0.5 gives 128, so
    // each byte is the mean of a and b rounded down, and t 1 gives b exactly.
    const int w = static_cast<int>(Engine::RoundHalfEven((t > 0 ? std::min(t, 1.0f) : 0.0f) * 256.0f));
    Colours out{};
    // Only bytes present in both inputs are blended; the rest of the output stays 0.
    const std::size_t n = std::min({a.size(), b.size(), out.size()});
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(((256 - w) * a[i] + w * b[i]) >> 8);
    return out;
}

void IntroSplash::Update(const Engine::Input& input, float seconds) {
    if (done_) return;
    // Any press skips the rest of the splash.
    if (input.AnyPressed) {
        done_ = true;
        return;
    }
    StepClock += seconds;
    if (StepClock >= Steps[static_cast<std::size_t>(StepIndex)].Duration) {
        // The clock restarts at 0 instead of carrying the overshoot into the next step.
        StepClock = 0;
        if (++StepIndex >= static_cast<int>(Steps.size())) {
            // Keeps StepIndex on the last step, within Steps.
            StepIndex = static_cast<int>(Steps.size()) - 1;
            done_ = true;
        }
    }
}

void IntroSplash::Draw() {
    if (done_ || !Picture) return;
    const StepEntry& step = Steps[static_cast<std::size_t>(StepIndex)];
    // Progress through the step, from 0 to 1, is the weight of the blend.
    const float t = Engine::Clamp(StepClock / step.Duration, 0.0f, 1.0f);
    Picture->SetPalette(Blend(Palettes[static_cast<std::size_t>(step.From)],
                              Palettes[static_cast<std::size_t>(step.To)], t));
    Picture->Draw(ui_.View, {0, 0});
}

} // namespace Qel::Game::Menu
