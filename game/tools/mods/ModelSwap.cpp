/*
 * Builds a part-by-part replacement of a game model from a glTF scene and keeps each replaced
 * part's draw matrix matched to the model's pose. Of matches scene meshes to model parts by name
 * and merges each mesh's primitives into game coordinates. It also turns the materials into sRGB
 * surfaces with premultiplied images and builds one PartFit per part. Pose then refits the
 * matrices of the visible replaced parts to a given pose. Meshes, Fits and Poses are indexed by
 * part, so Pose works on a swap made by Of.
 */
#include "game/tools/mods/ModelSwap.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "formats/Png.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Mods {

namespace {

constexpr float ToSrgbPower = 0.45454544f; // 1 / 2.2
constexpr float ToLinearPower = 2.2f;

// Only the three colour channels go through the power and alpha passes through unchanged; with
// power 0.4545, red 0.5 becomes about 0.73.
Engine::Vector4 Raised(Engine::Vector4 colour, float power) {
    return {std::pow(colour.X, power), std::pow(colour.Y, power), std::pow(colour.Z, power), colour.W};
}

} // namespace

void ModelSwap::Pose(const Formats::Pose& pose, std::int32_t hidden) {
    // The smallest length keeps every index valid when the pose and the swap disagree, e.g. a pose
    // of 3 parts over a 5-part swap updates only parts 0 to 2.
    std::size_t count = std::min({Meshes.size(), Fits.size(), Poses.size(), pose.size()});
    for (std::size_t i = 0; i < count; ++i) {
        if (!Meshes[i] || !pose[i]) continue;
        // The cast makes the shift logical, so bit 31 of a negative mask works like the others; a
        // mask of 0b100 skips part 2 and also part 34, which keep their earlier matrices.
        if ((static_cast<std::uint32_t>(hidden) >> (i % 32)) & 1u) continue;
        Poses[i] = Fits[i].Fit(*pose[i]);
    }
}

std::optional<ModelSwap> ModelSwap::Of(const Formats::Glb::Scene& scene, const Formats::Model& model,
                                       std::vector<std::string>& unmatched) {
    // Per name, the parts that carry it in part order, and how many of them are taken.
    struct Queue {
        std::vector<std::size_t> Parts;
        std::size_t Taken = 0;
    };
    std::unordered_map<std::string, Queue, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq> queues;
    // Parts without a name fall back to the model's name, so several of them can share one queue.
    for (std::size_t p = 0; p < model.Parts.size(); ++p) queues[PartName(model, p)].Parts.push_back(p);

    ModelSwap swap;
    swap.Meshes.resize(model.Parts.size());
    bool any = false;
    for (const Formats::Glb::Mesh& mesh : scene.Meshes) {
        const auto it = queues.find(mesh.Name);
        // A mesh is unmatched when no part has its name and also when every part of that name is
        // taken, e.g. a third "wheel" mesh for a model with two wheel parts.
        if (it == queues.end() || it->second.Taken == it->second.Parts.size()) {
            unmatched.push_back(mesh.Name);
            continue;
        }
        // Taken advances after indexing, so the first mesh of a name gets the first part of that
        // name.
        swap.Meshes[it->second.Parts[it->second.Taken++]] = Merge(mesh);
        any = true;
    }
    // When nothing matched, no surfaces or fits are built, and unmatched holds every mesh name.
    if (!any) return std::nullopt;

    for (const Formats::Glb::Material& material : scene.Materials) {
        // A failed decode leaves Image empty but still adds the surface, so the material indices
        // in the meshes stay aligned with Surfaces.
        Surface surface{material.Name, ToSrgb(material.Colour), std::nullopt};
        if (material.Png) surface.Image = Decode(*material.Png);
        swap.Surfaces.push_back(std::move(surface));
    }
    swap.Fits.reserve(model.Parts.size());
    for (const Formats::Model::Part& part : model.Parts) swap.Fits.emplace_back(part.Vertices, part.Indices);
    // Identity times zero gives the all-zero matrix, which marks a part as not yet posed.
    swap.Poses.assign(model.Parts.size(), Engine::Matrix4x4::Identity() * 0.0f);
    return swap;
}

std::string ModelSwap::PartName(const Formats::Model& model, std::size_t part) {
    if (part < model.Parts.size() && !model.Parts[part].Name.empty()) return model.Parts[part].Name;
    return model.Name;
}

ModelSwap::Mesh ModelSwap::Merge(const Formats::Glb::Mesh& mesh) {
    Mesh out;
    for (const Formats::Glb::Primitive& primitive : mesh.Primitives) {
        // This is the offset for this primitive's indices: after a first primitive of 4 vertices,
        // index 0 of the second becomes 4.
        const auto base = static_cast<std::int32_t>(out.Vertices.size());
        for (const Engine::Vector3& p : primitive.Positions) out.Vertices.push_back(ToQel(p));
        out.Uvs.insert(out.Uvs.end(), primitive.Uvs.begin(), primitive.Uvs.end());
        for (std::int32_t index : primitive.Indices) out.Triangles.push_back(index + base);
        // One material entry is added per whole triangle, and leftover indices past a multiple of
        // 3 add none.
        out.Materials.insert(out.Materials.end(), primitive.Indices.size() / 3, primitive.Material);
    }
    return out;
}

Engine::Vector4 ModelSwap::ToSrgb(Engine::Vector4 colour) { return Raised(colour, ToSrgbPower); }

Engine::Vector4 ModelSwap::ToLinear(Engine::Vector4 colour) { return Raised(colour, ToLinearPower); }

std::optional<HdTextures::HdImage> ModelSwap::Decode(std::span<const std::uint8_t> png) {
    std::string error;
    try {
        // The image is held by a shared_ptr so that the aliasing constructor below can hand out
        // its Rgba vector while keeping the whole Image alive.
        auto image = std::make_shared<Formats::Png::Image>(Formats::Png::Decode(png));
        ModImages::Premultiply(image->Rgba);
        std::shared_ptr<const std::vector<std::uint8_t>> rgba(image, &image->Rgba);
        return HdTextures::HdImage{image->Width, image->Height, 1, std::move(rgba)};
    } catch (const Engine::FormatError& e) {
        error = e.what();
    } catch (const Engine::IoError& e) {
        error = e.what();
    } catch (const std::out_of_range& e) { // pixel data cut short
        error = e.what();
    }
    // All three failure kinds print the same single line and return none, so the surface is left
    // without an image.
    std::cerr << "Mod model image: " + error + "\n";
    return std::nullopt;
}

} // namespace Qel::Game::Mods
