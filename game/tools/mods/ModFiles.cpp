/*
 * Hashes a ModFile from its source pointer and its path, the same two fields that operator==
 * compares.
 */
#include "game/tools/mods/ModFiles.h"

#include "engine/core/Records.h"

std::size_t std::hash<Qel::Game::Mods::ModFile>::operator()(const Qel::Game::Mods::ModFile& f) const {
    std::size_t seed = std::hash<const Qel::Game::Mods::ModFiles*>{}(f.Source.get());
    Qel::Engine::HashCombine(seed, std::hash<std::string>{}(f.Path));
    return seed;
}
