/*
 * Queues texts and shows them one at a time in the middle of the canvas. PushText splits a text
 * into at most two lines and queues it at the front or back, keeping no more than Waiting
 * messages. Update counts down the shown message and takes the next one from the queue. Draw
 * scales and places the lines from Pause and TimeLeft, so Update must run before Draw each frame.
 * Push does the same as PushText for a text fetched by name from the archive.
 */
#include "game/play/hud/Messages.h"

#include <algorithm>

#include "engine/core/Numbers.h"
#include "formats/Fti.h"
#include "game/play/hud/FontView.h"

namespace Qel::Game::Hud {

namespace {

constexpr float FullPause = 0.5f;
constexpr float MiddleY = 120;
constexpr float LineOffset = 15;
// At full size, a line at least this wide in the big font is drawn in the small font instead.
constexpr float WideLine = 600;

bool Grows(const Messages::Message& m) {
    return (m.Flags & 1) != 0;
}

} // namespace

Messages::Messages(const Formats::Fti* texts, const FontView* bigFont, const FontView* smallFont)
    : Texts(texts), BigFont(bigFont), SmallFont(smallFont) {}

bool Messages::Push(const std::string& name, std::int32_t flags, float time) {
    if (!Texts) return false;
    const std::vector<std::uint8_t> text = Texts->GetTextBytes(name);
    return PushText(text, flags, time);
}

bool Messages::PushText(std::span<const std::uint8_t> text, std::int32_t flags, float time) {
    if (text.empty()) return false;
    Message m;
    m.Flags = flags;
    m.Time = time;
    std::size_t p = 0;
    while (true) {
        auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(p), text.end(), Separator.begin(),
                              Separator.end());
        const auto end = static_cast<std::size_t>(at - text.begin());
        // A segment longer than LineLength is cut to its first 35 bytes and the rest of it is
        // dropped.
        const std::size_t length = std::min(end - p, LineLength);
        m.Lines.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(p),
                             text.begin() + static_cast<std::ptrdiff_t>(p + length));
        // Only two lines are kept: "A\nB\nC" gives the lines A and B, and C is dropped.
        if (m.Lines.size() == 2 || at == text.end()) break;
        p = end + Separator.size();
    }
    if ((flags & 2) != 0)
        Queue.push_front(std::move(m));
    else
        Queue.push_back(std::move(m));
    // The back entry is dropped. With four already waiting, a fifth pushed to the back drops
    // itself, while one pushed to the front drops the oldest one at the back.
    if (Queue.size() > Waiting) Queue.pop_back();
    return true;
}

void Messages::Update(float dt) {
    if (TimeLeft != 0) {
        // While a growing message is still growing in, its time is held and only the pause
        // advances.
        if (Current && Grows(*Current) && Pause < FullPause) {
            Pause = std::min(FullPause, Pause + dt);
            return;
        }
        // Waiting messages make the shown one run out twice as fast.
        TimeLeft = std::max(0.0f, TimeLeft - (Queue.empty() ? dt : 2 * dt));
    }
    // Once the time runs out, the pause shrinks back to 0, which shrinks a grown message out; the
    // next message starts only after that.
    if (TimeLeft == 0 && Pause > 0) Pause = std::max(0.0f, Pause - dt);
    if (TimeLeft == 0 && Pause == 0) {
        if (Queue.empty()) {
            Current.reset();
        } else {
            Current = std::move(Queue.front());
            Queue.pop_front();
            TimeLeft = Current->Time;
        }
    }
}

void Messages::Draw(float canvasWidth) const {
    if (!Current || !BigFont || !SmallFont) return;
    // Full size needs time left and either no growing or a finished grow; otherwise the scale
    // follows the pause, so a pause of 0.25 draws at half size.
    const bool full = TimeLeft > 0 && (!Grows(*Current) || Pause == FullPause);
    const float s = full ? 1.0f : 2 * Pause;
    if (s == 0) return;
    const std::size_t count = Current->Lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t>& line = Current->Lines[i];
        float y = MiddleY;
        // Two lines sit 15 × s above and below y 120, so at s = 1 they are at 105 and 135.
        if (count == 2) y = Engine::RoundHalfEven(i == 0 ? MiddleY - LineOffset * s : MiddleY + LineOffset * s);
        const FontView* font = BigFont;
        if (full && static_cast<float>(BigFont->Font.Width(line)) >= WideLine) font = SmallFont;
        const auto width = static_cast<float>(font->Font.Width(line));
        const float x = Engine::RoundHalfEven(0.5f * canvasWidth - 0.5f * s * width);
        font->Draw(line, x, y, s, 1);
    }
}

} // namespace Qel::Game::Hud
