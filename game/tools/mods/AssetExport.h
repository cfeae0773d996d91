#pragma once
// The export of the game's assets into a folder tree in the layout a mod uses: each campaign
// level's textures and player sprite frames as PNGs below "textures/LEVELn", its canvas
// images below "images/LEVELn", its models as glTF binary files below "models/LEVELn", and
// the canvas images outside the levels below "images". Within a folder each name is written
// once, the first source of a name winning (models compared ignoring case). A name that
// cannot be a file name is skipped with one line. Errors are not caught: files written before
// one stay.
#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/Cmi.h"
#include "formats/Palette.h"
#include "formats/QelData.h"
#include "formats/Texture.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Mods {

class AssetExport {
public:
    // Writes the tree below the folder, printing one "LEVELn: T textures, I images, M models so
    // far" line after each level; returns the summary "T textures, I images, M models".
    static std::string Run(const Formats::QelData& data, const std::filesystem::path& folder);
    // Creates the folder and writes one PNG (RGBA) per frame: NAME.png for a texture of one
    // frame, else NAME_i.png for each frame i. False, with one line and nothing written, when
    // the name cannot be a file name (empty, "." or "..", or holding "/", "\", ":" or a control
    // character).
    static bool WriteTexture(const std::filesystem::path& folder, const std::string& name,
                             const Formats::Texture& texture, const Formats::Palette& palette);
    // Creates the folder and writes MODEL.glb for each model name, ignoring case, of the level
    // program's model table (under the level's palette and the level's own texture table),
    // then of each arena (under its palette and texture tables); the first of a name wins.
    // Returns how many were written.
    static std::int32_t WriteModels(const std::filesystem::path& folder, Game::Level::LevelData& level,
                                    Formats::Cmi& cmi);
};

} // namespace Qel::Game::Mods
