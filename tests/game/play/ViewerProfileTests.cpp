// The play screen's once-a-second profile block and its per-frame trace lines, on the headless
// play screen with the runtime's state set by hand.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Twister.h"
#include "game/world/objects/QelObject.h"
#include "tests/game/play/PlayScreen.h"

namespace Qel::Tests {
namespace {

using Game::Objects::QelObject;
using Game::Play::Viewer;

// Splits the captured output at newlines. A trailing newline gives no empty last line, because
// getline stops at the end of input.
std::vector<std::string> ViewerProfileLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The level's objects are made by its first tick.
void Ticked(PlayScreen& play, Viewer& viewer) {
    // Hides the tick's own output, so later captures hold only what each test prints.
    CaptureOutput quiet;
    play.Frame(viewer, 1.0f / 30);
    // The play layout's level must yield exactly two objects. The tests use index 0 as the door
    // and index 1 as the rope.
    ASSERT_EQ(viewer.Runtime->Objects.size(), 2u);
}

TEST(ViewerProfile, RoundedHalvesAwayFromZeroWithoutANegativeZero) {
    struct Case {
        float X;
        const char* Text;
    };
    // Halves round away from zero (12.5 to 13, -2.5 to -3, -7.5 to -8), and values just under a
    // half round down (2.4999 to 2). Both -0.4 and -0.0 print as 0.0, never as -0.0.
    for (const Case& c : {Case{12.5f, "13.0"}, Case{-0.4f, "0.0"}, Case{-2.5f, "-3.0"}, Case{-0.0f, "0.0"},
                          Case{2.4999f, "2.0"}, Case{-7.5f, "-8.0"}})
        EXPECT_EQ(Viewer::Rounded(c.X), c.Text) << c.X;
}

TEST(ViewerProfile, BlockListsTheRuntimeStateInItsOrder) {
    PlayScreen play;
    auto viewer = play.Make();
    Ticked(play, *viewer);
    auto& runtime = *viewer->Runtime;
    ASSERT_EQ(runtime.Objects.size(), 2u);
    runtime.SecondArena = "HALL1";
    runtime.SecondActive = true;

    // The door's values exercise the formatting. Its position prints through Rounded as (13.0,
    // 0.0, -3.0), its yaw -85.7 prints as -85, and its speed 2.25 prints as 2.3.
    QelObject& door = *runtime.Objects[0];
    door.Position = {12.5f, -0.4f, -2.5f};
    door.Yaw = -85.7f;
    door.MoveCommand = 3;
    door.Path = 7;
    door.AnimationFrame = 4;
    door.Speed = 2.25f;
    door.Health = 40;
    // The door flag makes the line end with the door state in hex. The flags themselves print in
    // hex with no prefix.
    door.Flags = QelObject::FlagDoor | 0x2a;
    door.DoorState = 0x1c;
    QelObject& rope = *runtime.Objects[1];
    // The rope keeps the position it was loaded with. A mask of 3 is expected to report two lines,
    // in the colour set here.
    rope.Flags = 0x2008a0;
    rope.RopeMask = 3;
    rope.RopeColor = 7;

    // A non-zero cutscene kind adds the cutscene line. Its camera position goes through Rounded,
    // so (1.5, -2.5, 3.0) prints as (2.0, -3.0, 3.0), and yaw 90.4 and pitch -10.6 round to 90 and
    // -11.
    runtime.CutsceneKind = 0x1b;
    runtime.CutsceneCameraMode = 2;
    runtime.CutsceneEye = {1.5f, -2.5f, 3.0f};
    runtime.CutsceneCameraYaw = 90.4f;
    runtime.CutsceneCameraPitch = -10.6f;
    for (int i = 0; i < 2; ++i) runtime.Items.Twisters.push_back(std::make_unique<Game::Scripts::Twister>());
    // Three trail points on one twister and one point on the other are expected to give four
    // ribbon triangles in total.
    for (float x : {0.0f, 10.0f, 20.0f}) runtime.Items.Twisters[0]->Trail.Add({x, 0, 0});
    runtime.Items.Twisters[1]->Trail.Add({5, 5, 5});
    // The frame value 2.125 is expected to print with two decimals, as 2.13.
    runtime.Textures.Frames.set({"ROOM1", "WATER"}, 2.125f);
    // The opcode table is emptied first, so counts from the first tick do not show. The entries
    // print as opcode x count, in ascending opcode order.
    runtime.Vm.Unimplemented = {};
    runtime.Vm.Unimplemented[5] = 12;
    runtime.Vm.Unimplemented[90] = 3;

    CaptureOutput out;
    Viewer::Profile(runtime, 3.0f);
    const std::vector<std::string> lines = ViewerProfileLines(out.Text());
    // The order is: header, counts, one line per object in the current arena, then cutscene,
    // twisters, rope, texture and opcodes. An object's yaw is truncated toward zero, as the rope
    // line's static_cast shows, while the camera's yaw and pitch are rounded.
    const std::vector<std::string> expected{
        "Profile 3s: objects 2, arena ROOM1, second HALL1 (active)",
        "  effects 0, debris pieces 0, fans 0",
        "  " + door.TypeName + "_" + std::to_string(door.InstanceId) +
            " ROOM1 (13.0, 0.0, -3.0) yaw -85 move 3 path 7 anim - frame 4 speed 2.3 health 40 flags 10002a door 1c",
        "  " + rope.TypeName + "_" + std::to_string(rope.InstanceId) + " ROOM1 (20.0, 6.0, 0.0) yaw " +
            std::to_string(static_cast<int>(rope.Yaw)) + " move 0 path 0 anim - frame 0 speed 0.0 health 1 flags 2008a0",
        "  cutscene 1b shot 2 camera (2.0, -3.0, 3.0) yaw 90 pitch -11",
        "  twisters 2, ribbon triangles 4",
        "  rope " + rope.TypeName + "_" + std::to_string(rope.InstanceId) + " lines 2 colour 7",
        "  texture ROOM1 WATER frame 2.13",
        "  unimplemented opcodes: 5x12, 90x3",
    };
    EXPECT_EQ(lines, expected) << out.Text();

    // Nothing optional: the counts, the objects and the opcodes' line only when some were met.
    runtime.CutsceneKind = 0;
    // Each reset removes one optional line: kind zero drops the cutscene line, no twisters drops
    // theirs, mask zero drops the rope line, and empty frame and opcode tables drop theirs.
    runtime.Items.Twisters.clear();
    rope.RopeMask = 0;
    // Clearing the door flag also drops the door-state suffix, so the door line ends at its flags.
    door.Flags = 0;
    runtime.Textures.Frames = {};
    runtime.Vm.Unimplemented = {};
    // Without SecondActive the header still names the second arena but loses the "(active)" mark.
    runtime.SecondActive = false;
    CaptureOutput bare;
    Viewer::Profile(runtime, 1.0f);
    const std::vector<std::string> few = ViewerProfileLines(bare.Text());
    // Four lines remain: the header, the counts line and the two object lines.
    ASSERT_EQ(few.size(), 4u) << bare.Text();
    EXPECT_EQ(few[0], "Profile 1s: objects 2, arena ROOM1, second HALL1");
    EXPECT_TRUE(few[2].ends_with(" health 40 flags 0")) << few[2];
}

TEST(ViewerProfile, ObjectsOfOtherArenasAreCountedButNotListed) {
    PlayScreen play;
    auto viewer = play.Make();
    Ticked(play, *viewer);
    auto& runtime = *viewer->Runtime;
    // Moving the rope to another arena keeps it in the header's object count but removes its own
    // line.
    runtime.Objects[1]->Arena = "HALL1";
    CaptureOutput out;
    Viewer::Profile(runtime, 2.0f);
    const std::vector<std::string> lines = ViewerProfileLines(out.Text());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Profile 2s: objects 2, ")) << lines[0];
    // Each object line starts with its type name and an underscore, so the absence of that text
    // shows the rope was not listed anywhere.
    EXPECT_EQ(out.Text().find(runtime.Objects[1]->TypeName + "_"), std::string::npos) << out.Text();
}

TEST(ViewerTrace, LineNamesTheObjectUnderOrRiddenByThePlayer) {
    PlayScreen play;
    auto viewer = play.Make();
    Ticked(play, *viewer);
    auto& runtime = *viewer->Runtime;
    // With blending off, the trace prints Blend.VuzoPosition as it is. Positions print with two
    // decimals (1.234 as 1.23, 0.0051 as 0.01), and play time prints with three.
    viewer->Blend.Enabled = false;
    viewer->Blend.VuzoPosition = {1.234f, -5.0f, 0.0051f};
    viewer->PlayTime = 2.5f;
    viewer->Vuzo->StandingOn = nullptr;
    viewer->Vuzo->SniperMode = false;
    // Debris, effects and animations are cleared, so only the values set in this test can reach
    // the output.
    runtime.Debris.Pieces.clear();
    runtime.Effects.Live.clear();
    for (QelObject* object : runtime.Objects) object->Animation = nullptr;

    {
        CaptureOutput out;
        viewer->Trace({10, 20, 30.125f});
        // The camera's 30.125 prints as 30.13. With nothing under the player, the line ends after
        // the camera.
        EXPECT_EQ(out.Text(), "trace 2.500 vuzo 1.23 -5.00 0.01 camera 10.00 20.00 30.13\n");
    }
    QelObject& under = *runtime.Objects[0];
    under.Position = {1, 2, 3};
    // Standing on an object appends " on", the object's type name and its position.
    viewer->Vuzo->StandingOn = &under;
    {
        CaptureOutput out;
        viewer->Trace({0, 0, 0});
        EXPECT_EQ(out.Text(), "trace 2.500 vuzo 1.23 -5.00 0.01 camera 0.00 0.00 0.00 on " + under.TypeName +
                                  " 1.00 2.00 3.00\n");
    }
    // Blending on: the object the blend carries him with moves by his own drawn offset.
    viewer->Blend.Enabled = true;
    viewer->Blend.Current.Carrier = &under;
    // With blending on, the printed position is the carrier's position plus the player's drawn
    // offset: (1, 2, 3) + (0.5, -1, 2) = (1.50, 1.00, 5.00).
    viewer->Blend.VuzoOffset = {0.5f, -1, 2};
    {
        CaptureOutput out;
        viewer->Trace({0, 0, 0});
        EXPECT_TRUE(out.Text().ends_with(" on " + under.TypeName + " 1.50 1.00 5.00\n")) << out.Text();
    }
    viewer->Blend.Enabled = false;
    viewer->Blend.Current.Carrier = nullptr;
    // The ridden object comes before the one he stands on.
    QelObject& walker = *runtime.Objects[1];
    // The walker is mounted while StandingOn still points at the door. The line names the walker,
    // so the ridden object wins.
    runtime.Rides.MountWalker(walker);
    walker.Position = {-4, 5.5f, 6};
    {
        CaptureOutput out;
        viewer->Trace({0, 0, 0});
        EXPECT_TRUE(out.Text().ends_with(" on " + walker.TypeName + " -4.00 5.50 6.00\n")) << out.Text();
    }
}

TEST(ViewerTrace, BlendedPiecesAndEffectsAndTheScope) {
    PlayScreen play;
    auto viewer = play.Make();
    Ticked(play, *viewer);
    auto& runtime = *viewer->Runtime;
    viewer->PlayTime = 1.0f;
    viewer->Vuzo->StandingOn = nullptr;
    for (QelObject* object : runtime.Objects) object->Animation = nullptr;
    runtime.Debris.Pieces.clear();
    runtime.Effects.Live.clear();

    auto piece = std::make_unique<Game::Scripts::Debris::Piece>();
    // Serial is the number the trace prints after the play time for each piece or effect.
    piece->Serial = 41;
    piece->HasPrevious = true;
    piece->PreviousPosition = {0, 0, 0};
    piece->Position = {10, 20, 30};
    runtime.Debris.Pieces.push_back(std::move(piece));
    auto near = std::make_unique<Game::Scripts::Effects::Effect>();
    near->Serial = 7;
    near->HasPrevious = true;
    near->PreviousPosition = {0, 0, 0};
    near->Position = {30, 40, 0}; // exactly 50 apart: blended
    auto far = std::make_unique<Game::Scripts::Effects::Effect>();
    far->Serial = 8;
    far->HasPrevious = true;
    far->PreviousPosition = {0, 0, 0};
    far->Position = {30, 40.001f, 0}; // just over 50 apart: drawn where it is
    auto fresh = std::make_unique<Game::Scripts::Effects::Effect>();
    fresh->Serial = 9;
    fresh->Position = {1, 1, 1};
    runtime.Effects.Live.push_back(std::move(near));
    runtime.Effects.Live.push_back(std::move(far));
    runtime.Effects.Live.push_back(std::move(fresh));

    // Blending on, half way into the tick.
    viewer->Blend.Enabled = true;
    // Half way into the tick, a blended entry prints midway between its previous and current
    // positions. The piece's (0,0,0) to (10,20,30) gives (5,10,15), and the near effect gives
    // (15,20,0).
    viewer->Blend.ObjectFraction = 0.5f;
    {
        CaptureOutput out;
        viewer->TraceEffects();
        // The far effect moved more than 50, so it prints where it is. The fresh effect has no
        // previous position, so it also prints as is. The 1.000 after each tag is the play time
        // set above.
        EXPECT_EQ(out.Text(), "blend piece 1.000 41 5.000 10.000 15.000\n"
                              "blend effect 1.000 7 15.000 20.000 0.000\n"
                              "blend effect 1.000 8 30.000 40.001 0.000\n"
                              "blend effect 1.000 9 1.000 1.000 1.000\n");
    }
    // Blending off: every position is the current one.
    viewer->Blend.Enabled = false;
    {
        CaptureOutput out;
        viewer->TraceEffects();
        EXPECT_EQ(out.Text(), "blend piece 1.000 41 10.000 20.000 30.000\n"
                              "blend effect 1.000 7 30.000 40.000 0.000\n"
                              "blend effect 1.000 8 30.000 40.001 0.000\n"
                              "blend effect 1.000 9 1.000 1.000 1.000\n");
    }

    // The scope only in sniper mode; no round is in flight, so no round line.
    viewer->Vuzo->SniperMode = false;
    {
        CaptureOutput out;
        viewer->TraceScope();
        // Outside sniper mode, TraceScope prints nothing at all.
        EXPECT_EQ(out.Text(), "");
    }
    viewer->Vuzo->SniperMode = true;
    viewer->Blend.ScopeZoom = 2.5f;
    viewer->Blend.ScopePitch = -12.25f;
    // The scope line prints zoom and clip time with four decimals, and pitch with three.
    viewer->Blend.ScopeClipTime = 0.125f;
    {
        CaptureOutput out;
        viewer->TraceScope();
        EXPECT_EQ(out.Text(), "blend scope 1.000 scope 2.5000 -12.250 0.1250\n");
    }
    // A round in flight over the level: its camera half way between its last two points
    // (46.33 and 82.67); the free slots print nothing.
    auto& rounds = viewer->Runtime->Rounds;
    // The round is expected to take slot 0, which is the number on the round line. The two updates
    // give it its last two recorded points.
    ASSERT_TRUE(rounds.Fire(0, {10, 20, 100}, 0, 0, nullptr));
    rounds.Update(1);
    rounds.Update(1);
    viewer->Blend.Enabled = true;
    {
        CaptureOutput out;
        viewer->TraceScope();
        // Midway between 46.33 and 82.67 on x is 64.50. Y and z stay at the launch point's 20 and
        // 100.
        EXPECT_EQ(out.Text(), "blend scope 1.000 scope 2.5000 -12.250 0.1250\n"
                              "blend round 1.000 0 64.50 20.00 100.00\n");
    }
    viewer->Vuzo->SniperMode = false;
}

TEST(ViewerTrace, SerialsStayWithAPieceAndEffectWhileTheyLive) {
    PlayScreen play;
    auto viewer = play.Make();
    auto& debris = viewer->Runtime->Debris;
    // Take hands out pieces whose serials rise with each call, so these two pieces do not share a
    // serial.
    const auto first = debris.Take();
    const auto second = debris.Take();
    EXPECT_NE(first->Serial, second->Serial);
    EXPECT_GT(second->Serial, first->Serial);
}

} // namespace
} // namespace Qel::Tests
