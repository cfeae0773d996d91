#pragma once
// Stereo display modes: the modes, their display names, how the composite lays out the two eye
// images, the eye aspect, and the parser of the stereo option and console command.
#include <array>
#include <optional>
#include <string_view>

namespace Qel::Engine::Render {

enum class Stereo : int {
    Off = 0,
    Sbs = 1,
    SbsFull = 2,
    CrossView = 3,
    Interlaced = 4,
    InterlacedReversed = 5,
    Tab = 6,
    TabReversed = 7,
    Vr = 8,
};

namespace StereoModes {

// The display names, indexed by mode; the options menu cycles through the modes modulo its length.
inline constexpr std::array<std::string_view, 9> Names{
    "Off",        "Side by side (half)", "Side by side (full)", "Cross view",       "Interlaced",
    "Interlaced reverse", "Top and bottom", "Top and bottom rev.", "VR viewer (phone)",
};

// The display name of a mode; "" for a value outside the enum.
std::string_view Name(Stereo mode);

// The composite's layouts (the x of its mode uniform).
inline constexpr int SideBySide = 0;
inline constexpr int InterlacedRows = 1;
inline constexpr int TopAndBottom = 2;
inline constexpr int PhoneViewer = 3;

// The layout the composite draws a mode with; none for Off (no composite).
std::optional<int> Layout(Stereo mode);
// Whether the composite swaps the eyes (the y of its mode uniform): CrossView and the reversed forms.
bool Swapped(Stereo mode);
// The aspect of one eye's image: half the aspect for SbsFull, CrossView and Vr, unchanged otherwise.
float EyeAspect(Stereo mode, float aspect);

// Trims the text, lower-cases it and drops every '_' and ' ' (hyphens stay), then matches
// "off", "sbs", "sidebyside", "sbsfull", "cross", "int", "intr", "tab", "tabr", "vr" and their
// longer forms. None for any other text (callers fall back to Off).
std::optional<Stereo> TryParse(std::string_view text);

} // namespace StereoModes

} // namespace Qel::Engine::Render
