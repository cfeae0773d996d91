/*
 * Drives the gamepad service and the gyroscope head tracker through FakeSdl. Events are queued on
 * the fake, drained by Pump the way the window's loop would drain them, and their effect is read
 * back from Input and from the fake's record of opened pads and sensors. The stick and trigger
 * tests use full deflection and values either side of the trigger's threshold. The look tests set
 * the fake's tick counter or sensor timestamps, so each update has a known frame time.
 */
#include "engine/platform/Gamepads.h"
#include "engine/platform/HeadTracker.h"
#include "tests/fixtures/FakeSdl.h"

#include <gtest/gtest.h>

using namespace Qel::Engine;
using namespace Qel::Engine::Sdl;
using Qel::Tests::FakeSdl;

namespace {

// Feeds every queued event to the service, as the window's pump does, then updates it.
void Pump(FakeSdl& sdl, Gamepads& pads, Input& input) {
    // BeginFrame runs before the events, and the tests expect Pressed and MenuPressed to hold only
    // the presses of this pump.
    input.BeginFrame();
    SDL_Event e;
    while (sdl.Api().SDL_PollEvent(&e))
        EXPECT_TRUE(pads.Event(e, input));
    pads.Update(input);
}

// The largest int16 axis value, a fully pushed stick. Negating it gives full deflection the other
// way.
constexpr std::int16_t Full = 32767;

} // namespace

TEST(Gamepads, OpensAnnouncedPadsOnceAndIgnoresRefusedOnes) {
    FakeSdl sdl;
    Gamepads pads(sdl.Api());
    Input input;
    sdl.PadsRefused = {9};
    sdl.PadAdded(3);
    sdl.PadAdded(3);
    sdl.PadAdded(9);
    Pump(sdl, pads, input);
    // Pad 3 opens once despite two announcements and pad 9 is refused, so two open calls leave one
    // pad open.
    EXPECT_EQ(pads.OpenCount(), 1);
    EXPECT_EQ(sdl.Count("SDL_OpenGamepad"), 2);
    pads.Dispose();
    // Dispose closes every pad that is still open.
    EXPECT_TRUE(sdl.OpenPads.empty());
    EXPECT_EQ(pads.OpenCount(), 0);
}

TEST(Gamepads, TakesOnlyTheFiveGamepadEvents) {
    FakeSdl sdl;
    Gamepads pads(sdl.Api());
    Input input;
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    // Keyboard and sensor events are left for other handlers.
    EXPECT_FALSE(pads.Event(e, input));
    e.type = SDL_EVENT_SENSOR_UPDATE;
    EXPECT_FALSE(pads.Event(e, input));
    // The guide button maps to nothing but is taken all the same.
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = SDL_GAMEPAD_BUTTON_GUIDE;
    e.gbutton.down = true;
    EXPECT_TRUE(pads.Event(e, input));
    EXPECT_FALSE(input.AnyPressed);
    EXPECT_FALSE(Gamepads::Button(SDL_GAMEPAD_BUTTON_GUIDE));
    EXPECT_EQ(Gamepads::Button(SDL_GAMEPAD_BUTTON_START), PadButton::Start);
    EXPECT_EQ(Gamepads::Button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), PadButton::DpadRight);
    // An unmapped button number gives no button.
    EXPECT_FALSE(Gamepads::Button(15));
}

TEST(Gamepads, ButtonsAndTriggersFeedInputEvenFromUnopenedPads) {
    FakeSdl sdl;
    Gamepads pads(sdl.Api());
    Input input;
    sdl.PadButton(5, SDL_GAMEPAD_BUTTON_SOUTH, true);
    // 20000 is more than half of 32767, so the trigger counts as held.
    sdl.PadAxis(5, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 20000);
    Pump(sdl, pads, input);
    // Pad 5 was never announced, yet South gives Jump and the right trigger gives Fire.
    EXPECT_TRUE(input.Pressed.contains(Key::Jump));
    EXPECT_TRUE(input.Pressed.contains(Key::Fire));
    sdl.PadAxis(5, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16383); // at most half: released
    sdl.PadButton(5, SDL_GAMEPAD_BUTTON_SOUTH, false);
    Pump(sdl, pads, input);
    EXPECT_FALSE(input.IsDown(Key::Fire));
    EXPECT_FALSE(input.IsDown(Key::Jump));
}

TEST(Gamepads, LeftStickWalksAndSteersRightStickLooks) {
    FakeSdl sdl;
    Gamepads pads(sdl.Api());
    Input input;
    sdl.PadAdded(1);
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTY, -Full);
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_RIGHTX, Full);
    sdl.Ticks = 1'000'000'000;
    Pump(sdl, pads, input);
    EXPECT_TRUE(input.Pressed.contains(Key::Forward));
    EXPECT_TRUE(input.MenuPressed.contains(MenuKey::Up));
    EXPECT_TRUE(input.AnyPressed);
    EXPECT_EQ(input.Look, Vector2()); // the first update has no frame time

    sdl.Ticks += 500'000'000; // half a second counts as 0.1
    Pump(sdl, pads, input);
    EXPECT_TRUE(input.Pressed.empty()); // still held, not pressed again
    EXPECT_TRUE(input.IsDown(Key::Forward));
    EXPECT_NEAR(input.Look.X, 120, 1e-3); // 18 degrees / 0.15
    EXPECT_NEAR(input.Look.Y, 0, 1e-6);

    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTY, 0);
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTX, Full);
    // In one pump, releasing the forward push and pushing right ends Forward and presses
    // StrafeRight and the menu's Right.
    Pump(sdl, pads, input);
    EXPECT_FALSE(input.IsDown(Key::Forward));
    EXPECT_TRUE(input.Pressed.contains(Key::StrafeRight));
    EXPECT_TRUE(input.MenuPressed.contains(MenuKey::Right));
}

TEST(Gamepads, NoOpenPadMeansNoStickInput) {
    FakeSdl sdl;
    Gamepads pads(sdl.Api());
    Input input;
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTY, -Full);
    Pump(sdl, pads, input);
    EXPECT_FALSE(input.IsDown(Key::Forward));
}

TEST(Gamepads, RemovingThePadReleasesButtonsMenuKeysAndStickWalking) {
    FakeSdl sdl;
    Gamepads pads(sdl.Api());
    Input input;
    sdl.PadAdded(1);
    sdl.PadButton(1, SDL_GAMEPAD_BUTTON_WEST, true);
    sdl.PadButton(1, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTY, -Full);
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTX, -Full);
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, Full);
    Pump(sdl, pads, input);
    // The five keys follow the inputs above in order: west button, D-pad up, stick forward, stick
    // left and left trigger.
    for (Key k : {Key::UseItem, Key::ZoomIn, Key::Forward, Key::StrafeLeft, Key::Sniper})
        ASSERT_TRUE(input.IsDown(k)) << static_cast<int>(k);

    sdl.PadRemoved(1);
    Pump(sdl, pads, input);
    EXPECT_EQ(pads.OpenCount(), 0);
    EXPECT_TRUE(sdl.OpenPads.empty());
    // The stored stick position is cleared as well, so a later Update cannot press Forward again.
    EXPECT_EQ(pads.LeftStick(), Vector2());
    for (Key k : {Key::UseItem, Key::ZoomIn, Key::Forward, Key::StrafeLeft, Key::Sniper})
        EXPECT_FALSE(input.IsDown(k)) << static_cast<int>(k);

    // The menu keys were released too: a new pad pressing D-pad up steers again.
    sdl.PadAdded(2);
    sdl.PadButton(2, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    Pump(sdl, pads, input);
    EXPECT_TRUE(input.MenuPressed.contains(MenuKey::Up));
    // Removing a pad that is not open changes nothing.
    sdl.PadRemoved(7);
    Pump(sdl, pads, input);
    // Pad 2 still holds D-pad up, which keeps ZoomIn down.
    EXPECT_TRUE(input.IsDown(Key::ZoomIn));
}

TEST(Gamepads, APadButtonBoundToAWalkActionHoldsItWhileTheStickRests) {
    FakeSdl sdl;
    Gamepads pads(sdl.Api());
    Input input;
    // D-pad up now also drives Forward, the same action the stick walks with.
    ASSERT_TRUE(input.BindPad(Key::Forward, "D-pad up"));
    sdl.PadAdded(1);
    sdl.PadButton(1, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    Pump(sdl, pads, input);
    EXPECT_TRUE(input.Pressed.contains(Key::Forward));
    Pump(sdl, pads, input);
    EXPECT_TRUE(input.IsDown(Key::Forward)); // the resting stick does not release it

    // The stick pushed and let go again leaves the button's hold in place, without a second press.
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTY, -Full);
    Pump(sdl, pads, input);
    // Pushing the stick while the button already holds Forward gives no new press.
    EXPECT_FALSE(input.Pressed.contains(Key::Forward));
    sdl.PadAxis(1, SDL_GAMEPAD_AXIS_LEFTY, 0);
    Pump(sdl, pads, input);
    EXPECT_TRUE(input.IsDown(Key::Forward));
    sdl.PadButton(1, SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    Pump(sdl, pads, input);
    // Only releasing the button ends the hold.
    EXPECT_FALSE(input.IsDown(Key::Forward));
}

TEST(HeadLook, DeadZonePerAxisAndTheFlip) {
    // k is 0.1 times the radians-to-degrees factor. The cases show X = -R0 * k and Y = R1 * k,
    // with both signs reversed when flipped.
    const float k = 0.1f * 180.0f / 3.14159265f;
    struct Case {
        float R0, R1;
        bool Flipped;
        Vector2 Turn;
    };
    // 0.015 on both axes lies inside the dead zone, and each axis is judged on its own: R0 of
    // -0.015 is dropped while R1 of 0.5 still turns.
    const Case cases[] = {
        {0.015f, 0.015f, false, {0, 0}},    {-0.015f, 0.5f, false, {0, 0.5f * k}},
        {1, 0.5f, false, {-k, 0.5f * k}},   {1, 0.5f, true, {k, -0.5f * k}},
        {0.02f, 0, false, {-0.02f * k, 0}}, // the dead zone's edge already turns
    };
    for (const Case& c : cases) {
        Vector2 t = HeadLook::FromGyro(c.R0, c.R1, 0.1f, c.Flipped);
        EXPECT_NEAR(t.X, c.Turn.X, 1e-4) << c.R0 << "," << c.R1 << "," << c.Flipped;
        EXPECT_NEAR(t.Y, c.Turn.Y, 1e-4) << c.R0 << "," << c.R1 << "," << c.Flipped;
    }
}

TEST(HeadTracker, OpensTheFirstGyroscopeOnlyWhenSwitchedOn) {
    FakeSdl sdl;
    HeadTracker head(&sdl.Api());
    // Sensor 3 is an accelerometer, so the first gyroscope is id 5, and 6 is never opened.
    sdl.Sensors = {{3, SDL_SENSOR_ACCEL}, {5, SDL_SENSOR_GYRO}, {6, SDL_SENSOR_GYRO}};
    head.Set(HeadTracking::On);
    EXPECT_TRUE(head.IsOpen());
    EXPECT_EQ(sdl.OpenSensors, 1);
    // The id list from SDL_GetSensors is freed once, after the search.
    EXPECT_EQ(sdl.Count("SDL_free"), 1);
    std::size_t calls = sdl.Calls.size();
    head.Set(HeadTracking::On);
    // Switching on while already open makes no SDL calls at all.
    EXPECT_EQ(sdl.Calls.size(), calls);
    head.Set(HeadTracking::Off);
    EXPECT_FALSE(head.IsOpen());
    EXPECT_EQ(sdl.OpenSensors, 0);

    sdl.Sensors = {{3, SDL_SENSOR_ACCEL}};
    head.Set(HeadTracking::On);
    EXPECT_FALSE(head.IsOpen());
    sdl.Sensors = {{5, SDL_SENSOR_GYRO}};
    // A failing sensor subsystem keeps the tracker closed even with a gyroscope listed.
    sdl.SensorSubsystemOk = false;
    head.Set(HeadTracking::On);
    EXPECT_FALSE(head.IsOpen());
    // Without SDL (a headless window) nothing opens.
    HeadTracker headless(nullptr);
    headless.Set(HeadTracking::On);
    EXPECT_FALSE(headless.IsOpen());
}

TEST(HeadTracker, TurnsOnlyWhileCapturedAndAfterAKnownTimestamp) {
    FakeSdl sdl;
    HeadTracker head(&sdl.Api());
    Input input;
    // Any non-null address will do, because the fake's window calls ignore the pointer.
    auto* window = reinterpret_cast<SDL_Window*>(&sdl);
    // Queues one gyro reading and polls it straight back, so the tracker gets a real SDL_Event.
    // Timestamps are in nanoseconds, so 1'000'000 to 51'000'000 is 50 ms.
    auto send = [&](float r0, std::uint64_t t, bool captured, std::uint64_t eventTime = 1) {
        sdl.Gyro(r0, 0, t, eventTime);
        SDL_Event e;
        sdl.Api().SDL_PollEvent(&e);
        return head.Event(e, input, captured, window);
    };
    EXPECT_TRUE(send(1, 1'000'000, true)); // no sensor open: taken and ignored
    sdl.Sensors = {{5, SDL_SENSOR_GYRO}};
    head.Set(HeadTracking::On);

    EXPECT_TRUE(send(1, 1'000'000, true)); // first event: dt 0
    EXPECT_EQ(input.Look, Vector2());
    EXPECT_TRUE(send(1, 51'000'000, false)); // not captured: only the timestamp moves
    EXPECT_EQ(input.Look, Vector2());
    EXPECT_TRUE(send(1, 101'000'000, true)); // 50 ms since the last
    const float perSecond = -180.0f / 3.14159265f / 0.15f;
    // Over 0.05 s a rate of 1 turns X by 0.05 * -180 / pi / 0.15, about -19.1.
    EXPECT_NEAR(input.Look.X, 0.05f * perSecond, 1e-2);

    input.Look = {};
    EXPECT_TRUE(send(1, 1'000, true)); // backwards: counts as 0.1 s
    EXPECT_NEAR(input.Look.X, 0.1f * perSecond, 1e-2);

    input.Look = {};
    sdl.Orientation = SDL_ORIENTATION_LANDSCAPE_FLIPPED;
    EXPECT_TRUE(send(1, 0, true, 20'001'000)); // no sensor time: the event's own, 20 ms later
    // Flipped landscape reverses the sign, so 0.02 s gives about +7.64.
    EXPECT_NEAR(input.Look.X, -0.02f * perSecond, 1e-2);

    SDL_Event other{};
    other.type = SDL_EVENT_MOUSE_MOTION;
    // Events other than sensor updates are not taken.
    EXPECT_FALSE(head.Event(other, input, true, window));
    head.Close();
    // Close releases the sensor that was open.
    EXPECT_EQ(sdl.OpenSensors, 0);
}
