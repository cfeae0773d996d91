#pragma once
// One of the game's models as a glTF scene a mod can edit and hand back: a mesh per part,
// named as the mod's meshes are matched to parts, a primitive per material its drawn
// triangles use, positions turned to y up, texture coordinates in units of the texture, and
// materials that embed the texture's first frame or carry the flat colour.
#include <memory>
#include <string>
#include <vector>

#include "formats/Glb.h"
#include "formats/Model.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "formats/TextureArchive.h"

namespace Qel::Game::Mods {

class ModelExport {
public:
    using Archives = std::vector<const Formats::TextureArchive*>;

    // The scene of the model: per part, in part order, a mesh named with ModelSwap::PartName
    // (without primitives when no triangle of the part is drawn); per material of the drawn
    // triangles, in order of first use in the part, a primitive whose vertices are the distinct
    // (vertex, texture coordinate) pairs of its corners; the scene's materials each once by
    // name, in order of first use. A triangle's material m names the model's material m, or
    // "PEN_" and -m for a negative m.
    static Formats::Glb::Scene Scene(const Formats::Model& model, const Formats::Palette& palette,
                                     const Archives& archives);
    // The material of that name: a texture of the archives gives white and the PNG of its
    // frame 0; a colour (a colour entry of the archives, else a "PEN_" number) of 0 to 255
    // gives the palette colour made linear; anything else the grey (0.5, 0.5, 0.5, 1).
    static Formats::Glb::Material Material(const std::string& name, const Formats::Palette& palette,
                                           const Archives& archives);
    // The texture of that name from the first archive that has one, or null.
    static std::shared_ptr<const Formats::Texture> Find(const std::string& name, const Archives& archives);
};

} // namespace Qel::Game::Mods
