/*
 * Registers the developer console's commands on a CommandRegistry. Each command is a static
 * function that checks its words, acts on an ICommandTarget and returns the reply text. Commands
 * that need a running level fetch it through the target's Level callback and reply NotInLevel
 * without one. Session switches and the look setting apply at once or from the next level. A
 * malformed call answers 'Usage: ' with the command's usage line and changes nothing. Decimal
 * words pass through Decimal, so no NaN or infinity reaches the target.
 */
#include "game/tools/ConsoleCommands.h"

#include <cmath>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/render/Stereo.h"
#include "game/menu/Ui.h"
#include "game/play/player/Inventory.h"
#include "game/tools/CommandRegistry.h"
#include "game/tools/GameCommands.h"
#include "game/tools/LevelCommands.h"

namespace Qel::Game::Tools {

namespace {

using Words = ConsoleCommands::Words;

// The usage shown for a malformed teleport, under the alias name tp.
constexpr const char* TeleportUsage = "tp <x y z | arena [x y z]>";

std::string Refuse(std::string_view usage) {
    return Engine::Cat("Usage: ", usage);
}

// Null both when the target has no Level callback and when that callback reports no level.
ILevelTarget* LevelOf(ICommandTarget& target) {
    return target.Level ? target.Level() : nullptr;
}

// Map's reply ends in a space when no arena is given; this turns 'Loading level 3 ' into 'Loading
// level 3'.
std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// A member of an enumeration of members 0 to count - 1 by its name ignoring case or by its
// number; none for anything else.
template <class E, std::size_t N>
std::optional<E> Member(std::string_view word, const std::array<std::string_view, N>& names) {
    // Names are tried before numbers: 'HARD' and '2' both give the third member, while '3' and
    // '-1' give none.
    for (std::size_t i = 0; i < N; ++i)
        if (Engine::EqualsIgnoreCase(word, names[i])) return static_cast<E>(i);
    const std::optional<std::int32_t> n = Engine::ParseInt(word);
    if (n && *n >= 0 && static_cast<std::size_t>(*n) < N) return static_cast<E>(*n);
    return std::nullopt;
}

// Member casts the index in these arrays to the enum, so their order decides which member each
// name means.
constexpr std::array<std::string_view, 3> DifficultyNames{"easy", "normal", "hard"};
constexpr std::array<std::string_view, 2> GraphicsNames{"original", "enhanced"};

} // namespace

void ConsoleCommands::Register(CommandRegistry& registry, ICommandTarget& target) {
    // Every action captures this pointer, so the target must outlive the registry's commands.
    ICommandTarget* t = &target;
    // Captures the registry by reference and is used only within Register.
    const auto add = [&registry](std::string name, std::string usage, Command::Action run,
                                 std::vector<std::string> aliases = {}) {
        registry.Add(Command{std::move(name), std::move(usage), std::move(run), std::move(aliases)});
    };
    add("map", "map <level> [arena]", [t](const Words& w) { return Map(*t, w); });
    add("teleport", "teleport <x y z | arena [x y z]>", [t](const Words& w) { return Teleport(*t, w); }, {"tp"});
    add("pos", "pos", [t](const Words&) -> std::string {
        ILevelTarget* level = LevelOf(*t);
        return level != nullptr ? Pos(level->Where()) : NotInLevel;
    });
    add("noclip", "noclip", [t](const Words&) { return Session(*t, "noclip", t->ToggleNoclip()); });
    add("god", "god", [t](const Words&) { return Session(*t, "god", t->ToggleGod()); });
    add("onehit", "onehit", [t](const Words&) { return Session(*t, "onehit", t->ToggleOneHit()); });
    add("give", "give <all | SW_...>", [t](const Words& w) { return Give(*t, w); });
    add("health", "health <n>", [t](const Words& w) { return Health(*t, w); });
    add("kill", "kill", [t](const Words&) -> std::string {
        ILevelTarget* level = LevelOf(*t);
        if (level == nullptr) return NotInLevel;
        return Engine::Cat("Killed ", level->KillEnemies(), " enemies");
    });
    add("save", "save <slot>", [t](const Words& w) { return Save(*t, w); });
    add("load", "load <slot>", [t](const Words& w) { return Load(*t, w); });
    add("difficulty", "difficulty <easy|normal|hard>", [t](const Words& w) { return SetDifficulty(*t, w); });
    add("look", "look <original|enhanced>", [t](const Words& w) { return Look(*t, w); });
    add("aa", "aa <off|2x|4x>", [t](const Words& w) { return AntiAlias(*t, w); });
    add("stereo", "stereo <off|sbs|sbsfull|crossview|int|intr|tab|tabr|vr> [separation] [convergence]",
        [t](const Words& w) { return Stereo(*t, w); });
    add("timescale", "timescale <x>", [t](const Words& w) { return TimeScale(*t, w); });
    // Replies 'overlay' followed by the overlay's new state.
    add("fps", "fps", [t](const Words&) { return Engine::Cat("overlay ", Lower(t->Ui.Dev.ToggleOverlay())); });
    add("mods", "mods", [t](const Words&) { return Mods(*t); });
    add("quit", "quit", [t](const Words&) {
        // Sets the flow event and returns empty text, so Run adds no reply line.
        t->PendingEvent = Flow::Event::Quit;
        return std::string();
    });
}

std::string ConsoleCommands::Map(ICommandTarget& target, const Words& words) {
    const char* usage = "map <level> [arena]";
    // Takes one or two words; a level that is not an integer is refused before the target is
    // asked.
    if (words.empty() || words.size() > 2) return Refuse(usage);
    const std::optional<std::int32_t> level = Engine::ParseInt(words[0]);
    if (!level) return Refuse(usage);
    // The arena is upper-cased, and empty when only the level is given.
    const std::string arena = words.size() == 2 ? Engine::ToUpperAscii(words[1]) : std::string();
    if (!target.Map(*level, arena)) return Engine::Cat("No level ", *level);
    return TrimEnd(Engine::Cat("Loading level ", *level, " ", arena));
}

std::string ConsoleCommands::Teleport(ICommandTarget& target, const Words& words) {
    ILevelTarget* level = LevelOf(target);
    if (level == nullptr) return NotInLevel;
    // The words are joined and then cut again at spaces and commas, so '10,20,5' and '10, 20 , 5'
    // give the same parts.
    std::string joined;
    for (const std::string& w : words) {
        if (!joined.empty()) joined += ' ';
        joined += w;
    }
    std::vector<std::string> parts;
    std::string part;
    for (char c : joined + ' ') {
        if (c == ' ' || c == ',') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    std::vector<std::optional<float>> numbers;
    for (const std::string& p : parts) numbers.push_back(Decimal(p));

    std::string arena;
    std::size_t first = 0;
    // A first part that is not a decimal names the arena. Example: 'A1 10,20,5' gives arena A1 and
    // position (10, 20, 5), while 'A1' alone moves to the arena without a position.
    if (!parts.empty() && !numbers[0]) {
        arena = Engine::ToUpperAscii(parts[0]);
        first = 1;
    }
    // first is at most parts.size, so this never wraps.
    const std::size_t rest = parts.size() - first;
    std::optional<Engine::Vector3> position;
    if (rest == 3 && numbers[first] && numbers[first + 1] && numbers[first + 2]) {
        position = Engine::Vector3{*numbers[first], *numbers[first + 1], *numbers[first + 2]};
    } else if (arena.empty() || rest != 0) {
        return Refuse(TeleportUsage);
    }
    if (!level->Teleport(arena, position)) return Engine::Cat("No arena ", arena);
    const std::string lines = Pos(level->Where());
    // Only the first, readable line of Pos is returned.
    return lines.substr(0, lines.find('\n'));
}

// Four lines: a readable one, then the same place as command-line options. Example: level 3, arena
// A1, at (1, 2, 3) with yaw 90 gives 'level 3 arena A1 at 1.00 2.00 3.00 yaw 90', then '--level=3
// --at=1.00,2.00,3.00,90', then the teleport and console forms.
std::string ConsoleCommands::Pos(const Placement& p) {
    const std::string x = Format(p.Position.X), y = Format(p.Position.Y), z = Format(p.Position.Z);
    const std::string w = Engine::FormatFixed(p.Yaw, 0);
    const std::string n = Engine::Cat(p.Level);
    return Engine::Cat("level ", n, " arena ", p.Arena, " at ", x, " ", y, " ", z, " yaw ", w, "\n",
                       "--level=", n, " --at=", x, ",", y, ",", z, ",", w, "\n",
                       "--level=", n, " --teleport=", p.Arena, ",", x, ",", y, ",", z, "\n",
                       "--level=", n, " --console=\"tp ", p.Arena, " ", x, " ", y, " ", z, "\"");
}

std::string ConsoleCommands::Give(ICommandTarget& target, const Words& words) {
    ILevelTarget* level = LevelOf(target);
    if (level == nullptr) return NotInLevel;
    if (words.size() != 1) return Refuse("give <all | SW_...>");
    // 'all' tries every name in GiveList and counts only the ones the level accepted.
    if (Engine::EqualsIgnoreCase(words[0], "all")) {
        int taken = 0;
        for (std::string_view name : GiveList)
            if (level->Give(std::string(name))) ++taken;
        return Engine::Cat("Took ", taken, " pickups");
    }
    // Other names are upper-cased and checked against the pickups before the level is asked.
    const std::string name = Engine::ToUpperAscii(words[0]);
    if (!Player::Inventory::IsPickup(name)) return Engine::Cat("Not a pickup: ", name);
    return level->Give(name) ? Engine::Cat("Took ", name) : Engine::Cat("Can't take ", name);
}

std::string ConsoleCommands::Health(ICommandTarget& target, const Words& words) {
    ILevelTarget* level = LevelOf(target);
    if (level == nullptr) return NotInLevel;
    const std::optional<std::int32_t> n = words.size() == 1 ? Engine::ParseInt(words[0]) : std::nullopt;
    // Zero is accepted; negative numbers and words that are not numbers are refused.
    if (!n || *n < 0) return Refuse("health <n>");
    level->SetHealth(*n);
    return Engine::Cat("health ", *n);
}

std::string ConsoleCommands::Save(ICommandTarget& target, const Words& words) {
    ILevelTarget* level = LevelOf(target);
    if (level == nullptr) return NotInLevel;
    if (words.size() != 1) return Refuse("save <slot>");
    // Saving needs a level; Load below goes through the target and works without one.
    return level->Save(words[0]) ? Engine::Cat("Saved ", words[0]) : std::string("Can't save now");
}

std::string ConsoleCommands::Load(ICommandTarget& target, const Words& words) {
    if (words.size() != 1) return Refuse("load <slot>");
    return target.Load(words[0]) ? Engine::Cat("Loading ", words[0]) : Engine::Cat("No saved game ", words[0]);
}

std::string ConsoleCommands::SetDifficulty(ICommandTarget& target, const Words& words) {
    const std::optional<Flow::Difficulty> d =
        words.size() == 1 ? Member<Flow::Difficulty>(words[0], DifficultyNames) : std::nullopt;
    if (!d) return Refuse("difficulty <easy|normal|hard>");
    target.SetDifficulty(*d);
    return Engine::Cat("difficulty ", Lower(*d));
}

std::string ConsoleCommands::Look(ICommandTarget& target, const Words& words) {
    const std::optional<Flow::Graphics> g =
        words.size() == 1 ? Member<Flow::Graphics>(words[0], GraphicsNames) : std::nullopt;
    if (!g) return Refuse("look <original|enhanced>");
    // SetLook reports whether the look took effect now; otherwise the reply says it waits for the
    // next level.
    const bool now = target.SetLook(*g);
    return Engine::Cat("look ", Lower(*g), now ? "" : " from the next level");
}

std::string ConsoleCommands::AntiAlias(ICommandTarget& target, const Words& words) {
    if (words.size() == 1) {
        // The word is matched lower-cased against AntiAliasWords, so '4X' works; the setting is
        // stored and applied at once.
        const std::string word = Engine::ToLowerAscii(words[0]);
        for (const AntiAliasWord& a : AntiAliasWords) {
            if (a.Word != word) continue;
            target.Ui.Settings.antialiasing = a.Value;
            target.Ui.ApplySettings();
            return Engine::Cat("aa ", word);
        }
    }
    return Refuse("aa <off|2x|4x>");
}

std::string ConsoleCommands::Stereo(ICommandTarget& target, const Words& words) {
    const char* usage = "stereo <off|sbs|sbsfull|crossview|int|intr|tab|tabr|vr> [separation] [convergence]";
    // A bad mode, or a separation or convergence that is not a finite decimal, refuses the whole
    // command and leaves stereo unchanged.
    if (words.empty() || words.size() > 3) return Refuse(usage);
    const std::optional<Engine::Render::Stereo> mode = Engine::Render::StereoModes::TryParse(words[0]);
    if (!mode) return Refuse(usage);
    std::optional<float> separation, convergence;
    // Values that are left out stay empty and are passed to SetStereo that way.
    if (words.size() >= 2 && !(separation = Decimal(words[1]))) return Refuse(usage);
    if (words.size() == 3 && !(convergence = Decimal(words[2]))) return Refuse(usage);
    target.SetStereo(*mode, separation, convergence);
    return Engine::Cat("stereo ", Engine::ToLowerAscii(words[0]));
}

std::string ConsoleCommands::TimeScale(ICommandTarget& target, const Words& words) {
    const std::optional<float> x = words.size() == 1 ? Decimal(words[0]) : std::nullopt;
    // The accepted range is above 0, up to and including MaxTimeScale.
    if (!x || *x <= 0 || *x > MaxTimeScale)
        return Refuse(Engine::Cat("timescale <x> (0 to ", Engine::FormatFloat(MaxTimeScale), ")"));
    target.TimeScale = *x;
    return Engine::Cat("timescale ", Engine::FormatFloat(*x));
}

std::string ConsoleCommands::Mods(ICommandTarget& target) {
    std::vector<std::string> lines = target.ModList();
    // The level's own mod lines follow the target's list, but only while a level runs.
    if (lines.empty()) lines.push_back("No mods in mods/");
    if (ILevelTarget* level = LevelOf(target))
        for (std::string& line : level->ModLines()) lines.push_back(std::move(line));
    return Engine::Join(lines, "\n");
}

std::string ConsoleCommands::Session(ICommandTarget& target, std::string_view name, Switch value) {
    // Without a level the switch is still toggled, and the reply adds ' from the next level'.
    return Engine::Cat(name, " ", Lower(value), LevelOf(target) != nullptr ? "" : " from the next level");
}

std::string ConsoleCommands::Format(float value) {
    return Engine::FormatFixed(value, 2);
}

std::string ConsoleCommands::Lower(Flow::Difficulty value) {
    const auto i = static_cast<std::size_t>(value);
    // A difficulty outside the named ones prints its number instead.
    return i < DifficultyNames.size() ? std::string(DifficultyNames[i]) : Engine::Cat(static_cast<int>(value));
}

std::string ConsoleCommands::Lower(Flow::Graphics value) {
    return Engine::ToLowerAscii(Flow::ToString(value));
}

std::string ConsoleCommands::Lower(Switch value) {
    return std::string(ToString(value));
}

std::optional<float> ConsoleCommands::Decimal(std::string_view word) {
    // A NaN or infinite word would reach frame times, the settings file or a teleport.
    const std::optional<float> v = Engine::ParseFloatGrouped(word);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

} // namespace Qel::Game::Tools
