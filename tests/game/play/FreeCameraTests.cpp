/*
 * Tests for the free camera's key, movement and look handling. The Axis test combines two keys
 * into one axis. Update moves Position along axes set by Yaw, with turbo making the move longer.
 * Mouse look turns Yaw and Pitch, with Pitch clamped, and clears the input's WheelZooms. Forward
 * gives the view direction. Each case builds a fresh FreeCameraFlight so that no held key carries
 * over.
 */
#include "game/play/FreeCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/Input.h"
#include "tests/fixtures/InputDriver.h"

using namespace Qel;
using Engine::Key;
using Engine::Vector3;
using Game::Play::FreeCamera;

namespace {

// One 60 Hz step. The cases below expect one unit of travel per step, and four with turbo.
constexpr float FreeCameraStep = 1.0f / 60.0f;

// The driver is built from input, so input must stay declared before keys for member
// initialisation order.
struct FreeCameraFlight {
    Engine::Input input;
    Tests::InputDriver keys{input};
    FreeCamera camera;
};

} // namespace

TEST(FreeCamera, AxisIsOneKeyOrTheOther) {
    struct Case {
        bool plus, minus;
        float axis;
    };
    // Holding both keys cancels to zero, like holding neither.
    for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, -1}, Case{true, true, 0}}) {
        FreeCameraFlight f;
        if (c.plus) f.keys.Hold(Key::Up);
        if (c.minus) f.keys.Hold(Key::Down);
        EXPECT_EQ(FreeCamera::Axis(f.input, Key::Up, Key::Down), c.axis) << c.plus << c.minus;
    }
}

TEST(FreeCamera, FliesAlongItsAxesFasterWithTurbo) {
    struct Case {
        const char* name;
        std::initializer_list<Key> held;
        Vector3 moved;
    };
    // Yaw 90 looks along +y, so its right is +x.
    const Case cases[] = {
        {"forward", {Key::Forward}, {0, 1, 0}},
        {"forward with turbo", {Key::Forward, Key::Turbo}, {0, 4, 0}},
        {"back", {Key::Back}, {0, -1, 0}},
        {"right", {Key::StrafeRight}, {1, 0, 0}},
        {"down", {Key::Down}, {0, 0, -1}},
        {"forward, left and up at once, not normalised", {Key::Forward, Key::StrafeLeft, Key::Up}, {-1, 1, 1}},
        {"forward and back cancel", {Key::Forward, Key::Back}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        FreeCameraFlight f;
        f.camera.Yaw = 90;
        // Starting away from the origin checks that Update adds to Position and does not overwrite
        // it.
        f.camera.Position = {10, 20, 30};
        for (Key key : c.held) f.keys.Hold(key);
        f.camera.Update(f.input, FreeCameraStep);
        const Vector3 d = f.camera.Position - Vector3{10, 20, 30};
        EXPECT_NEAR(d.X, c.moved.X, 1e-4f) << c.name;
        EXPECT_NEAR(d.Y, c.moved.Y, 1e-4f) << c.name;
        EXPECT_NEAR(d.Z, c.moved.Z, 1e-4f) << c.name;
    }
}

TEST(FreeCamera, LooksByTheInputWithThePitchWithin89AndNoWheelZoom) {
    FreeCameraFlight f;
    f.camera.Pitch = 10;
    f.input.WheelZooms = true;
    f.input.Look = {20, -40};
    // Traced: yaw 0 - 20 × 0.15 = -3 and pitch 10 - (-40) × 0.15 = 16, so each look unit is 0.15
    // degrees.
    f.camera.Update(f.input, FreeCameraStep);
    EXPECT_FLOAT_EQ(f.camera.Yaw, -3);
    EXPECT_FLOAT_EQ(f.camera.Pitch, 16);
    EXPECT_FALSE(f.input.WheelZooms);

    // Huge look values push past the limit so the clamp at ±89 shows.
    f.input.Look = {0, -100000};
    f.camera.Update(f.input, FreeCameraStep);
    EXPECT_EQ(f.camera.Pitch, 89);
    f.input.Look = {0, 100000};
    f.camera.Update(f.input, FreeCameraStep);
    EXPECT_EQ(f.camera.Pitch, -89);

    // Positive pitch looks up; the forward vector follows the player's yaw convention.
    f.camera.Yaw = 0;
    // At pitch 30 the forward vector is (cos 30, 0, sin 30).
    f.camera.Pitch = 30;
    const Vector3 forward = f.camera.Forward();
    EXPECT_NEAR(forward.X, std::sqrt(3.0f) / 2, 1e-5f);
    EXPECT_NEAR(forward.Y, 0, 1e-5f);
    EXPECT_NEAR(forward.Z, 0.5f, 1e-5f);
}
