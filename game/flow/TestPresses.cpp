/*
 * Parses a comma-separated list of key presses, each a key name optionally followed by @ and a
 * time in seconds, and feeds them into the input state once their time is reached. Parse runs
 * once. Apply is then called with a rising time; it fires and removes the presses that are due and
 * keeps the rest in order. Names starting with MenuPrefix map to menu keys, and all others to keys
 * matched by their ToString name.
 */
#include "game/flow/TestPresses.h"

#include <optional>
#include <stdexcept>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"

namespace Qel::Game::Flow {

namespace {

std::optional<Engine::Key> KeyNamed(std::string_view name) {
    // Every key is scanned and its name compared; the first match wins.
    for (int i = 0; i < Engine::KeyCount; ++i)
        if (Engine::ToString(static_cast<Engine::Key>(i)) == name) return static_cast<Engine::Key>(i);
    return std::nullopt;
}

std::optional<Engine::MenuKey> MenuKeyNamed(std::string_view name) {
    using Engine::MenuKey;
    static constexpr std::pair<std::string_view, MenuKey> names[] = {
        {"Up", MenuKey::Up},         {"Down", MenuKey::Down},
        {"Left", MenuKey::Left},     {"Right", MenuKey::Right},
        {"Accept", MenuKey::Accept}, {"Back", MenuKey::Back},
        {"Backspace", MenuKey::Backspace}, {"Delete", MenuKey::Delete},
        {"Home", MenuKey::Home},     {"End", MenuKey::End},
    };
    // This keeps the table in step with the enum, so adding a menu key without a name fails to
    // compile.
    static_assert(std::size(names) == Engine::MenuKeyCount);
    for (const auto& [text, key] : names)
        if (text == name) return key;
    return std::nullopt;
}

} // namespace

TestPresses TestPresses::Parse(std::string_view text) {
    TestPresses presses;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (entry.empty()) continue;
        const std::size_t at = entry.find('@');
        // Without @, the whole entry is the name and the time stays 0, so the press fires on the
        // first Apply.
        Press press{std::string(entry.substr(0, at)), 0};
        if (at != std::string_view::npos) {
            const std::optional<double> time = Engine::ParseDouble(entry.substr(at + 1));
            if (!time) throw std::invalid_argument(Engine::Cat("not a time in seconds: ", entry));
            press.Time = *time;
        }
        presses.Presses.push_back(std::move(press));
    }
    return presses;
}

void TestPresses::Apply(Engine::Input& input, double t) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < Presses.size(); ++i) {
        Press& press = Presses[i];
        // Presses not yet due are moved down over the fired ones, keeping their order.
        if (!(press.Time <= t)) {
            if (kept != i) Presses[kept] = std::move(press);
            ++kept;
            continue;
        }
        const std::string_view name = press.Name;
        if (name.starts_with(MenuPrefix)) {
            // An unknown name is consumed without pressing anything.
            if (std::optional<Engine::MenuKey> key = MenuKeyNamed(name.substr(MenuPrefix.size()))) {
                input.MenuPressed.insert(*key);
                input.AnyPressed = true;
            }
        } else if (std::optional<Engine::Key> key = KeyNamed(name)) {
            input.Pressed.insert(*key);
            input.AnyPressed = true;
        }
    }
    // Drops the fired presses that now sit past the kept ones.
    Presses.resize(kept);
}

} // namespace Qel::Game::Flow
