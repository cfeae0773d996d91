/*
 * Finds, for each model of a level, the first enabled mod holding a same-named ".glb" file and
 * turns that file into a ModelSwap. Load builds one name-to-file map per mod with Files, then
 * hands the chosen file and model to Read, which parses the glTF binary and reports problems on
 * the error stream instead of throwing.
 */
#include "game/tools/mods/ModModels.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <unordered_set>

#include "engine/core/Errors.h"
#include "formats/Glb.h"
#include "formats/Model.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Mods {

std::optional<ModModels> ModModels::Load(const std::vector<std::shared_ptr<ModFiles>>& files, std::int32_t level,
                                         const std::vector<const Formats::Model*>& models) {
    std::vector<FileMap> mods;
    for (const auto& mod : files)
        if (mod) mods.push_back(Files(mod, level));

    ModModels out;
    std::unordered_set<const Formats::Model*> seen;
    for (const Formats::Model* model : models) {
        // Skips null models and any model object met before, so each gets at most one swap.
        if (!model || !seen.insert(model).second) continue;
        const ModFile* file = nullptr;
        for (const FileMap& mod : mods)
            if ((file = mod.find(model->Name))) break;
        if (!file) continue;
        std::optional<ModelSwap> swap = Read(*file, *model);
        if (!swap) continue; // a lower mod's file for the model is not tried
        out.Swaps.emplace(model, std::move(*swap));
        // The name list is compared by exact text, so two model objects of one name are listed
        // once.
        if (std::find(out.Names.begin(), out.Names.end(), model->Name) == out.Names.end())
            out.Names.push_back(model->Name);
    }
    return out;
}

ModModels::FileMap ModModels::Files(const std::shared_ptr<ModFiles>& mod, std::int32_t level) {
    FileMap out;
    if (!mod) return out;
    std::vector<std::string> paths = mod->List("models");
    std::erase_if(paths, [](const std::string& path) { return !Engine::EndsWithIgnoreCase(path, ".glb"); });
    // The level folder is walked first and try_add keeps the first file of a name, so in level 3
    // "models/LEVEL3/ship.glb" hides "models/ship.glb" under the key "ship".
    for (const std::string& folder : {"models/" + ModImages::LevelFolder(level), std::string("models")}) {
        for (const std::string& path : paths) {
            const std::size_t slash = path.rfind('/');
            // Only files whose parent folder equals this pass's folder count; deeper or other
            // level folders fail here.
            if (slash == std::string::npos || !Engine::EqualsIgnoreCase(std::string_view(path).substr(0, slash), folder))
                continue;
            const std::string fileName = path.substr(slash + 1);
            // Cuts the four characters of ".glb", which the filter above guarantees.
            out.try_add(fileName.substr(0, fileName.size() - 4), ModFile{mod, path});
        }
    }
    return out;
}

std::optional<ModelSwap> ModModels::Read(const ModFile& file, const Formats::Model& model) {
    if (!file.Source) return std::nullopt;
    std::string error;
    try {
        const std::vector<std::uint8_t> bytes = file.Source->Read(file.Path);
        const Formats::Glb::Scene scene = Formats::Glb::Read(bytes);
        std::vector<std::string> unmatched;
        std::optional<ModelSwap> swap = ModelSwap::Of(scene, model, unmatched);
        // Unmatched meshes are only reported; the swap is still returned.
        if (!unmatched.empty()) {
            std::string names;
            for (const std::string& name : unmatched) names += (names.empty() ? "" : ", ") + name;
            std::cerr << "Mod model " + file.ToString() + ": no part " + names + " in " + model.Name + "\n";
        }
        return swap;
    } catch (const Engine::IoError& e) {
        error = e.what();
    } catch (const Engine::FormatError& e) {
        error = e.what();
    } catch (const std::out_of_range& e) {
        error = e.what();
    }
    std::cerr << "Mod model " + file.ToString() + ": " + error + "\n";
    return std::nullopt;
}

} // namespace Qel::Game::Mods
