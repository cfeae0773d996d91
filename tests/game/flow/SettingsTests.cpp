/*
 * Pins the settings text format and how it is used. Format writes the scalar fields as key=value
 * lines in a fixed order, then the bind., pad., touch. and mod. entries. Parse reads text line by
 * line, clamping or dropping bad values and keeping defaults for everything else, and parsing
 * formatted text gives back the same object. Apply pushes the values into the audio device,
 * window, renderer and input. Load and Save go through a file and report failures as error text,
 * and KeyActions and PadActions are fixed tables.
 */
#include "game/flow/Settings.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioDevice.h"
#include "engine/platform/Input.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/Truncation.h"

namespace Qel::Game::Flow {
namespace {

using Engine::Fullscreen;
using Engine::Key;
using Engine::Resolution;
using Mods::ModState;

// This is the exact text Format gives for a default Settings: one line per scalar field, with
// booleans as True or False. The two upscaler fields and an unset exclusive size have empty
// values.
const char* const DefaultText = "master_volume=80\n"
                                "music_volume=50\n"
                                "effects_volume=70\n"
                                "music_filter=True\n"
                                "mouse_sensitivity=1\n"
                                "invert_mouse=False\n"
                                "pad_sensitivity=1\n"
                                "invert_pad=False\n"
                                "touch_controls=Auto\n"
                                "touch_opacity=100\n"
                                "fullscreen=Off\n"
                                "window_size=1280x960\n"
                                "exclusive_size=\n"
                                "render_scale=100\n"
                                "vsync=On\n"
                                "frame_limit=0\n"
                                "gpu_backend=Auto\n"
                                "gamma=1\n"
                                "difficulty=Normal\n"
                                "gore=True\n"
                                "graphics=Original\n"
                                "antialiasing=Off\n"
                                "stereo=Off\n"
                                "stereo_separation=0.25\n"
                                "stereo_convergence=10\n"
                                "head_tracking=Off\n"
                                "upscaler_url=\n"
                                "upscaler_sha256=\n";

TEST(Settings, DefaultsFormatAsTheScalarLinesAndReadBack) {
    EXPECT_EQ(Settings{}.Format(), DefaultText);
    EXPECT_EQ(Settings::Parse(""), Settings{});
    EXPECT_EQ(Settings::Parse(DefaultText), Settings{});
    // FieldCount counts only the scalar lines, 28 in the text above; bind, pad, touch and mod
    // entries come on top of these.
    EXPECT_EQ(Settings::FieldCount, 28u);
}

// Numbers clamp to their ranges: volumes stop at 0 and 100, touch opacity at 25, gamma at 2 and
// stereo convergence at 0, while a separation of 1.1 passes. A render_scale of 75 and a
// frame_limit of 30 are not accepted and leave the defaults, but 150 and 144 are accepted. An
// unparsable float such as NaN or abc keeps the default. An integer too large to read, like
// 99999999999, is ignored rather than clamped.
TEST(Settings, LinesSetFieldsByTheirRules) {
    struct Case {
        std::string Text;
        // Each case gives the text to parse and a predicate on the result, so one case can check
        // several fields.
        std::function<bool(const Settings&)> Holds;
    };
    // Enum values parse by exact member name, so hard and vsync=7 are ignored. Fullscreen also
    // takes true as Desktop and 2 as Exclusive, and difficulty keeps an out-of-range 7 and writes
    // it back as 7. Keys are case-sensitive, while True and False are not. Spaces around key and
    // value are trimmed, a line without = is skipped, and a size needs a lowercase x, with an
    // exclusive size of 0x0 meaning none.
    const std::vector<Case> cases = {
        {"master_volume=150", [](const Settings& s) { return s.master_volume == 100; }},
        {"music_volume=-4", [](const Settings& s) { return s.music_volume == 0; }},
        {"touch_opacity=10", [](const Settings& s) { return s.touch_opacity == 25; }},
        {"gamma=3", [](const Settings& s) { return s.gamma == 2.0f; }},
        {"gamma=NaN", [](const Settings& s) { return s.gamma == 1.0f; }},
        {"stereo_convergence=-5", [](const Settings& s) { return s.stereo_convergence == 0.0f; }},
        {"stereo_separation=1.1", [](const Settings& s) { return s.stereo_separation == 1.1f; }},
        {"render_scale=75\nframe_limit=30", [](const Settings& s) { return s.render_scale == 100 && s.frame_limit == 0; }},
        {"render_scale=150\nframe_limit=144", [](const Settings& s) { return s.render_scale == 150 && s.frame_limit == 144; }},
        {"render_scale=50\nrender_scale=75", [](const Settings& s) { return s.render_scale == 50; }},
        {"fullscreen=true", [](const Settings& s) { return s.fullscreen == Fullscreen::Desktop; }},
        {"fullscreen=Exclusive", [](const Settings& s) { return s.fullscreen == Fullscreen::Exclusive; }},
        {"fullscreen=Desktop\nfullscreen=exclusive", [](const Settings& s) { return s.fullscreen == Fullscreen::Desktop; }},
        {"fullscreen=2", [](const Settings& s) { return s.fullscreen == Fullscreen::Exclusive; }},
        {"difficulty=7", [](const Settings& s) { return static_cast<int>(s.difficulty) == 7 && s.Format().find("\ndifficulty=7\n") != std::string::npos; }},
        {"difficulty=Hard", [](const Settings& s) { return s.difficulty == Difficulty::Hard; }},
        {"difficulty=hard", [](const Settings& s) { return s.difficulty == Difficulty::Normal; }},
        {"vsync=7", [](const Settings& s) { return s.vsync == Engine::Render::VSync::On; }},
        {"vsync=Adaptive", [](const Settings& s) { return s.vsync == Engine::Render::VSync::Adaptive; }},
        {"gpu_backend=Direct3D12", [](const Settings& s) { return s.gpu_backend == Engine::Render::GpuBackend::Direct3D12; }},
        {"stereo=InterlacedReversed", [](const Settings& s) { return s.stereo == Engine::Render::Stereo::InterlacedReversed; }},
        {"antialiasing=X4", [](const Settings& s) { return s.antialiasing == Engine::Render::AntiAliasing::X4; }},
        {"   gore  =  False  ", [](const Settings& s) { return !s.gore; }},
        {"Gore=False", [](const Settings& s) { return s.gore; }},
        {"gore=FALSE\nmusic_filter=fAlSe", [](const Settings& s) { return !s.gore && !s.music_filter; }},
        {"gore", [](const Settings& s) { return s.gore; }},
        {"mouse_sensitivity=abc\npad_sensitivity=2.5", [](const Settings& s) { return s.mouse_sensitivity == 1.0f && s.pad_sensitivity == 2.5f; }},
        {"exclusive_size=0x0\nwindow_size=800x600", [](const Settings& s) { return !s.exclusive_size && s.window_size == Resolution{800, 600}; }},
        {"exclusive_size=1920x1080\nexclusive_size=", [](const Settings& s) { return s.exclusive_size == Resolution{1920, 1080}; }},
        {"window_size=800X600", [](const Settings& s) { return s.window_size == Resolution{1280, 960}; }},
        {"upscaler_url= http://x/y?a=b ", [](const Settings& s) { return s.upscaler_url == "http://x/y?a=b"; }},
        {"textures=Hd\nmod.hd-textures=Off", [](const Settings& s) { return s.mod.size() == 1 && *s.mod.find("hd-textures") == ModState::Off; }},
        {"mod.hd-textures=Off\ntextures=Hd", [](const Settings& s) { return s.mod.size() == 1 && *s.mod.find("hd-textures") == ModState::Off; }},
        {"textures=Original", [](const Settings& s) { return *s.mod.find("hd-textures") == ModState::Off; }},
        {"textures=hd", [](const Settings& s) { return s.mod.empty(); }},
        {"mod.HD-Textures=On\nmod.hd-textures=Off",
         [](const Settings& s) { return s.mod.size() == 1 && s.mod.at_index(0).first == "HD-Textures" && s.mod.at_index(0).second == ModState::Off; }},
        {"mod.a=b=On", [](const Settings& s) { return s.mod.empty(); }},
        {"mod.x=on", [](const Settings& s) { return s.mod.empty(); }},
        {"bind.Jump=Q\nbind.6=W", [](const Settings& s) { return s.bind.size() == 1 && s.bind.at(Key::Jump) == "W"; }},
        {"bind.31=Q\nbind.-1=Q\nbind.jump=Q\npad.99=A", [](const Settings& s) { return s.bind.empty() && s.pad.empty(); }},
        {"pad.Fire=A\npad.Jump=B\npad.Fire=X",
         [](const Settings& s) { return s.pad.size() == 2 && s.pad.at_index(0).first == Key::Fire && s.pad.at(Key::Fire) == "X"; }},
        {"touch.Jump=Right,0.05,Bottom,0.1,11,11\ntouch.Nope=Right,0.05,Bottom,0.1,11,11\ntouch.Fire=bad",
         [](const Settings& s) { return s.touch.size() == 1 && s.touch.count(Engine::TouchPart::Jump) == 1; }},
        {"gore=False\r\nmaster_volume=20\r\n", [](const Settings& s) { return !s.gore && s.master_volume == 20; }},
        {"\xEF\xBB\xBFgore=False", [](const Settings& s) { return !s.gore; }},
        {"unknown=1\n=5\nmaster_volume=99999999999", [](const Settings& s) { return s == Settings{}; }},
    };
    // Mod names match without regard to case: the first spelling is kept and the last state wins.
    // textures=Original gives hd-textures Off, a mod line for hd-textures wins over a textures
    // line in either order, and lowercase hd is ignored. Binds and pads take a key name or its
    // index (bind.6 replaced Jump), refuse 31, -1, 99 and lowercase names, and keep
    // first-insertion order with the last value. Touch lines need a known part and six fields.
    // CRLF endings and three leading bytes before the first key are tolerated.
    for (const auto& c : cases)
        EXPECT_TRUE(c.Holds(Settings::Parse(c.Text))) << c.Text;
}

// Set refuses mod names holding a newline, an = or a tab. Format skips such names even when they
// are put straight into the map, so a name cannot smuggle in an upscaler_url line, and valid mods
// are still written.
TEST(Settings, ModNamesThatALineCannotCarryAreRefusedAndNeverWritten) {
    Settings s;
    s.Set("mod.evil\nupscaler_url", "On");
    s.Set("mod.a=b", "On");
    s.Set("mod.tab\there", "On");
    EXPECT_TRUE(s.mod.empty());
    s.mod.set("line\nupscaler_url=http://bad", ModState::On);
    s.mod.set("good", ModState::On);
    std::string text = s.Format();
    EXPECT_EQ(text.find("http://bad"), std::string::npos);
    EXPECT_NE(text.find("mod.good=On\n"), std::string::npos);
    EXPECT_TRUE(Settings::Parse(text).upscaler_url.empty());
}

// The scalar lines come back in fixed order and normal form, with 1E+3 becoming 1000 and a
// render_scale of 0 kept. Bind lines come before pad lines whatever the input order, then touch
// entries by part value, then mods by name rather than by input order.
TEST(Settings, AFullSettingsObjectFormatsInOrderAndReadsBackEqual) {
    Settings s = Settings::Parse("master_volume=10\nmusic_volume=20\neffects_volume=30\nmusic_filter=False\n"
                                 "mouse_sensitivity=1.1\ninvert_mouse=True\npad_sensitivity=0.3\ninvert_pad=True\n"
                                 "touch_controls=On\ntouch_opacity=60\nfullscreen=Exclusive\nwindow_size=800x600\n"
                                 "exclusive_size=1920x1080\nrender_scale=0\nvsync=Adaptive\nframe_limit=120\n"
                                 "gpu_backend=Vulkan\ngamma=1.5\ndifficulty=Easy\ngore=False\ngraphics=Enhanced\n"
                                 "antialiasing=X2\nstereo=Vr\nstereo_separation=0.1\nstereo_convergence=1E+3\n"
                                 "head_tracking=On\nupscaler_url=https://example.org/u.zip\nupscaler_sha256=ab12\n"
                                 "pad.Sniper=Y\nbind.Fire=Z\nbind.Jump=Space\n"
                                 "touch.Stick=Left,0,Bottom,0,30,30\ntouch.Fire=Right,0.05,Bottom,0.1,11,11\n"
                                 "mod.zeta=Off\nmod.Alpha=On\nmod.beta=Off\n");
    const std::string expected = "master_volume=10\nmusic_volume=20\neffects_volume=30\nmusic_filter=False\n"
                                 "mouse_sensitivity=1.1\ninvert_mouse=True\npad_sensitivity=0.3\ninvert_pad=True\n"
                                 "touch_controls=On\ntouch_opacity=60\nfullscreen=Exclusive\nwindow_size=800x600\n"
                                 "exclusive_size=1920x1080\nrender_scale=0\nvsync=Adaptive\nframe_limit=120\n"
                                 "gpu_backend=Vulkan\ngamma=1.5\ndifficulty=Easy\ngore=False\ngraphics=Enhanced\n"
                                 "antialiasing=X2\nstereo=Vr\nstereo_separation=0.1\nstereo_convergence=1000\n"
                                 "head_tracking=On\nupscaler_url=https://example.org/u.zip\nupscaler_sha256=ab12\n"
                                 "bind.Fire=Z\nbind.Jump=Space\npad.Sniper=Y\n";
    std::string text = s.Format();
    ASSERT_EQ(text.substr(0, expected.size()), expected);
    std::string rest = text.substr(expected.size());
    EXPECT_EQ(rest.substr(0, rest.find("mod.")).find("touch.Fire="), 0u) << "touch entries by part value";
    EXPECT_NE(rest.find("\ntouch.Stick="), std::string::npos);
    EXPECT_EQ(rest.substr(rest.find("mod.")), "mod.Alpha=On\nmod.beta=Off\nmod.zeta=Off\n");
    EXPECT_EQ(Settings::Parse(text), s);
    EXPECT_EQ(Settings::Parse(text).Format(), text);
}

// Apply turns 0 to 100 volumes into gains of 0 to 1, so 40 becomes 0.4, and puts effects on level
// 0 and music on MusicBus. It resets both binding tables to their defaults before applying the
// bind and pad lines, so keys the lines do not name keep their defaults.
TEST(Settings, ApplyPushesEveryValueAndRebuildsTheBindings) {
    Tests::NullRenderer engine;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Engine::Input defaults;
    input.Bind(Key::Fire, "Z"); // replaced by the reset
    Settings s = Settings::Parse("master_volume=40\nmusic_volume=20\neffects_volume=60\nmusic_filter=False\n"
                                 "mouse_sensitivity=2\ninvert_mouse=True\npad_sensitivity=3\ninvert_pad=True\n"
                                 "touch_controls=Off\nrender_scale=150\ngamma=1.5\ngraphics=Enhanced\n"
                                 "antialiasing=X4\nstereo=Sbs\nstereo_separation=0.5\nstereo_convergence=20\n"
                                 "bind.Jump=Q\npad.Sniper=Y\n");
    s.Apply(audio, engine.Window, *engine.Renderer, input);
    auto& r = *engine.Renderer;
    EXPECT_EQ(r.AntiAliasing, Engine::Render::AntiAliasing::X4);
    EXPECT_EQ(r.Stereo, Engine::Render::Stereo::Sbs);
    EXPECT_FLOAT_EQ(r.StereoSeparation, 0.5f);
    EXPECT_FLOAT_EQ(r.StereoConvergence, 20.0f);
    EXPECT_TRUE(r.EnhancedOverlays);
    EXPECT_EQ(r.RenderScale, 150);
    EXPECT_FLOAT_EQ(r.Gamma, 1.5f);
    EXPECT_EQ(engine.Window.TouchButtons, Engine::TouchButtons::Off);
    EXPECT_FLOAT_EQ(audio.MasterVolume, 0.4f);
    EXPECT_FLOAT_EQ(audio.Levels[Engine::AudioDevice::MusicBus], 0.2f);
    EXPECT_FLOAT_EQ(audio.Levels[0], 0.6f);
    EXPECT_FALSE(audio.MusicFilter);
    EXPECT_FLOAT_EQ(input.MouseSensitivity, 2.0f);
    EXPECT_TRUE(input.InvertMouse);
    EXPECT_FLOAT_EQ(input.PadSensitivity, 3.0f);
    EXPECT_TRUE(input.InvertPad);
    EXPECT_EQ(input.Describe(Key::Jump), "Q");
    EXPECT_EQ(input.Describe(Key::Fire), defaults.Describe(Key::Fire));
    EXPECT_EQ(input.DescribePad(Key::Sniper), "Y");
    EXPECT_EQ(input.DescribePad(Key::Fire), defaults.DescribePad(Key::Fire));
}

TEST(Settings, ActionTables) {
    // KeyActions has 18 entries, starting at Forward, with Run bound to Turbo and QuickLoad last.
    // PadActions has 12 entries, none of which uses a key at or before TurnRight in the enum.
    const auto& keys = Settings::KeyActions();
    ASSERT_EQ(keys.size(), 18u);
    EXPECT_EQ(keys[0].Label, "Forward");
    EXPECT_EQ(keys[7].Label, "Run");
    EXPECT_EQ(keys[7].Key, Key::Turbo);
    EXPECT_EQ(keys[17].Key, Key::QuickLoad);
    const auto& pads = Settings::PadActions();
    ASSERT_EQ(pads.size(), 12u);
    EXPECT_EQ(pads.front().Label, "Jump");
    EXPECT_EQ(pads.back().Label, "Quick load");
    for (const auto& a : pads)
        EXPECT_GT(static_cast<int>(a.Key), static_cast<int>(Key::TurnRight)) << a.Label;
}

TEST(Settings, LoadAndSaveThroughTheFile) {
    Tests::TempDir dir;
    // A missing file loads as defaults, and Save creates the missing sub folder before writing.
    EXPECT_EQ(Settings::Load(dir.Path() / "none.cfg"), Settings{});
    Settings s;
    s.gore = false;
    s.mod.set("pack", ModState::Off);
    auto path = dir.Path() / "sub" / "settings.cfg";
    s.Save(path);
    EXPECT_EQ(Settings::Load(path), s);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    // A folder where the file should be cannot be read: the defaults, and one line.
    dir.MakeDir("folder.cfg");
    {
        // Collects the error text printed while this object is in scope.
        Tests::CaptureErrors errors;
        EXPECT_EQ(Settings::Load(dir.Path() / "folder.cfg"), Settings{});
        EXPECT_FALSE(errors.Text().empty());
    }
    // A plain file where the folder should be: not saved, one line, nothing thrown.
    dir.Write("plain", "x");
    Tests::CaptureErrors errors;
    s.Save(dir.Path() / "plain" / "settings.cfg");
    // rfind at position 0 checks that the captured text starts with the prefix.
    EXPECT_EQ(errors.Text().rfind("Settings not saved: ", 0), 0u) << errors.Text();
}

// This only checks that Parse returns for every cut of a file with bind, touch and mod lines; the
// results are not checked.
TEST(Settings, EveryPrefixOfAFileReads) {
    Settings s = Settings::Parse("bind.Jump=Q\ntouch.Fire=Right,0.05,Bottom,0.1,11,11\nmod.pack=Off\n");
    std::string text = s.Format();
    Tests::SweepPrefixes(std::vector<std::uint8_t>(text.begin(), text.end()),
                         [](const std::vector<std::uint8_t>& prefix) {
                             Settings::Parse(std::string_view(reinterpret_cast<const char*>(prefix.data()), prefix.size()));
                         });
}

// Out-of-range values clamp to the nearest end of the enum, so 7 becomes Hard and -3 becomes Easy.
TEST(Settings, DifficultyOfClampsToTheMembers) {
    EXPECT_EQ(DifficultyOf(static_cast<Difficulty>(7)), Difficulty::Hard);
    EXPECT_EQ(DifficultyOf(static_cast<Difficulty>(-3)), Difficulty::Easy);
    EXPECT_EQ(DifficultyOf(Difficulty::Normal), Difficulty::Normal);
}

} // namespace
} // namespace Qel::Game::Flow
