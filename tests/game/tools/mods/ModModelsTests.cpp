/*
 * Checks how ModModels finds mod model files and turns them into swaps. Files(mod, level) maps
 * each model name to one file, preferring the level's folder. Load walks the mods in catalog order
 * and reads, for each model object, the file of the first mod that has one. It returns swaps keyed
 * by model object, plus the names replaced. Read handles one file for one model and logs one line
 * when that file cannot be used. MemoryMod counts reads per path, so the tests can see which files
 * were opened at all.
 */
#include "game/tools/mods/ModModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/Glb.h"
#include "formats/Model.h"
#include "tests/fixtures/MemoryMod.h"
#include "tests/fixtures/ModModelFiles.h"
#include "tests/fixtures/NullRenderer.h"

using namespace Qel;
using Formats::Glb;
using Game::Mods::ModFile;
using Game::Mods::ModFiles;
using Game::Mods::ModModels;
using Tests::BoxModel;
using Tests::CaptureErrors;
using Tests::GlbOf;
using Tests::MemoryMod;
using Tests::TriangleMesh;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A file whose one mesh replaces the part of that name with `triangles` triangles, so that
// the swap tells which file it came from.
Bytes FileFor(const std::string& part, std::size_t triangles) {
    // Each -1 in the vector becomes one entry of the mesh's material list. TrianglesOf reads that
    // count back from Materials.size(), so FileFor("GUN", 3) is seen there as 3.
    return GlbOf({TriangleMesh(part, std::vector<std::int32_t>(triangles, -1))});
}

// Returns 0 both when the model has no swap and when that part keeps its own mesh. at() throws if
// part is past the swap's mesh list.
std::size_t TrianglesOf(const ModModels& models, const Formats::Model& model, std::size_t part) {
    const auto it = models.Swaps.find(&model);
    if (it == models.Swaps.end() || !it->second.Meshes.at(part)) return 0;
    return it->second.Meshes[part]->Materials.size();
}

// Keeps the map's iteration order, so the expectations also check the order in which names were
// added.
std::vector<std::string> ModModelsNames(const ModModels::FileMap& files) {
    std::vector<std::string> out;
    for (const auto& [name, file] : files) out.push_back(name + "=" + file.Path);
    return out;
}

} // namespace

TEST(ModModels, FilesPutTheLevelFolderBeforeTheTopFolder) {
    auto mod = MemoryMod::Make("a");
    mod->Add("models/GUN.glb", {})
        .Add("models/LEVEL3/GUN.glb", {})
        .Add("models/old/GUN.glb", {})
        .Add("models/old/CAR.glb", {})
        .Add("Models/level3/Car.GLB", {})
        .Add("models/DOOR.glb", {})
        .Add("models/door.GLB", {})
        .Add("models/LAMP.gltf", {})
        .Add("models/LEVEL3/sub/LAMP.glb", {})
        .Add("textures/GUN.glb", {});
    // At level 3 the LEVEL3 folder wins over the top folder for GUN. Folder, name and extension
    // match without case, so Models/level3/Car.GLB counts. Of DOOR.glb and door.GLB the first
    // added stays. Files in old/, in sub/ below the level folder, .gltf files and files outside
    // models/ give no entry.
    EXPECT_EQ(ModModelsNames(ModModels::Files(mod, 3)),
              (std::vector<std::string>{"GUN=models/LEVEL3/GUN.glb", "Car=Models/level3/Car.GLB",
                                        "DOOR=models/DOOR.glb"}));
    // Level 4 has no folder of its own, so GUN falls back to the top file and the LEVEL3 Car
    // disappears.
    EXPECT_EQ(ModModelsNames(ModModels::Files(mod, 4)), (std::vector<std::string>{"GUN=models/GUN.glb", "DOOR=models/DOOR.glb"}));
    const auto files = ModModels::Files(mod, 3);
    ASSERT_NE(files.find("car"), nullptr) << "names ignore case";
    // A null mod yields an empty map rather than failing.
    EXPECT_EQ(ModModels::Files(nullptr, 3).size(), 0u);
}

TEST(ModModels, LoadTakesTheFirstModWithAFileForEachModel) {
    auto gun = BoxModel("GUN", {""});
    auto robot = BoxModel("ROBOT", {"HEAD", "ARM"});
    auto door = BoxModel("DOOR", {"LEAF"});
    auto other = BoxModel("GUN", {""}); // another model object of the same name
    auto high = MemoryMod::Make("high"), low = MemoryMod::Make("low");
    high->Add("models/ROBOT.glb", FileFor("ARM", 2));
    low->Add("models/LEVEL3/GUN.glb", FileFor("GUN", 3))
        .Add("models/GUN.glb", FileFor("GUN", 4))
        .Add("models/ROBOT.glb", FileFor("ARM", 5))
        .Add("models/CAR.glb", FileFor("CAR", 1));

    // The null entry between the two mods is passed over.
    const std::vector<std::shared_ptr<ModFiles>> mods{high, nullptr, low};
    // gun is listed twice, a null model is listed, and other shares gun's name while being a
    // separate object.
    const auto level3 =
        ModModels::Load(mods, 3, {gun.get(), robot.get(), nullptr, gun.get(), door.get(), other.get()});
    ASSERT_TRUE(level3);
    // Three swaps: gun (once, although listed twice), other and robot. door has no file in either
    // mod.
    EXPECT_EQ(level3->Swaps.size(), 3u);
    EXPECT_EQ(TrianglesOf(*level3, *gun, 0), 3u);
    EXPECT_EQ(TrianglesOf(*level3, *other, 0), 3u);
    // high's ROBOT.glb with 2 triangles wins over low's with 5, and low's file is then never read.
    EXPECT_EQ(TrianglesOf(*level3, *robot, 1), 2u) << "the mod first in catalog order";
    EXPECT_FALSE(level3->Swaps.contains(door.get()));
    // Each replaced name appears once, so GUN stands for both gun and other.
    EXPECT_EQ(level3->Names, (std::vector<std::string>{"GUN", "ROBOT"}));
    // Two reads for the two distinct GUN objects; the repeated gun pointer is not read again.
    EXPECT_EQ(low->Reads("models/LEVEL3/GUN.glb"), 2) << "once per model object";
    EXPECT_EQ(low->Reads("models/ROBOT.glb"), 0);

    const auto level4 = ModModels::Load(mods, 4, {gun.get()});
    ASSERT_TRUE(level4);
    EXPECT_EQ(TrianglesOf(*level4, *gun, 0), 4u);
    // With no mods Load still returns a value, holding no swaps.
    EXPECT_EQ(ModModels::Load({}, 3, {gun.get()})->Swaps.size(), 0u);
}

TEST(ModModels, AnUnusableFileKeepsTheModelsOwnParts) {
    auto robot = BoxModel("ROBOT", {"HEAD", "BODY", "ARM", "ARM"});
    auto gun = BoxModel("GUN", {""});
    auto door = BoxModel("DOOR", {"LEAF"});
    auto lamp = BoxModel("LAMP", {"BULB"});
    Glb::Mesh outside = TriangleMesh("BULB");
    outside.Primitives[0].Indices = {0, 1, 3};
    auto high = MemoryMod::Make("high"), low = MemoryMod::Make("low");
    // "arm" and "ARM" fill the two ARM parts, at indices 2 and 3. "Arm" finds no ARM part left and
    // "tail" matches nothing; both are reported, but the swap is kept.
    high->Add("models/ROBOT.glb",
              GlbOf({TriangleMesh("arm"), TriangleMesh("ARM"), TriangleMesh("Arm"), TriangleMesh("tail")}))
        .Add("models/GUN.glb", Bytes{1, 2, 3, 4})
        .Add("models/DOOR.glb", GlbOf({TriangleMesh("HINGE")}))
        .Add("models/LAMP.glb", GlbOf({outside}));
    // These files would work, yet they are never read because high has a file of each name.
    low->Add("models/GUN.glb", FileFor("GUN", 1)).Add("models/LAMP.glb", FileFor("BULB", 1));

    CaptureErrors errors;
    const auto models =
        ModModels::Load({high, low}, 3, {robot.get(), gun.get(), door.get(), lamp.get()});
    ASSERT_TRUE(models);
    // Each unusable file gives one line: its Where text, then the parser's or matcher's reason.
    EXPECT_EQ(errors.Text(), "Mod model mem:high/models/ROBOT.glb: no part Arm, tail in ROBOT\n"
                             "Mod model mem:high/models/GUN.glb: Not a glTF binary file\n"
                             "Mod model mem:high/models/DOOR.glb: no part HINGE in DOOR\n"
                             "Mod model mem:high/models/LAMP.glb: glTF indices out of range\n");
    EXPECT_EQ(models->Names, std::vector<std::string>{"ROBOT"});
    EXPECT_EQ(TrianglesOf(*models, *robot, 2), 1u);
    EXPECT_EQ(TrianglesOf(*models, *robot, 3), 1u);
    EXPECT_EQ(low->TotalReads(), 0) << "a lower mod's file is not tried";

    // The next read of that path fails with the given message.
    high->Unreadable("models/GUN.glb", "disk on fire");
    CaptureErrors again;
    // A failed read returns an empty value and logs the reader's message under the file's Where
    // text.
    EXPECT_FALSE(ModModels::Read(ModFile{high, "models/GUN.glb"}, *gun));
    EXPECT_EQ(again.Text(), "Mod model mem:high/models/GUN.glb: disk on fire\n");
}
