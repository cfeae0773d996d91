/*
 * Reads "--name=value" arguments into one map checked against a fixed option table, and turns it
 * into a plan: a printed ending with an exit code, one of the one-shot jobs, or a launch with the
 * game's options. Decide builds the map and reports unknown names through the surroundings'
 * notice. DecideWith then runs its checks in order: help, the download test, the data search, the
 * jobs and the game options. Every refusal is thrown as Program::Refused and caught once in
 * Decide, which makes it an error ending with code 1. The surroundings supply the environment, the
 * data search, the beta check and the notice.
 */
#include "game/flow/Program.h"

#include <algorithm>
#include <array>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/platform/DisplayModes.h"
#include "engine/platform/Environment.h"
#include "engine/render/Stereo.h"
#include "formats/BetaDemo.h"
#include "game/flow/LevelFlow.h"
#include "game/tools/SniperTest.h"

namespace Qel::Game::Flow {

namespace {

// The help text; UsageText joins the entries with newlines, so the count must equal the entries
// given.
constexpr std::array<const char*, 20> UsageLines = {
    "QEL is a game engine that runs on SDL3 and Vulkan. Needs the original game's data (see README.md).",
    "",
    "Usage: qel [options]",
    "",
    "  --level=N               play level 3-8 at once (961, 963, 966: the 1996 demo's)",
    "  --menu                  the main menu without the splash",
    "  --options, --controls, --gamepad, --beta-levels   open that menu page",
    "  --load=NAME             load a saved game",
    "  --stats=N, --briefing=N, --fall=N, --stream=N, --end   a screen of the game",
    "  --enhanced, --original  the enhanced or the original look (not saved)",
    "  --stereo=MODE           off, sbs, sbsfull, crossview, int, intr, tab, tabr, vr",
    "                          (--stereo-separation=, --stereo-convergence=)",
    "  --gpu=d3d12|vulkan|metal  the GPU backend (not saved)",
    "  --bloodyes, --nobloodno gore on or off",
    "  --mute                  no sound",
    "  --mod=a,b               only these mods on, for this run",
    "  --export-assets=dir     write the textures, images and models for modding, then quit",
    "  --upscale-textures[=3,7] make the HD textures, then quit",
    "                          (--hd-model=general|anime, --hd-scale=2|4)",
    "  --help, -h              this text",
};

// The names of the option table, in its order.
constexpr std::array<std::string_view, 75> OptionNames = {
    "help", "download-test", "upscale-textures", "hd-model", "hd-scale", "export-assets", "at", "level", "stats",
    "briefing", "stream", "fall", "end", "menu", "pitch", "stereo", "stereo-separation", "stereo-convergence",
    "screenshot", "mute", "wait", "walk", "look", "delay", "jump", "fire", "give", "use", "fly", "profile", "trace",
    "sniper", "zoom", "sniper-fire", "strike", "die", "event", "teleport", "kill", "ride", "bomber", "snapshot", "soak",
    "tour", "beta-teleport", "roll", "console", "frames", "fps", "touch-layout", "controls", "gamepad", "options",
    "beta-levels", "hidden", "splash", "phase", "counts", "towns", "load", "save", "health", "enhanced", "original",
    "bloodyes", "nobloodno", "gamma", "quality", "press", "mod", "gpu", "record-audio", "size", "swapchain", "perf",
};

std::string Quoted(std::string_view value) {
    return Engine::Cat("\"", value, "\"");
}

// Example: "--level=x" is refused as --level: not a whole number: "x".
[[noreturn]] void Refuse(std::string_view name, std::string_view what, std::string_view value) {
    throw Program::Refused(Engine::Cat("--", name, ": ", what, ": ", Quoted(value)));
}

// Runs one of the harness or press parsers; its error becomes the option's refusal.
template <class F> auto Parsed(std::string_view name, F parse) {
    // Only std::invalid_argument becomes a refusal; any other exception from the parser passes.
    try {
        return parse();
    } catch (const std::invalid_argument& e) {
        throw Program::Refused(Engine::Cat("--", name, ": ", e.what()));
    }
}

// A member of an enumeration of two named members, by name in any letter case or by number.
template <class E>
E Member(std::string_view name, std::string_view value, std::string_view first, std::string_view second) {
    // Names match in any letter case, and 0 or 1 are accepted too. For quality, "MOBILE" and "1"
    // both give member 1, while "2" is refused with "full or mobile expected".
    if (Engine::EqualsIgnoreCase(value, first)) return static_cast<E>(0);
    if (Engine::EqualsIgnoreCase(value, second)) return static_cast<E>(1);
    auto number = Engine::ParseInt(value);
    if (number && (*number == 0 || *number == 1)) return static_cast<E>(*number);
    Refuse(name, Engine::Cat(Engine::ToLowerAscii(first), " or ", Engine::ToLowerAscii(second), " expected"), value);
}

} // namespace

Program::Surroundings Program::Surroundings::Current() {
    Surroundings s;
    s.Environment = [](std::string_view name) { return Engine::Platform::EnvironmentVariable(name); };
    s.FindData = [] { return Formats::DataSearch::Look(Formats::QelData::Surroundings::Current()); };
    s.FindBeta = [](const Formats::QelData& data) { return Formats::BetaDemo::Find(&data).has_value(); };
    s.Notice = [](const std::string& line) { std::cerr << line << '\n'; };
    return s;
}

// Arguments without a leading "--" are skipped, which is why "-h" is looked for separately. The
// name ends at the first "="; without one the value is empty, so "--soak" and "--soak=" read the
// same. A name given twice is refused even when unknown, and unknown names are kept in the map as
// well as listed.
Program::Program(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.rfind("--", 0) != 0) continue;
        std::string_view rest = std::string_view(argument).substr(2);
        std::size_t equals = rest.find('=');
        std::string name(rest.substr(0, equals));
        std::string value(equals == std::string_view::npos ? std::string_view() : rest.substr(equals + 1));
        if (!options_.emplace(name, std::move(value)).second) throw Refused(Engine::Cat("--", name, ": given twice"));
        if (!Listed(name)) unknown_.push_back(std::move(name));
    }
}

bool Program::Listed(std::string_view name) {
    return std::find(OptionNames.begin(), OptionNames.end(), name) != OptionNames.end();
}

// Reading a name the table lacks throws std::logic_error, which Decide does not catch as a
// refusal.
std::map<std::string, std::string, std::less<>>::const_iterator Program::Find(std::string_view name) const {
    if (!Listed(name)) throw std::logic_error(Engine::Cat("--", name, " is read but not in the option table"));
    return options_.find(name);
}

bool Program::Has(std::string_view name) const {
    return Find(name) != options_.end();
}

// An option given without "=" yields an empty string, not nullopt; only an option not given at all
// is absent.
std::optional<std::string> Program::Value(std::string_view name) const {
    auto it = Find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

// A given option whose value does not parse is refused rather than read as absent.
std::optional<std::int32_t> Program::Number(std::string_view name) const {
    auto value = Value(name);
    if (!value) return std::nullopt;
    auto number = Engine::ParseInt(*value);
    if (!number) Refuse(name, "not a whole number", *value);
    return number;
}

std::optional<float> Program::Decimal(std::string_view name) const {
    auto value = Value(name);
    if (!value) return std::nullopt;
    auto number = Engine::ParseFloatGrouped(*value);
    if (!number) Refuse(name, "not a decimal number", *value);
    return number;
}

std::string Program::UsageText() {
    std::string text;
    // No newline follows the last line; DecideWith adds one for the help ending.
    for (std::size_t i = 0; i < UsageLines.size(); ++i) {
        if (i) text += "\n";
        text += UsageLines[i];
    }
    return text;
}

namespace {

// The option's value split at every ",", each part a whole number.
std::vector<std::int32_t> NumberList(std::string_view name, const std::string& value) {
    // Example: "3,7" gives {3, 7}; a single part that does not parse refuses the whole value.
    std::vector<std::int32_t> numbers;
    for (const std::string& part : Engine::Split(value, ',')) {
        auto number = Engine::ParseInt(part);
        if (!number) Refuse(name, "not a list of whole numbers", value);
        numbers.push_back(*number);
    }
    return numbers;
}

bool IsLevel(std::int32_t level) {
    const std::vector<std::int32_t> levels = LevelFlow::Levels();
    return std::find(levels.begin(), levels.end(), level) != levels.end();
}

// "3, 4, 5, 6, 7, 8, 961, 963 or 966".
std::string LevelList() {
    // The first number has no separator, the last is preceded by " or " and the others by ", ";
    // for example, 3, 4 and 5 give "3, 4 or 5".
    const std::vector<std::int32_t> levels = LevelFlow::Levels();
    std::string text;
    for (std::size_t i = 0; i < levels.size(); ++i)
        text += Engine::Cat(i == 0 ? "" : i + 1 == levels.size() ? " or " : ", ", levels[i]);
    return text;
}

void ReadViewerOptions(const Program& p, Play::ViewerOptions& v) {
    // Three decimals set the position and a fourth sets the yaw; any after the fourth are ignored.
    if (auto at = p.Value("at")) {
        std::vector<float> numbers;
        for (const std::string& part : Engine::Split(*at, ',')) {
            auto number = Engine::ParseFloat(part);
            if (!number) Refuse("at", "x,y,z[,yaw] decimals expected", *at);
            numbers.push_back(*number);
        }
        if (numbers.size() < 3) Refuse("at", "x,y,z[,yaw] decimals expected", *at);
        v.Position = Engine::Vector3{numbers[0], numbers[1], numbers[2]};
        if (numbers.size() > 3) v.Yaw = numbers[3];
    }
    v.Screenshot = p.Value("screenshot");
    if (p.Has("mute")) v.Sound = Play::SoundMode::Muted;
    v.Wait = p.Decimal("wait").value_or(0);
    v.Walk = p.Decimal("walk").value_or(0);
    v.Look = p.Decimal("look").value_or(0);
    v.Delay = p.Decimal("delay").value_or(0);
    v.Jump = p.Has("jump");
    v.Fire = p.Has("fire");
    if (auto give = p.Value("give")) v.Give = Engine::Split(*give, ',');
    v.Use = p.Has("use");
    v.Fly = p.Has("fly");
    v.Profile = p.Has("profile");
    v.Trace = p.Has("trace");
    // An invalid_argument from the sniper parser becomes a refusal naming --sniper; teleport and
    // frames below work the same way.
    if (auto sniper = p.Value("sniper")) v.Sniper = Parsed("sniper", [&] { return Tools::SniperTest::Setup(*sniper); });
    v.Zoom = p.Decimal("zoom").value_or(0);
    v.SniperFire = p.Has("sniper-fire");
    // Any value other than "dive", even an empty one, gives the plane with its pilot; --bomber and
    // --roll below also choose by one word, with every other value giving the other member.
    if (auto strike = p.Value("strike"))
        v.Strike = *strike == "dive" ? Scripts::StrikeScene::Plane::Only : Scripts::StrikeScene::Plane::WithPilot;
    v.Die = p.Has("die");
    v.Event = p.Number("event");
    if (auto teleport = p.Value("teleport"))
        v.Teleport = Parsed("teleport", [&] { return Tools::TeleportTarget::Parse(*teleport); });
    v.Kill = p.Value("kill");
    v.Ride = p.Value("ride");
    if (auto bomber = p.Value("bomber")) v.Bomber = *bomber == "drop" ? Play::BomberTest::Drop : Play::BomberTest::Ride;
    v.Snapshot = p.Value("snapshot");
    // A bare "--soak" counts as 1; a given value must be a whole number, and Number cannot return
    // empty here because the option is given.
    if (auto soak = p.Value("soak")) v.Soak = soak->empty() ? 1 : *p.Number("soak");
    if (p.Has("tour")) v.Route = Play::SoakRoute::Tour;
    v.BetaTeleport = p.Number("beta-teleport");
    if (auto roll = p.Value("roll")) v.Roll = *roll == "left" ? Play::BetaRoll::Left : Play::BetaRoll::Right;
    v.Console = p.Value("console");
    if (auto frames = p.Value("frames"))
        v.Frames = Parsed("frames", [&] { return Tools::FrameDump::Parse(*frames); });
    // A non-number is refused by Number before the below-1 check that follows.
    v.FrameRate = p.Number("fps");
    // The capture run steps by 1 / fps.
    if (v.FrameRate && *v.FrameRate < 1) Refuse("fps", "below 1", *p.Value("fps"));
}

void ReadGameOptions(const Program& p, const Program::Surroundings& s, GameOptions& g) {
    // The start chain: the screens first, then a lone screenshot's level.
    static constexpr std::array<std::pair<const char*, Start>, 6> starts = {{
        {"end", Start::EndMovie},
        {"stats", Start::Statistics},
        {"briefing", Start::Briefing},
        {"stream", Start::Stream},
        {"fall", Start::Fall},
        {"level", Start::Level},
    }};
    // With no screen option, a screenshot alone starts a level unless --menu is given. The first
    // option of the chain that is given then overrides this, so "--end" wins over "--stats" and
    // "--level" whatever their order on the line.
    g.Start = p.Has("screenshot") && !p.Has("menu") ? Start::Level : Start::Menu;
    for (const auto& [name, start] : starts)
        if (p.Has(name)) {
            g.Start = start;
            break;
        }
    static constexpr std::array<std::pair<const char*, MenuPage>, 5> pages = {{
        {"touch-layout", MenuPage::TouchLayout},
        {"controls", MenuPage::Controls},
        {"gamepad", MenuPage::Gamepad},
        {"options", MenuPage::Options},
        {"beta-levels", MenuPage::BetaLevels},
    }};
    // Likewise the first page listed that is given wins, e.g. --controls over --options.
    for (const auto& [name, page] : pages)
        if (p.Has(name)) {
            g.Page = page;
            break;
        }
    // A set QEL_HIDDEN hides the window only when it is not empty; with no environment reader only
    // --hidden can.
    auto hidden = s.Environment ? s.Environment("QEL_HIDDEN") : std::nullopt;
    g.Display = p.Has("hidden") || (hidden && !hidden->empty()) ? Display::Hidden : Display::Window;
    // The splash is skipped only by --menu without --splash.
    g.Splash = !p.Has("menu") || p.Has("splash");
    g.Phase = p.Number("phase");
    if (auto counts = p.Value("counts")) g.Counts = NumberList("counts", *counts);
    g.Towns = p.Number("towns");
    g.Load = p.Value("load");
    g.Save = p.Value("save");
    g.Screenshot = p.Value("screenshot");
    g.Wait = p.Decimal("wait").value_or(0);
    g.Health = p.Number("health");
    // --enhanced wins over --original when both are given, as --bloodyes does over --nobloodno;
    // when neither is given, the field stays absent.
    if (p.Has("enhanced")) g.Graphics = Graphics::Enhanced;
    else if (p.Has("original")) g.Graphics = Graphics::Original;
    if (p.Has("bloodyes")) g.Gore = true;
    else if (p.Has("nobloodno")) g.Gore = false;
    g.StereoSeparation = p.Decimal("stereo-separation");
    g.StereoConvergence = p.Decimal("stereo-convergence");
    g.Gamma = p.Decimal("gamma");
    if (auto quality = p.Value("quality"))
        g.Quality = Member<Engine::Render::EffectQuality>("quality", *quality, "Full", "Mobile");
    if (auto press = p.Value("press")) g.Presses = Parsed("press", [&] { return TestPresses::Parse(*press); });
    if (auto mods = p.Value("mod")) {
        std::vector<std::string> names = Engine::Split(*mods, ',');
        // Empty names are dropped, so "--mod=a,,b" gives a and b; "--mod=" gives an empty list
        // that is still present, unlike no --mod at all.
        std::erase_if(names, [](const std::string& n) { return n.empty(); });
        g.Mods = std::move(names);
    }
    // A bare "--perf" means 2.0; a given value must be a decimal.
    if (auto perf = p.Value("perf")) g.Perf = perf->empty() ? 2.0f : *p.Decimal("perf");
    g.Gpu = p.Value("gpu");
    if (auto size = p.Value("size")) g.HiddenSize = Engine::Resolution::TryParse(*size);
    if (p.Has("swapchain")) g.HiddenFrames = Engine::Render::HiddenFrames::Swapchain;
    g.RecordAudio = p.Value("record-audio");
}

// The line of a failed data search, then the places it looked at, each with what it found.
std::string NoDataReport(const Formats::DataSearch& search) {
    // The "Searched" heading appears only when the search recorded places.
    std::string text = Engine::Cat(Program::NoDataText, "\n");
    if (!search.Places.empty()) text += "Searched, in this order:\n";
    for (const Formats::DataSearch::Place& place : search.Places)
        text += Engine::Cat("  ", place.Text(), "\n");
    return text;
}

// Help and the download test come before the data search, so both work without the game's data;
// every later plan needs the data to be found.
Program::Plan DecideWith(const Program& p, const std::vector<std::string>& arguments,
                         const Program::Surroundings& s) {
    using Ending = Program::Ending;
    using Stream = Program::Stream;
    // "-h" is matched in the raw arguments because the parser keeps only the "--" ones.
    if (p.Has("help") || std::find(arguments.begin(), arguments.end(), "-h") != arguments.end())
        return Ending{Stream::Output, Program::UsageText() + "\n", 0};
    if (auto url = p.Value("download-test")) return Program::DownloadJob{*url};

    Formats::DataSearch search = s.FindData ? s.FindData() : Formats::DataSearch();
    if (!search.Found) return Ending{Stream::Error, NoDataReport(search), 1};
    std::optional<Formats::QelData>& data = search.Found;

    if (auto levels = p.Value("upscale-textures")) {
        HdTextures::HdOptions options = HdTextures::HdOptions::Default();
        // A bare --upscale-textures keeps the default levels.
        if (!levels->empty()) options.Levels = NumberList("upscale-textures", *levels);
        if (auto model = p.Value("hd-model"))
            options.Model = Member<HdTextures::HdModel>("hd-model", *model, "General", "Anime");
        if (auto scale = p.Number("hd-scale")) options.Scale = *scale;
        const auto& scales = HdTextures::HdOptions::Scales();
        // The message lists every allowed scale separated by " or ", e.g. "--hd-scale: 2 or 4" for
        // scales 2 and 4.
        if (std::find(scales.begin(), scales.end(), options.Scale) == scales.end()) {
            std::string text = "--hd-scale: ";
            for (std::size_t i = 0; i < scales.size(); ++i)
                text += Engine::Cat(i ? " or " : "", scales[i]);
            return Ending{Stream::Error, text + "\n", 1};
        }
        // Only the default source here; UpscaleTextures replaces it with the one in the user's
        // settings.
        options.Source = HdTextures::UpscalerSource::Default();
        return Program::UpscaleJob{std::move(*data), std::move(options)};
    }
    if (auto folder = p.Value("export-assets")) return Program::ExportJob{std::move(*data), *folder};

    GameOptions g;
    Play::ViewerOptions& v = g.Level;
    // The level chain; every one given is read, so a bad one is refused even behind the first.
    v.Level = 7;
    // The level starts at 7. Each of the five options is read in turn and the first one given sets
    // the level, but all are checked, so "--stats=4 --fall=99" is refused for --fall.
    bool found = false;
    for (const char* name : {"level", "stats", "briefing", "stream", "fall"})
        if (auto n = p.Number(name)) {
            if (!IsLevel(*n)) Refuse(name, "not a level (" + LevelList() + ")", *p.Value(name));
            if (!found) v.Level = *n;
            found = true;
        }
    // Any level above 960 needs the beta demo's data; with no beta check given, it is refused too.
    if (v.Level > 960 && !(s.FindBeta && s.FindBeta(*data)))
        return Ending{Stream::Error, Engine::Cat(Program::NoBetaText, "\n"), 1};

    v.Pitch = p.Decimal("pitch").value_or(0);
    // Stereo is read before the remaining options, so a bad mode ends with its own text without
    // the rest being read.
    if (auto stereo = p.Value("stereo")) {
        g.Stereo = Engine::Render::StereoModes::TryParse(*stereo);
        if (!g.Stereo) return Ending{Stream::Error, Engine::Cat(Program::StereoText, "\n"), 1};
    }
    ReadViewerOptions(p, v);
    ReadGameOptions(p, s, g);
    return Program::Launch{std::move(*data), std::move(g)};
}

} // namespace

// Unknown names are only noticed, never refused, and the notices come before any refusal from the
// later checks; a duplicate refused by the constructor prints no notices.
Program::Plan Program::Decide(const std::vector<std::string>& arguments, const Surroundings& surroundings) {
    try {
        Program p(arguments);
        if (surroundings.Notice)
            for (const std::string& name : p.Unknown())
                surroundings.Notice(Engine::Cat("Unknown option --", name, " ignored; --help lists the options"));
        return DecideWith(p, arguments, surroundings);
    } catch (const Refused& e) {
        return Ending{Stream::Error, Engine::Cat(e.what(), "\n"), 1};
    }
}

} // namespace Qel::Game::Flow
