/*
 * Tests the fixture that drives an Input the way a player would, one frame at a time. Hold keeps
 * an action down across BeginFrame calls without ever adding it to Pressed; Press goes through the
 * action's current binding, so it lasts one frame and follows rebinding; BeginFrame ends the
 * frame. Menu keys are pressed the same way, and an action bound to nothing makes Press throw.
 */
#include "tests/fixtures/InputDriver.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/platform/Input.h"

using namespace Qel::Engine;
using Qel::Tests::InputDriver;

TEST(InputDriver, HoldsActionsAcrossFramesWithoutPressingThem) {
    Input in;
    InputDriver driver(in);
    driver.Hold(Key::Forward);
    driver.Hold(Key::Fire);
    for (int frame = 0; frame < 3; ++frame) {
        // BeginFrame clears Pressed each frame, so a held action shows as down but never as a new
        // press.
        driver.BeginFrame();
        EXPECT_TRUE(in.IsDown(Key::Forward));
        EXPECT_TRUE(in.IsDown(Key::Fire));
        EXPECT_TRUE(in.Pressed.empty());
    }
    // Release and ReleaseAll take effect at once, without waiting for BeginFrame.
    driver.Release(Key::Forward);
    EXPECT_FALSE(in.IsDown(Key::Forward));
    EXPECT_TRUE(in.IsDown(Key::Fire));
    driver.ReleaseAll();
    EXPECT_FALSE(in.IsDown(Key::Fire));
}

TEST(InputDriver, PressesAnActionThroughItsBindingForOneFrame) {
    // Keys, mouse buttons, zoom keys, number keys and the fly keys.
    struct Case {
        Key key;
        bool pressed; // in Pressed (the fly keys only hold)
        int digit;
    };
    // Item1 and Item5 also set Digit to their number; every other action leaves it at -1.
    const Case cases[] = {
        {Key::Forward, true, -1},      {Key::Back, true, -1},      {Key::StrafeLeft, true, -1},
        {Key::TurnRight, true, -1},    {Key::Jump, true, -1},      {Key::Turbo, true, -1},
        {Key::Fire, true, -1},         {Key::UseItem, true, -1},   {Key::ItemNext, true, -1},
        {Key::ItemPrevious, true, -1}, {Key::Item1, true, 1},      {Key::Item5, true, 5},
        {Key::Sniper, true, -1},       {Key::ZoomIn, true, -1},    {Key::ZoomOut, true, -1},
        {Key::RollLeft, true, -1},     {Key::RollRight, true, -1}, {Key::Escape, true, -1},
        {Key::Screenshot, true, -1},   {Key::Fly, true, -1},       {Key::QuickSave, true, -1},
        {Key::QuickLoad, true, -1},    {Key::Down, false, -1},     {Key::Up, false, -1},
    };
    for (const Case& c : cases) {
        Input in;
        InputDriver driver(in);
        driver.Press(c.key);
        const auto name = ToString(c.key);
        EXPECT_TRUE(in.IsDown(c.key)) << name;
        EXPECT_EQ(in.Pressed.contains(c.key), c.pressed) << name;
        EXPECT_EQ(in.Digit, c.digit) << name;
        // One frame later the press is over: the key is up and Pressed is empty.
        driver.BeginFrame();
        EXPECT_FALSE(in.IsDown(c.key)) << name;
        EXPECT_TRUE(in.Pressed.empty()) << name;
        // Pressed again: a fresh press, not a key still held.
        driver.Press(c.key);
        EXPECT_EQ(in.Pressed.contains(c.key), c.pressed) << name;
    }
}

TEST(InputDriver, PressesSeveralActionsInOneFrame) {
    Input in;
    InputDriver driver(in);
    // Several actions pressed together all count as new presses in the same frame.
    driver.Press({Key::Forward, Key::Jump, Key::Sniper});
    EXPECT_EQ(in.Pressed.size(), 3);
    // A later Press lets go of the keys the earlier one held, so only Jump stays down.
    driver.Press(Key::Jump);
    EXPECT_FALSE(in.IsDown(Key::Forward));
    EXPECT_FALSE(in.IsDown(Key::Sniper));
    EXPECT_TRUE(in.IsDown(Key::Jump));
}

TEST(InputDriver, PressesMenuKeysForOneFrame) {
    // Relies on MenuKey values running from 0 to MenuKeyCount - 1.
    for (int k = 0; k < MenuKeyCount; ++k) {
        const auto key = static_cast<MenuKey>(k);
        Input in;
        InputDriver driver(in);
        driver.Press(key);
        EXPECT_EQ(in.MenuPressed.size(), 1) << k;
        EXPECT_TRUE(in.MenuPressed.contains(key)) << k;
        driver.BeginFrame();
        EXPECT_TRUE(in.MenuPressed.empty()) << k;
    }
}

TEST(InputDriver, FollowsRebindingsAndRefusesAnActionBoundToNothing) {
    Input in;
    InputDriver driver(in);
    // The minus key's name is also what an unbound action is described as.
    ASSERT_TRUE(in.Bind(Key::Jump, "-"));
    // The driver must press the minus key itself, not treat "-" as no binding.
    driver.Press(Key::Jump);
    EXPECT_TRUE(in.Pressed.contains(Key::Jump));
    // Press follows a rebinding to a mouse button as well as to a key.
    ASSERT_TRUE(in.Bind(Key::Fire, "Middle mouse"));
    driver.Press(Key::Fire);
    EXPECT_TRUE(in.Pressed.contains(Key::Fire));
    in.Unbind(Key::Teleport);
    // An action with no binding throws rather than silently pressing nothing.
    EXPECT_THROW(driver.Press(Key::Teleport), std::invalid_argument);
    // Caps Lock runs through its lock state: the default AlwaysRun key presses nothing.
    driver.Press(Key::AlwaysRun);
    EXPECT_FALSE(in.Pressed.contains(Key::AlwaysRun));
    ASSERT_TRUE(in.Bind(Key::AlwaysRun, "F5"));
    driver.Press(Key::AlwaysRun);
    EXPECT_TRUE(in.Pressed.contains(Key::AlwaysRun));
}
