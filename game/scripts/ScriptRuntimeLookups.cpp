// The runtime's lookups of objects, world boxes, models and textures, and the baking of every
// pose of the level ahead of play.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <unordered_set>

#include "engine/core/Errors.h"
#include "formats/Arena.h"
#include "formats/Bin.h"
#include "formats/Cmi.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "formats/Texture.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Box;

// Returns the first living object, in the order of Objects, whose type name equals type exactly;
// the match is case-sensitive and dead objects still in the list are passed over. When none
// matches, the result is null.
QelObject* ScriptRuntime::FindObjectNamed(const std::string& type) const {
    for (QelObject* o : Objects)
        if (!o->Dead && o->TypeName == type) return o;
    return nullptr;
}

// Gathers every living object whose arena name equals obj's, leaving out obj itself by address.
// The result is a separate vector, so a caller's loop over it is not disturbed when Objects
// changes during that loop.
std::vector<QelObject*> ScriptRuntime::GetArenaObjects(const QelObject& obj) const {
    std::vector<QelObject*> found;
    for (QelObject* o : Objects)
        if (o != &obj && !o->Dead && o->Arena == obj.Arena) found.push_back(o);
    return found;
}

// Turns the eight corners of the local box (the one given, or else the object's pose bounds) by
// scale, then yaw about Z, then moves them to the lifted position, and returns the axis-aligned
// box around them. An object with neither a box nor a model collapses to a point at its position.
// Example: a box from (-1,-1,0) to (1,1,2) at yaw 45 and scale 1 widens to about ±1.414 in X and
// Y.
Box ScriptRuntime::GetWorldBounds(const QelObject& obj, std::optional<Box> local) {
    if (!local && !obj.Model) return {obj.Position, obj.Position};
    const Box model = local ? *local : obj.PoseBounds();
    const Vector3 at = obj.Position + Vector3{0, 0, obj.Lift()};
    const float a = Engine::Radians(obj.Yaw);
    const float c = std::cos(a);
    const float s = std::sin(a);
    Box world{};
    // Bits 0, 1 and 2 of i choose Max or Min on X, Y and Z, so i from 0 to 7 visits each corner
    // exactly once.
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner{(i & 1) != 0 ? model.Max.X : model.Min.X, (i & 2) != 0 ? model.Max.Y : model.Min.Y,
                             (i & 4) != 0 ? model.Max.Z : model.Min.Z};
        const Vector3 p = ScriptMath::RotatedZ(corner * obj.Scale, c, s) + at;
        // Corner 0 seeds the box, and each later corner only widens it.
        world = i == 0 ? Box{p, p} : Box{Vector3::Min(world.Min, p), Vector3::Max(world.Max, p)};
    }
    return world;
}

// Fetches a program model by name. A name whose load throws out_of_range or FormatError is
// reported to stderr once and stored in refusedModels_, so later asks answer null at once without
// trying again. Exceptions of any other type pass to the caller.
std::shared_ptr<const Formats::Model> ScriptRuntime::ProgramModel(const std::string& name) {
    if (refusedModels_.contains(name)) return nullptr;
    try {
        return Program.GetModel(name);
    } catch (const std::out_of_range& e) {
        std::cerr << "program model " << name << ": " << e.what() << "\n";
    } catch (const Engine::FormatError& e) {
        std::cerr << "program model " << name << ": " << e.what() << "\n";
    }
    refusedModels_.insert(name);
    return nullptr;
}

// Program models take priority: a name found in both the program and the arena resolves to the
// program's. The arena is searched only when the program gives nothing, which includes a refused
// name.
std::shared_ptr<const Formats::Model> ScriptRuntime::FindModel(const std::string& arena, const std::string& name) {
    if (auto model = ProgramModel(name)) return model;
    if (const Formats::Arena* a = Level.ArenaNamed(arena))
        if (const auto* model = a->Models.find(name)) return *model;
    return nullptr;
}

// Looks in the named arena's texture set first and then in the level-wide set; an arena name that
// is not found just moves on to the level set. The pointer returned is borrowed from the shared
// pointer that the set keeps.
Formats::Texture* ScriptRuntime::FindTexture(const std::string& arena, const std::string& name) const {
    if (const Formats::Arena* a = Level.ArenaNamed(arena))
        if (const auto* texture = a->Textures.Textures.find(name)) return texture->get();
    if (const auto* texture = Level.Textures.Textures.find(name)) return texture->get();
    return nullptr;
}

// Returns 0 both for a missing texture and for a texture that has zero frames.
std::int32_t ScriptRuntime::TextureFrames(const std::string& arena, const std::string& name) {
    const Formats::Texture* texture = FindTexture(arena, name);
    return texture != nullptr ? texture->Frames : 0;
}

// Collects one model per entry of Program.ModelOffsets, in that map's own order, and drops names
// the program refuses. Only the names are used here, not the offsets.
std::vector<std::shared_ptr<const Formats::Model>> ScriptRuntime::LevelModels() {
    std::vector<std::shared_ptr<const Formats::Model>> models;
    for (const auto& [name, offset] : Program.ModelOffsets)
        if (auto model = ProgramModel(name)) models.push_back(std::move(model));
    return models;
}

// Bakes poses ahead of play. Each distinct model is prepared with no animation, and again with
// each distinct animation whose Animates accepts it. Animations come from the arena tables, from
// Items, and from the offsets that animation operands point at in decoded script instructions.
// Models come from the program and from the arenas. Both sets are deduplicated by address.
void ScriptRuntime::PreparePoses() {
    std::vector<QelObject::AnimationRef> animations;
    std::unordered_set<const Formats::ModelAnimation*> seenAnimations;
    // Null references are dropped, and insert(...).second is false for an address already seen, so
    // animations keeps first-seen order with no repeats.
    auto addAnimation = [&](const QelObject::AnimationRef& animation) {
        if (animation && seenAnimations.insert(animation.get()).second) animations.push_back(animation);
    };
    for (const std::shared_ptr<Formats::Arena>& arena : Level.Arenas)
        if (arena)
            for (const auto& [name, animation] : arena->Animations) addAnimation(animation);
    for (const QelObject::AnimationRef& animation : Items.Animations()) addAnimation(animation);

    // Offsets the scripts play: a zero word names an arena animation, already counted.
    const Formats::Bytes data(*Program.Data);
    const QelObject nowhere;
    Decoder.VisitDecoded([&](const Formats::Instruction& instruction) {
        // AnimationOperands gives, for each opcode, how many leading operands hold animation
        // offsets; an instruction with any other opcode adds nothing.
        for (const auto& [opcode, count] : AnimationOperands) {
            if (instruction.Opcode != opcode) continue;
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t offset = ScriptMath::I(instruction.Operands, static_cast<std::size_t>(i));
                if (offset == 0) continue;
                // An offset whose word cannot be read yields no value and is skipped, just as a
                // zero word is.
                const std::optional<std::uint32_t> word = Formats::Bin::TryU32(data, offset);
                if (word && *word != 0) addAnimation(GetAnimation(nowhere, offset));
            }
        }
    });

    // Program models are listed before arena models; the address check below drops any model met a
    // second time.
    std::vector<std::shared_ptr<const Formats::Model>> models = LevelModels();
    for (const std::shared_ptr<Formats::Arena>& arena : Level.Arenas)
        if (arena)
            for (const auto& [name, model] : arena->Models) models.push_back(model);
    // A pair whose animation does not fit the model is left to be met (and refused) in play.
    auto prepare = [](const std::shared_ptr<const Formats::Model>& model, const QelObject::AnimationRef& animation) {
        // Errors from one model and animation pair go to stderr and are swallowed, so the
        // remaining pairs still bake. Exceptions of other types leave PreparePoses.
        try {
            QelObject::Prepare(model, animation);
        } catch (const std::out_of_range& e) {
            std::cerr << "poses of model " << model->Name << ": " << e.what() << "\n";
        } catch (const Engine::FormatError& e) {
            std::cerr << "poses of model " << model->Name << ": " << e.what() << "\n";
        }
    };
    std::unordered_set<const Formats::Model*> seenModels;
    for (const std::shared_ptr<const Formats::Model>& model : models) {
        if (!model || !seenModels.insert(model.get()).second) continue;
        // Each model is baked first with no animation, then with the collected animations in
        // first-seen order.
        prepare(model, nullptr);
        for (const QelObject::AnimationRef& animation : animations)
            if (animation->Animates(*model)) prepare(model, animation);
    }
}

} // namespace Qel::Game::Scripts
