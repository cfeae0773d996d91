#pragma once
// One of the game's images to enlarge: a palette-index texture with all its frames (Frames
// frames of Width x Height, one after the other), the palette it is shown with, its content
// key, how its transparency is rebuilt and the mod folder its enlargement belongs in. The
// texture and the palette are shared read-only, and two sources compare equal only when they
// share the same texture and palette objects.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Format.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/tools/hd/HdAlpha.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::HdTextures {

struct HdSource {
    std::int32_t Level = 0; // 0 for the menu images
    std::string Name;       // texture name, sprite frame name ("K_RUN_3") or image name
    std::string Key;        // HdKey::Of(Texture, Palette)
    std::shared_ptr<const Formats::Texture> Texture;
    std::shared_ptr<const Formats::Palette> Palette;
    HdAlpha Alpha = HdAlpha::Hard;
    Mods::ModImages::Kind Kind = Mods::ModImages::Kind::Textures;

    bool operator==(const HdSource&) const = default;
    std::string ToString() const {
        return Engine::Cat("HdSource { Level = ", Level, ", Name = ", Name, ", Key = ", Key,
                           ", Texture = ", Texture ? "Texture" : "", ", Palette = ", Palette ? "Palette" : "",
                           ", Alpha = ", HdTextures::ToString(Alpha), ", Kind = ",
                           Kind == Mods::ModImages::Kind::Images ? "Images" : "Textures", " }");
    }
};

} // namespace Qel::Game::HdTextures
