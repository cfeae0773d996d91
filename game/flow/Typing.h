#pragma once
// Whether a screen wants text entry (the window's text input follows it).
namespace Qel::Game::Flow {

enum class Typing { None = 0, Text = 1 };

} // namespace Qel::Game::Flow
