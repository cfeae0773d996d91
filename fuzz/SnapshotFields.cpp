// Random text as the field object of a script object: it is refused with FormatError or read
// whole, and what is read keeps the lists that later code indexes by each other consistent
// and the fixed-size arrays at their sizes; references land only on the codec's objects.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "game/scripts/Snapshot.h"

using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::Snapshot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = Snapshot::Json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    QelObject first, controller;
    Snapshot::FixedObjects fixed;
    fixed["arena:A"] = &controller;
    Snapshot codec({&first, nullptr}, fixed, [](QelObject*, const std::string&) { return nullptr; });
    QelObject target;
    try {
        codec.Unpack(target, document);
    } catch (const Qel::Engine::FormatError&) {
        return 0;
    }
    if (target.GosubReturns.size() != target.GosubRestarts.size() ||
        target.GosubReturns.size() > Snapshot::MaxGosubDepth || target.PartMaxHealth.size() < target.PartHealth.size())
        __builtin_trap();
    for (QelObject* r : {target.Linked, target.Leader, target.CowTarget, target.Attached})
        if (r != nullptr && r != &first && r != &controller) __builtin_trap();
    (void)codec.Pack(target).dump();
    return 0;
}
