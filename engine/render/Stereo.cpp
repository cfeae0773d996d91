/*
 * Derives one eye's view from a centred camera view, and maps stereo modes to the settings the
 * stereo composite reads, plus text back to a mode. Eye moves the position sideways and skews the
 * projection; Layout, Swapped and EyeAspect turn a mode into layout, eye swap and per-eye aspect,
 * and TryParse normalises text and looks it up in the alias table.
 */
#include "engine/render/Stereo.h"

#include <string>
#include <utility>

#include "engine/core/Math.h"
#include "engine/core/Text.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Render {

// Without a camera or for eyeSign 0 the view comes back unchanged; otherwise eyeSign 1 with
// separation 0.06 moves the eye 0.03 along Cross(Forward, Up), and -1 the other way.
View View::Eye(int eyeSign, float separation, float convergence) const {
    if (!HasCamera || eyeSign == 0) return *this;
    const float s = static_cast<float>(eyeSign);
    const Vector3 right = Vector3::Normalize(Vector3::Cross(Camera.Forward, Camera.Up));
    const Vector3 eye = Position + right * (s * separation * 0.5f);
    // The eyes look in parallel; shifting the projection off axis puts the plane of zero
    // parallax at the convergence distance.
    Matrix4x4 projection = Camera.Projection;
    // Worked case: separation 0.06, M11 1.5, convergence 3, eyeSign 1 lowers M31 by 0.06 x 1.5 / 6
    // = 0.015; a convergence of 0 or less leaves the projection unchanged.
    if (convergence > 0) projection.M31 -= s * separation * Camera.Projection.M11 / (2 * convergence);
    View v = *this;
    v.ViewProjection = Matrix4x4::CreateLookAt(eye, eye + Camera.Forward, Camera.Up) * projection;
    Matrix4x4::Invert(Matrix4x4::CreateLookAt(Vector3::Zero(), Camera.Forward, Camera.Up) * projection,
                      v.ClipToDirection);
    v.Position = eye;
    return v;
}

namespace StereoModes {

namespace {

// Every accepted spelling after normalising, with its mode.
constexpr std::pair<std::string_view, Stereo> Aliases[] = {
    {"off", Stereo::Off},
    {"sbs", Stereo::Sbs},
    {"sidebyside", Stereo::Sbs},
    {"sbsfull", Stereo::SbsFull},
    {"sidebysidefull", Stereo::SbsFull},
    {"cross", Stereo::CrossView},
    {"crossview", Stereo::CrossView},
    {"int", Stereo::Interlaced},
    {"interlaced", Stereo::Interlaced},
    {"intr", Stereo::InterlacedReversed},
    {"interlacedreverse", Stereo::InterlacedReversed},
    {"interlacedreversed", Stereo::InterlacedReversed},
    {"tab", Stereo::Tab},
    {"topandbottom", Stereo::Tab},
    {"overunder", Stereo::Tab},
    {"tabr", Stereo::TabReversed},
    {"tabreversed", Stereo::TabReversed},
    {"topandbottomreverse", Stereo::TabReversed},
    {"topandbottomreversed", Stereo::TabReversed},
    {"overunderreversed", Stereo::TabReversed},
    {"vr", Stereo::Vr},
    {"vrviewer", Stereo::Vr},
    {"vrviewerphone", Stereo::Vr},
};

} // namespace

std::string_view Name(Stereo mode) {
    const int i = static_cast<int>(mode);
    // The bounds check covers values cast from other integers, such as static_cast<Stereo>(9),
    // which get an empty name.
    return i >= 0 && i < static_cast<int>(Names.size()) ? Names[static_cast<std::size_t>(i)] : std::string_view{};
}

std::optional<int> Layout(Stereo mode) {
    switch (mode) {
    case Stereo::Off: return std::nullopt;
    case Stereo::Sbs:
    case Stereo::SbsFull:
    case Stereo::CrossView: return SideBySide;
    case Stereo::Interlaced:
    case Stereo::InterlacedReversed: return InterlacedRows;
    case Stereo::Tab:
    case Stereo::TabReversed: return TopAndBottom;
    case Stereo::Vr: return PhoneViewer;
    }
    // Reached only by a value outside the enum, since the switch returns for each named mode.
    return std::nullopt;
}

bool Swapped(Stereo mode) {
    return mode == Stereo::CrossView || mode == Stereo::InterlacedReversed || mode == Stereo::TabReversed;
}

float EyeAspect(Stereo mode, float aspect) {
    // For example aspect 1.78 gives 0.89 per eye in SbsFull but stays 1.78 in Sbs.
    return mode == Stereo::SbsFull || mode == Stereo::CrossView || mode == Stereo::Vr ? aspect / 2 : aspect;
}

std::optional<Stereo> TryParse(std::string_view text) {
    // Example: " Side_by side " becomes "sidebyside" and gives Sbs; "cross-view" keeps its hyphen
    // and matches nothing, as does empty text.
    std::string key;
    for (char c : Trim(text))
        if (c != '_' && c != ' ') key += AsciiLower(c);
    for (const auto& [alias, mode] : Aliases)
        if (key == alias) return mode;
    return std::nullopt;
}

} // namespace StereoModes

} // namespace Qel::Engine::Render
