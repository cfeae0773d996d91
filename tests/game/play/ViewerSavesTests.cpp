// Quick save, quick load, the notices and death on the level play screen, headless on the
// synthetic game's play layout.
#include "game/play/Viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "formats/BetaDemo.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/SaveGame.h"
#include "game/flow/SaveGames.h"
#include "game/flow/Settings.h"
#include "game/menu/SavePrompt.h"
#include "game/menu/Ui.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/Messages.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snapshot.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/InputDriver.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/game/play/PlayScreen.h"

using namespace Qel;
using Engine::Key;
using Engine::MenuKey;
using Engine::Vector3;
using Game::Flow::Event;
using Game::Flow::SaveGame;
using Game::Flow::SaveGames;
using Game::Flow::SaveKind;
using Game::Play::Viewer;
using Game::Play::ViewerOptions;
using Tests::SyntheticGame;
using Json = nlohmann::ordered_json;

namespace {

using Tests::CaptureOutput;

// The play screen with a quick look at its saves.
struct SavesScreen : Tests::PlayScreen {
    // A screen that has run a tenth of a second, so that the player is in an arena.
    std::unique_ptr<Viewer> Playing() {
        // Running a 0.1 s frame performs the first tick, which places the player in an arena;
        // before that tick, saving is refused.
        auto viewer = Make();
        Frame(*viewer, 0.1f);
        return viewer;
    }
    // Reads the saves that the screen writes under the temporary user folder.
    SaveGames Saves() const { return SaveGames::In(User.Path()); }
};

// One sixtieth of a second, used for single frames that only deliver a key press.
constexpr float ViewerSavesStep = 1.0f / 60.0f;

// The texts of the messages waiting or shown, as text.
std::vector<std::string> Notices(const Viewer& viewer) {
    // Collects the message being shown first and then the queued ones. Each message's lines are
    // joined with no separator.
    std::vector<std::string> texts;
    auto add = [&](const Game::Hud::Messages::Message& m) {
        std::string text;
        for (const auto& line : m.Lines) text += std::string(line.begin(), line.end());
        texts.push_back(text);
    };
    const auto& messages = viewer.Hud->Messages;
    if (messages.Current) add(*messages.Current);
    for (const auto& m : messages.Queue) add(m);
    return texts;
}

bool Notified(const Viewer& viewer, const std::string& text) {
    const auto texts = Notices(viewer);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

TEST(Viewer, TheQuickSaveNameIsTheLevelsPlaceInTheCampaign) {
    // Campaign levels map to their place: 7 gives 1 and 5 gives 6. Any other level, such as 961,
    // 963 or 1, gives 0.
    for (const auto& [level, name] : std::vector<std::pair<int, std::string>>{
             {7, "1"}, {6, "2"}, {3, "3"}, {4, "4"}, {8, "5"}, {5, "6"}, {961, "0"}, {963, "0"}, {1, "0"}})
        EXPECT_EQ(Viewer::QuickSaveName(level), name) << level;
}

TEST(Viewer, QuickSaveThenQuickLoadRestoresTheSameSnapshotOnTheNextScreen) {
    SavesScreen play;
    auto viewer = play.Playing();
    ASSERT_TRUE(viewer->Runtime->CanSnapshot());
    // No quick save exists yet, so quick load is not offered.
    EXPECT_FALSE(viewer->CanQuickLoad());

    std::string hash;
    {
        CaptureOutput out;
        play.Keys.Press(Key::QuickSave);
        viewer->Frame(ViewerSavesStep, std::nullopt);
        // The quick save key takes the snapshot as the prompt opens and prints its hash. The text
        // after the marker is kept so it can be compared after the restore.
        hash = out.After("snapshot hash ");
    }
    ASSERT_NE(viewer->Prompt, nullptr);
    EXPECT_EQ(viewer->Prompt->Name, "1");
    EXPECT_EQ(viewer->Prompt->Stage, 1) << "a mid-level save starts at typing the name";
    EXPECT_EQ(viewer->Typing(), Game::Flow::Typing::Text);
    EXPECT_EQ(viewer->Status().front(), "save prompt");
    // The mouse is released for typing while the prompt is open. It is captured again once the
    // save succeeds.
    EXPECT_FALSE(play.Engine.Window.MouseCaptured());
    // The printed hash is longer than 16 characters. Only its first 16 are compared below with
    // Snapshot::Hash of the written state.
    ASSERT_GT(hash.size(), 16u) << hash;

    // While it is open the level neither steps nor opens the pause menu.
    const float played = viewer->PlayTime;
    // Frame returns None and play time stays the same, because the open prompt takes the frame.
    EXPECT_EQ(play.Frame(*viewer, 0.5f), Event::None);
    EXPECT_EQ(viewer->PlayTime, played);
    EXPECT_FALSE(viewer->Pause->Open);

    // This capture stays open through the later quick load, so it also holds the load line.
    CaptureOutput saving;
    play.Keys.Press(MenuKey::Accept);
    EXPECT_EQ(viewer->Frame(ViewerSavesStep, std::nullopt), Event::None);
    EXPECT_EQ(viewer->Prompt, nullptr);
    // A successful save records its name as the quick slot, which is what CanQuickLoad and
    // QuickLoad look up.
    EXPECT_EQ(play.State.QuickSlot, "1");
    EXPECT_TRUE(saving.Has("Game saved\n"));
    EXPECT_TRUE(Notified(*viewer, "Game saved"));
    EXPECT_TRUE(play.Engine.Window.MouseCaptured());
    const auto save = play.Saves().Read("1");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->Kind, SaveKind::Snapshot);
    EXPECT_EQ(save->Level, 7);
    EXPECT_EQ(save->Health, viewer->Vuzo->Health);
    ASSERT_TRUE(save->State);
    EXPECT_EQ(hash.substr(0, 16), Game::Scripts::Snapshot::Hash(*save->State));
    EXPECT_TRUE(viewer->CanQuickLoad());

    // The level played on; the quick load finds the save by its name and ends the screen.
    play.Frame(*viewer, 0.2f);
    play.Keys.Press(Key::QuickLoad);
    // Quick load ends the screen with Event::Play. It leaves the snapshot and a notice in the
    // shared state for the next screen.
    EXPECT_EQ(viewer->Frame(ViewerSavesStep, std::nullopt), Event::Play);
    EXPECT_TRUE(saving.Has("Loaded game 1: level 7\n")) << saving.Text();
    EXPECT_EQ(play.State.Snapshot, save->State);
    EXPECT_EQ(play.State.Notice, "Game loaded");
    // The first screen is destroyed before the next one is built over the same Ui, state and
    // progress.
    viewer.reset();

    CaptureOutput loading;
    Viewer next(play.Ui, SavesScreen::Options(), play.State, play.Progress);
    // Building the next screen restores the pending snapshot and prints a hash equal to the one
    // printed at save time.
    EXPECT_EQ(loading.After("restored hash "), hash);
    // The constructor consumes both the snapshot and the notice, and the notice moves into the new
    // screen's messages.
    EXPECT_FALSE(play.State.Snapshot);
    EXPECT_FALSE(play.State.Notice);
    EXPECT_TRUE(Notified(next, "Game loaded"));
}

TEST(Viewer, QuickLoadTakesTheNewestSaveWithoutANameAndABriefingSaveGivesTheBriefing) {
    SavesScreen play;
    auto viewer = play.Playing();
    CaptureOutput out;
    // With no quick slot and no save on disk, QuickLoad leaves Result at None and reports that
    // there is nothing to load.
    viewer->QuickLoad();
    EXPECT_EQ(viewer->Result, Event::None);
    EXPECT_TRUE(out.Has("Nothing to load\n"));
    EXPECT_TRUE(Notified(*viewer, "Nothing to load"));

    ASSERT_TRUE(viewer->SaveSlot("OLDER"));
    ASSERT_TRUE(viewer->SaveSlot("NEWER"));
    const SaveGames saves = play.Saves();
    const auto now = std::filesystem::file_time_type::clock::now();
    // Both saves may carry the same write time, so their file times are set apart by hand to make
    // NEWER the newest.
    std::filesystem::last_write_time(saves.PathOf("OLDER"), now - std::chrono::hours(2));
    std::filesystem::last_write_time(saves.PathOf("NEWER"), now - std::chrono::hours(1));
    EXPECT_FALSE(play.State.QuickSlot);
    // No quick slot is set, so the save with the newest modification time is loaded.
    viewer->QuickLoad();
    EXPECT_EQ(viewer->Result, Event::Play);
    EXPECT_TRUE(out.Has("Loaded game NEWER: level 7\n"));

    SaveGame before;
    before.Kind = SaveKind::BeforeLevel;
    before.Level = 6;
    before.Deaths = 2;
    ASSERT_TRUE(saves.Write("PRE", before));
    // The quick slot now names PRE. The snapshot left by the previous load and the Play result are
    // cleared, so only this load's effects are seen.
    play.State.QuickSlot = "PRE";
    play.State.Snapshot.reset();
    viewer->Result = Event::None;
    viewer->QuickLoad();
    // A save made before a level leads back to the briefing. It puts the saved level and death
    // count into the state and sets no snapshot.
    EXPECT_EQ(viewer->Result, Event::Briefing);
    EXPECT_EQ(play.State.Level, 6);
    EXPECT_EQ(play.State.Deaths, 2);
    EXPECT_FALSE(play.State.Snapshot);

    // A name the store refuses reaches it unchanged and fails there.
    EXPECT_FALSE(viewer->SaveSlot("../OUT"));
    // SaveSnapshot reports the refused name in its failure line.
    viewer->SaveSnapshot("../OUT");
    EXPECT_TRUE(out.Has("Snapshot not saved ../OUT\n"));
}

TEST(Viewer, SavingIsRefusedInSniperModeOutsideAnArenaAndOnADemoLevel) {
    SavesScreen play;
    auto viewer = play.Make();
    CaptureOutput out;
    // Before any tick the arena name is empty, and that alone refuses the save.
    ASSERT_TRUE(viewer->Runtime->CurrentArena.empty()) << "no tick has run yet";
    viewer->OpenSnapshot();
    EXPECT_EQ(viewer->Prompt, nullptr);
    EXPECT_TRUE(Notified(*viewer, "Can't save now"));

    play.Frame(*viewer, 0.1f);
    viewer->Vuzo->SniperMode = true;
    viewer->OpenSnapshot();
    EXPECT_EQ(viewer->Prompt, nullptr);
    // The hash line appears only when a snapshot is taken, so its absence shows that sniper mode
    // refused the save before capture.
    EXPECT_FALSE(out.Has("snapshot hash"));
    viewer->Vuzo->SniperMode = false;

    // On a level of the 1996 demo, whose save could never load: refused with its own notice.
    Formats::BetaDemo demo;
    // Pointing Beta at a demo object makes the screen treat the level as a demo level.
    viewer->Beta = &demo;
    viewer->OpenSnapshot();
    EXPECT_EQ(viewer->Prompt, nullptr);
    EXPECT_TRUE(Notified(*viewer, "Can't save in the demo"));
    EXPECT_FALSE(out.Has("snapshot hash"));
    viewer->Beta = nullptr;

    // With all three refusing conditions cleared, the prompt opens and the snapshot hash is
    // printed.
    viewer->OpenSnapshot();
    EXPECT_NE(viewer->Prompt, nullptr);
    EXPECT_TRUE(out.Has("snapshot hash"));
}

TEST(Viewer, AFailedWriteLeavesThePromptOpenWithoutGameSaved) {
    SavesScreen play;
    auto viewer = play.Playing();
    // A file where the saves folder should be: nothing can be written.
    std::ofstream(play.User.Path() / "saves") << "in the way";
    CaptureOutput out;
    viewer->OpenSnapshot();
    // The prompt still opens, because the snapshot is taken in memory; the write fails only on
    // Accept.
    ASSERT_NE(viewer->Prompt, nullptr);
    play.Keys.Press(MenuKey::Accept);
    viewer->Frame(ViewerSavesStep, std::nullopt);
    // After the failed write the prompt stays open and not done, no save message is printed, and
    // no quick slot is recorded.
    ASSERT_NE(viewer->Prompt, nullptr);
    EXPECT_FALSE(viewer->Prompt->Done);
    EXPECT_FALSE(out.Has("Game saved"));
    EXPECT_FALSE(play.State.QuickSlot);
    // A direct slot save fails the same way.
    EXPECT_FALSE(viewer->SaveSlot("SLOT"));

    // Cancelled, play goes on.
    play.Keys.Press(MenuKey::Back);
    viewer->Frame(ViewerSavesStep, std::nullopt);
    EXPECT_EQ(viewer->Prompt, nullptr);
    const float played = viewer->PlayTime;
    play.Frame(*viewer, 0.1f);
    // Play time advancing shows that the level steps again once the prompt is gone.
    EXPECT_GT(viewer->PlayTime, played);
}

TEST(Viewer, ADamagedSnapshotIsReportedAndTheLevelPlaysFromItsStart) {
    SavesScreen play;
    auto viewer = play.Playing();
    Json document = Json::parse(viewer->Runtime->Capture());
    // Replacing the objects array with a string makes the snapshot fail its check, with a path
    // naming the level and its objects.
    document["level"]["objects"] = "none";
    play.State.Snapshot = document.dump();
    // The notice is set as a quick load would set it, to show that the failure notice replaces it.
    play.State.Notice = "Game loaded";
    viewer.reset();

    CaptureOutput out;
    Viewer next(play.Ui, SavesScreen::Options(), play.State, play.Progress);
    EXPECT_TRUE(out.Has("Bad snapshot: level: objects: is not an array\n")) << out.Text();
    EXPECT_TRUE(out.Has("Save could not be loaded\n"));
    EXPECT_FALSE(out.Has("restored hash"));
    EXPECT_TRUE(Notified(next, "Save could not be loaded"));
    EXPECT_FALSE(Notified(next, "Game loaded"));
    EXPECT_FALSE(play.State.Snapshot);
    // Without the restore, the player starts at the level's start position raised by 3 on z. No
    // tick has run, so the arena name is still empty.
    EXPECT_EQ(next.Vuzo->Position, (next.Level->Dti.StartPosition + Vector3{0, 0, 3}));
    EXPECT_EQ(next.Runtime->CurrentArena, "");
}

TEST(Viewer, ADeathCountsOnceCopiesTheStrikeFlagAndEndsTheScreen) {
    SavesScreen play;
    // State.Level is set to another level first, to show that a death writes the screen's own
    // level 7 back.
    play.State.Level = 3;
    auto viewer = play.Playing();
    viewer->Runtime->Strike.Used = true;
    CaptureOutput out;
    // Died sets the result to Died, counts the death, copies the runtime's strike flag into the
    // state and records the level.
    viewer->Vuzo->Died();
    EXPECT_EQ(viewer->Result, Event::Died);
    EXPECT_EQ(play.State.Deaths, 1);
    EXPECT_TRUE(play.State.StrikeUsed);
    EXPECT_EQ(play.State.Level, 7);
    EXPECT_TRUE(out.Has("Vuzo died\n"));
    // A further frame keeps returning Died without counting a second death.
    EXPECT_EQ(play.Frame(*viewer, ViewerSavesStep), Event::Died);
    EXPECT_EQ(play.State.Deaths, 1);
}

TEST(Viewer, NotifyShowsAsciiWithAQuestionMarkPerOtherCharacter) {
    SavesScreen play;
    auto viewer = play.Make();
    CaptureOutput out;
    // The text holds a two-byte é and a four-byte emoji. The console receives the bytes unchanged.
    viewer->Notify("Caf\xC3\xA9 \xF0\x9F\x98\x80!");
    EXPECT_TRUE(out.Has("Caf\xC3\xA9 \xF0\x9F\x98\x80!\n"));
    const auto& messages = viewer->Hud->Messages;
    // The new message may be shown already or still waiting, so both the queue and the current
    // message are searched.
    std::vector<Game::Hud::Messages::Message> all(messages.Queue.begin(), messages.Queue.end());
    if (messages.Current) all.push_back(*messages.Current);
    const auto found = std::find_if(all.begin(), all.end(), [](const auto& m) {
        // Each non-ASCII character becomes one '?' whatever its byte length, so the é and the
        // emoji each turn into a single question mark.
        return m.Lines.size() == 1 && std::string(m.Lines[0].begin(), m.Lines[0].end()) == "Caf? ?!";
    });
    ASSERT_NE(found, all.end());
    // The notice is expected to carry flags 3 and a two-second time.
    EXPECT_EQ(found->Flags, 3);
    EXPECT_EQ(found->Time, 2.0f);
}
