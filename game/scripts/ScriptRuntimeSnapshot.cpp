// The level snapshot: when one may be taken, its document, and loading one into a freshly
// built level. Loading reads the whole text into scratch records first, so that a damaged
// text is refused before anything of the level changes; only then does the two-pass restore
// run over the real objects.
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "formats/Model.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/TriangleGroups.h"

namespace Qel::Game::Scripts {

using Engine::Cat;
using Engine::FormatError;
using Engine::Vector3;
using Json = nlohmann::ordered_json;

namespace {

// Runs the reading step; any error it raises comes back as a FormatError that says where.
template <class F> decltype(auto) At(std::string_view where, F&& step) {
    // The step's result is passed straight back. Out-of-memory is rethrown as it is, so it never
    // reads as a damaged text. Any other exception becomes a FormatError whose message starts with
    // the place, such as "type: " followed by the original message.
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw FormatError(Cat(where, ": ", error.what()));
    }
}

// A missing key throws "missing key" with the key's name. nlohmann's find also returns end() on a
// value that is not an object, so such a value reads as missing too. The reference returned points
// into the caller's document.
const Json& Required(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw FormatError(Cat("missing key \"", key, "\""));
    return *it;
}

// Null means the key is absent. Otherwise this is a pointer into the document, valid only while
// that document lives.
const Json* Optional(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The message is only "is not …". An enclosing At supplies the place, giving for example
// "document: is not an object".
void Expect(bool ok, std::string_view what) {
    if (!ok) throw FormatError(Cat("is not ", what));
}

// One entry of "objects", its strings and its box read.
struct ObjectEntry {
    std::string Type;
    std::string Arena;
    // Set only when "box" is an array. A "box" of any other kind is ignored, and the entry is then
    // treated as a model object.
    std::optional<Vector3> Box;
    // Points into the parsed document, so the document must outlive the entry. Its contents are
    // unpacked later, once every object of the list exists.
    const Json* Variables = nullptr;
};

// The codec passed here is used only to decode plain strings and numbers. The entry needs "type",
// "arena" and an object "variables". A missing or non-array "box" is not an error.
ObjectEntry ReadEntry(const Json& entry, const Snapshot& codec) {
    Expect(entry.is_object(), "an object");
    ObjectEntry out;
    out.Type = At("type", [&] { return codec.Decode<std::string>(Required(entry, "type"), nullptr, "type"); });
    out.Arena = At("arena", [&] { return codec.Decode<std::string>(Required(entry, "arena"), nullptr, "arena"); });
    if (const Json* box = Optional(entry, "box"))
        if (box->is_array()) out.Box = At("box", [&] { return codec.Decode<Vector3>(*box, nullptr, "box"); });
    out.Variables = &At("variables", [&]() -> const Json& { return Required(entry, "variables"); });
    At("variables", [&] { Expect(out.Variables->is_object(), "an object"); });
    return out;
}

// The scalar keys of the level object, decoded.
struct LevelFields {
    QelObject::Floats4 GlobalVariables{};
    std::int32_t GlobalFlags = 0, AlarmTicks = 0, SkyMode = 0, GoreOption = 0, TownTicks = 0;
    // Empty when the text has no "town_total". The restore then keeps the runtime's current value.
    std::optional<std::int32_t> TownTotal;
    std::string CurrentArena, SecondArena;
    bool SecondActive = false;
    std::int32_t NextInstance = 0;
    float CameraTrackPitch = 0;
    std::int32_t CameraTrackTicks = 0;
    Vector3 ShatterPoint, ShatterDirection;
    // Resolved through the codec's object list. When Load validates, this therefore points at a
    // scratch object, not a live one.
    QelObject* AlienTarget = nullptr;
    bool StrikeUsed = false;
};

// Decodes every key into a local struct and changes nothing of the runtime. Load runs it only to
// validate, and RestoreFields runs it and then assigns. Every key except "town_total" and
// "alien_target" is required, and an error names its key.
LevelFields ReadFields(const Json& level, const Snapshot& codec) {
    LevelFields f;
    auto get = [&]<class V>(const char* key, V& into) {
        At(key, [&] { into = codec.Decode<V>(Required(level, key), nullptr, key); });
    };
    At("global_variables", [&] {
        const auto globals = codec.DecodeList<std::vector<float>>(Required(level, "global_variables"), nullptr,
                                                                  "global_variables");
        // Extra numbers are allowed and dropped. With an array of six slots, eight numbers copy
        // the first six. Three numbers throw "holds 3 numbers, fewer than 6".
        if (globals.size() < f.GlobalVariables.size())
            throw FormatError(Cat("holds ", globals.size(), " numbers, fewer than ", f.GlobalVariables.size()));
        std::copy_n(globals.begin(), f.GlobalVariables.size(), f.GlobalVariables.begin());
    });
    get("global_flags", f.GlobalFlags);
    get("alarm_ticks", f.AlarmTicks);
    get("sky_mode", f.SkyMode);
    get("option", f.GoreOption);
    get("town_ticks", f.TownTicks);
    if (const Json* total = Optional(level, "town_total"))
        f.TownTotal = At("town_total", [&] { return codec.Decode<std::int32_t>(*total, nullptr, "town_total"); });
    get("current_arena", f.CurrentArena);
    get("second_arena", f.SecondArena);
    get("second_active", f.SecondActive);
    get("next_instance", f.NextInstance);
    get("camera_track_pitch", f.CameraTrackPitch);
    get("camera_track_ticks", f.CameraTrackTicks);
    get("shatter_point", f.ShatterPoint);
    get("shatter_direction", f.ShatterDirection);
    if (const Json* alien = Optional(level, "alien_target"))
        f.AlienTarget = At("alien_target", [&] { return codec.Reference(*alien, "alien_target"); });
    get("strike_used", f.StrikeUsed);
    return f;
}

// The "items" references: absent keys are none.
std::pair<QelObject*, QelObject*> ReadItems(const Json& items, const Snapshot& codec) {
    // The object must exist. Each reference inside it may be missing, and then reads as null.
    Expect(items.is_object(), "an object");
    auto reference = [&](const char* key) -> QelObject* {
        const Json* node = Optional(items, key);
        return node ? At(key, [&] { return codec.Reference(*node, key); }) : nullptr;
    };
    QelObject* bomb = reference("bomb");
    return {bomb, reference("decoy")};
}

// The fans' entries: every object of the array holds the seven keys, "box" six numbers.
void CheckFans(const Json& fans, const Snapshot& codec) {
    // Only checks the entries; every decoded value is thrown away. An entry that is not an object
    // is skipped, not refused. Errors are prefixed with the entry's index, such as "[2]: ".
    Expect(fans.is_array(), "an array");
    for (std::size_t i = 0; i < fans.size(); ++i) {
        const Json& fan = fans[i];
        if (!fan.is_object()) continue;
        At(Cat("[", i, "]"), [&] {
            (void)codec.Decode<std::string>(Required(fan, "name"), nullptr, "name");
            (void)codec.Decode<std::string>(Required(fan, "arena"), nullptr, "arena");
            (void)codec.Decode<std::int32_t>(Required(fan, "param"), nullptr, "param");
            (void)codec.Decode<std::int32_t>(Required(fan, "type"), nullptr, "type");
            (void)Snapshot::Float(Required(fan, "strength"), "strength");
            (void)codec.Decode<std::int32_t>(Required(fan, "mask"), nullptr, "mask");
            const Json& box = Required(fan, "box");
            // The box must be an array of exactly six numbers. Five or seven are refused.
            if (!box.is_array() || box.size() != 6) throw FormatError("box is not an array of 6 numbers");
            for (const Json& n : box) (void)Snapshot::Float(n, "box");
        });
    }
}

} // namespace

// A snapshot is refused during a cutscene, ending, set piece or active strike, or while something
// is ridden. It is also refused when Vuzo's health is zero or less, or when no current arena is
// named.
bool ScriptRuntime::CanSnapshot() const {
    if (CutsceneKind != 0) return false;
    if (Ending || SetPiece) return false;
    if (Strike.IsActive()) return false;
    if (Rides.Ridden() != nullptr) return false;
    return Vuzo.Health > 0 && !CurrentArena.empty();
}

// The document holds exactly the two keys that Load requires, "vuzo" and "level". It is dumped
// without indentation.
std::string ScriptRuntime::Capture() {
    Json document = Json::object();
    document["vuzo"] = Vuzo.Snapshot();
    document["level"] = Snapshot();
    return document.dump();
}

// Each arena state gives two references: "arena:<name>" for its controller and "hits:<name>" for
// its hit scripts, hence the reserve of two per arena. The pointers stay valid only while those
// states live.
Scripts::Snapshot::FixedObjects ScriptRuntime::FixedObjects() const {
    Scripts::Snapshot::FixedObjects fixed;
    fixed.reserve(ArenaStates.size() * 2);
    for (const auto& [name, state] : ArenaStates) {
        fixed["arena:" + name] = &state->Controller;
        fixed["hits:" + name] = &state->HitScripts;
    }
    return fixed;
}

// A box size is written only for objects in SpawnedBoxes that have a model. For bounds (-1,0,0) to
// (1,2,3) it is (2,2,3). Recreate spawns a box of that size instead of looking up a model.
Json ScriptRuntime::PackObject(const QelObject& obj, const Scripts::Snapshot& codec, bool spawnedBox) const {
    Json entry = Json::object();
    entry["type"] = obj.TypeName;
    entry["arena"] = obj.Arena;
    if (spawnedBox && obj.Model) {
        const Vector3 size = obj.Model->Bounds.Max - obj.Model->Bounds.Min;
        entry["box"] = codec.Encode(size);
    }
    entry["variables"] = codec.Pack(obj);
    return entry;
}

Json ScriptRuntime::Snapshot() {
    // Dead objects are neither saved nor referenceable. The "objects" array below keeps the order
    // of this list, and Restore hands its codec the recreated objects in that same entry order.
    std::vector<QelObject*> saved;
    saved.reserve(Objects.size());
    for (QelObject* obj : Objects)
        if (!obj->Dead) saved.push_back(obj);
    const Scripts::Snapshot codec(saved, FixedObjects(),
                                  [this](QelObject* owner, const std::string& name) {
                                      return FindAnimationNamed(owner, name);
                                  });
    const std::unordered_set<const QelObject*> boxes(SpawnedBoxes.begin(), SpawnedBoxes.end());

    Json level = Json::object();
    level["global_variables"] = codec.Encode(GlobalVariables);
    level["global_flags"] = GlobalFlags;
    level["alarm_ticks"] = AlarmTicks;
    level["sky_mode"] = SkyMode;
    level["option"] = GoreOption;
    level["town_ticks"] = TownTicks;
    // Always written, though the reader also accepts a text without it.
    level["town_total"] = TownTotal;
    level["current_arena"] = CurrentArena;
    level["second_arena"] = SecondArena;
    level["second_active"] = SecondActive;
    level["next_instance"] = NextInstance;
    level["camera_track_pitch"] = Scripts::Snapshot::Number(CameraTrackPitch);
    level["camera_track_ticks"] = CameraTrackTicks;
    level["shatter_point"] = codec.Encode(ShatterPoint);
    level["shatter_direction"] = codec.Encode(ShatterDirection);
    level["alien_target"] = codec.Encode(AlienTarget);
    level["strike_used"] = Strike.Used;
    level["stats"] = codec.Pack(Stats);

    Json arenas = Json::object();
    for (const auto& [name, state] : ArenaStates) {
        // The state's own fields plus two nested keys, which both Restore and Load read back under
        // the same names.
        Json entry = codec.Pack(*state);
        entry["controller"] = codec.Pack(state->Controller);
        entry["hit_scripts"] = codec.Pack(state->HitScripts);
        arenas[name] = std::move(entry);
    }
    level["arenas"] = std::move(arenas);

    Json objects = Json::array();
    for (const QelObject* obj : saved) objects.push_back(PackObject(*obj, codec, boxes.contains(obj)));
    level["objects"] = std::move(objects);

    level["fans"] = Fans.Snapshot();
    Json items = Json::object();
    items["bomb"] = codec.Encode(Items.Bomb);
    items["decoy"] = codec.Encode(Items.Decoy);
    level["items"] = std::move(items);
    level["groups"] = Groups.Snapshot();
    return level;
}

QelObject* ScriptRuntime::Recreate(const Json& entry) {
    // A codec with no objects and no finder is enough, since only strings and numbers are read
    // here.
    const Scripts::Snapshot plain({}, {}, nullptr);
    const ObjectEntry e = ReadEntry(entry, plain);
    // Box entries go through SpawnBox with the arena's controller, which creates that arena's
    // state if needed. The new object is then taken back out of Objects so that Restore can add
    // every object in entry order.
    if (e.Box) {
        QelObject& box = SpawnBox(GetArenaState(e.Arena).Controller, {}, *e.Box, e.Type, 0);
        Objects.erase(std::find(Objects.begin(), Objects.end(), &box));
        return &box;
    }
    auto model = FindModel(e.Arena, e.Type);
    // A type with no model leaves a null gap. Restore and Load keep that slot so indices still
    // line up with the entries.
    if (!model) return nullptr;
    auto object = std::make_unique<QelObject>();
    object->Arena = e.Arena;
    object->TypeName = e.Type;
    object->Model = std::move(model);
    QelObject& made = Adopt(std::move(object));
    // Adopt puts the object into Objects, and it is taken out again here for the same reason as a
    // box.
    Objects.erase(std::find(Objects.begin(), Objects.end(), &made));
    return &made;
}

void ScriptRuntime::RestoreFields(const Json& level, const Scripts::Snapshot& codec) {
    // Everything is decoded before the first assignment. An error therefore leaves all of these
    // fields as they were.
    LevelFields f = ReadFields(level, codec);
    GlobalVariables = f.GlobalVariables;
    GlobalFlags = f.GlobalFlags;
    AlarmTicks = f.AlarmTicks;
    SkyMode = f.SkyMode;
    GoreOption = f.GoreOption;
    TownTicks = f.TownTicks;
    if (f.TownTotal) TownTotal = *f.TownTotal;
    CurrentArena = std::move(f.CurrentArena);
    SecondArena = std::move(f.SecondArena);
    SecondActive = f.SecondActive;
    NextInstance = f.NextInstance;
    CameraTrackPitch = f.CameraTrackPitch;
    CameraTrackTicks = f.CameraTrackTicks;
    ShatterPoint = f.ShatterPoint;
    ShatterDirection = f.ShatterDirection;
    AlienTarget = f.AlienTarget;
    Strike.Used = f.StrikeUsed;
}

void ScriptRuntime::Restore(const Json& level) {
    auto finder = [this](QelObject* owner, const std::string& name) { return FindAnimationNamed(owner, name); };
    // at() throws if the key is missing. Load has already checked both keys before calling this.
    const Json& arenas = level.at("arenas");
    const Json& entries = level.at("objects");

    // 1. Every saved arena has its state, and with it its two fixed objects.
    for (const auto& [name, entry] : arenas.items()) GetArenaState(name);

    // 2.-3. The objects, with gaps where a type has no model; they replace the level's own.
    std::vector<QelObject*> made;
    made.reserve(entries.size());
    for (const Json& entry : entries) made.push_back(Recreate(entry));
    // The old list is copied and Objects cleared before Remove runs on each live old object. The
    // recreated objects were already taken out of Objects, so none of them is removed.
    const std::vector<QelObject*> old(Objects.begin(), Objects.end());
    Objects.clear();
    for (QelObject* obj : old)
        if (!obj->Dead) Remove(*obj);
    for (QelObject* obj : made)
        if (obj) Objects.push_back(obj);
    // Drops every SpawnedBoxes entry whose object is dead.
    std::erase_if(SpawnedBoxes, [](const QelObject* o) { return o->Dead; });

    // 4.-6.
    const Scripts::Snapshot codec(made, FixedObjects(), finder);
    RestoreFields(level, codec);
    codec.Unpack(Stats, level.at("stats"));

    // 7. The arenas' states and their two objects.
    for (const auto& [name, entry] : arenas.items()) {
        ArenaState& state = GetArenaState(name);
        codec.Unpack(state, entry);
        codec.Unpack(state.Controller, entry.at("controller"));
        codec.Unpack(state.HitScripts, entry.at("hit_scripts"));
    }

    // 8. The objects' fields, now that every object exists.
    for (std::size_t i = 0; i < made.size(); ++i)
        if (made[i]) codec.Unpack(*made[i], entries[i].at("variables"));

    // 9.-11.
    Fans.Restore(level.at("fans"));
    const auto [bomb, decoy] = ReadItems(level.at("items"), codec);
    Items.Bomb = bomb;
    Items.Decoy = decoy;
    Groups.Restore(level.at("groups"));

    // 12. Copies, since the handlers may look at the fields.
    const std::string current = CurrentArena;
    const std::string second = SecondArena;
    // The current arena is entered first, then the second one, only if it is named.
    EnterArena(current);
    if (!second.empty()) EnterArena(second);
}

// Everything up to the catch only reads and checks the document, and any failure there throws "Bad
// snapshot: " with the place. Restore runs only after the whole text has passed. Exceptions raised
// inside Restore are not rewrapped.
void ScriptRuntime::Load(const std::string& text) {
    Json document;
    try {
        document = Json::parse(text);
        At("document", [&] { Expect(document.is_object(), "an object"); });
        // Vuzo's part is only checked here. It is applied at the end, after the level.
        At("vuzo", [&] { Player::Vuzo::CheckRestore(Required(document, "vuzo")); });
        At("level", [&] {
            const Json& level = Required(document, "level");
            Expect(level.is_object(), "an object");
            auto finder = [this](QelObject* owner, const std::string& name) {
                return FindAnimationNamed(owner, name);
            };
            // Every object entry, unpacked into a scratch object where the restore would make
            // one; references land on the scratch objects.
            const Json& entries = At("objects", [&]() -> const Json& {
                const Json& list = Required(level, "objects");
                Expect(list.is_array(), "an array");
                return list;
            });
            const Scripts::Snapshot plain({}, {}, nullptr);
            std::vector<ObjectEntry> read;
            std::vector<std::unique_ptr<QelObject>> scratch;
            std::vector<QelObject*> made;
            read.reserve(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                read.push_back(At(Cat("objects[", i, "]"), [&] { return ReadEntry(entries[i], plain); }));
                const ObjectEntry& e = read.back();
                std::unique_ptr<QelObject> object;
                // A scratch object is made exactly where Recreate would return an object: for a
                // box entry, or for a type that has a model. Otherwise the slot stays null, like
                // Recreate's gap.
                if (e.Box || FindModel(e.Arena, e.Type)) {
                    object = std::make_unique<QelObject>();
                    object->Arena = e.Arena;
                    object->TypeName = e.Type;
                }
                made.push_back(object.get());
                // scratch owns the objects, while made holds the same pointers, aligned one-to-one
                // with the entries.
                scratch.push_back(std::move(object));
            }
            const Scripts::Snapshot codec(made, FixedObjects(), finder);
            (void)ReadFields(level, codec);
            At("stats", [&] {
                // Unpacking into a copy leaves the real Stats untouched.
                GameStats stats = Stats;
                codec.Unpack(stats, Required(level, "stats"));
            });
            At("arenas", [&] {
                const Json& arenas = Required(level, "arenas");
                Expect(arenas.is_object(), "an object");
                // Named, not bound: lambdas take these by reference.
                for (const auto& item : arenas.items()) {
                    const std::string& name = item.key();
                    const Json& entry = item.value();
                    At(Cat("\"", name, "\""), [&] {
                        // A throwaway state, so the unpack is tried without touching ArenaStates.
                        ArenaState state(name, 0);
                        At("entry", [&] { codec.Unpack(state, entry); });
                        At("controller", [&] { codec.Unpack(state.Controller, Required(entry, "controller")); });
                        At("hit_scripts", [&] { codec.Unpack(state.HitScripts, Required(entry, "hit_scripts")); });
                    });
                }
            });
            for (std::size_t i = 0; i < made.size(); ++i)
                if (made[i])
                    At(Cat("objects[", i, "].variables"), [&] { codec.Unpack(*made[i], *read[i].Variables); });
            At("fans", [&] { CheckFans(Required(level, "fans"), codec); });
            At("items", [&] { (void)ReadItems(Required(level, "items"), codec); });
            At("groups", [&] {
                const Json& groups = Required(level, "groups");
                Expect(groups.is_object(), "an object");
                // An "items" object with neither key passes. Groups gets only its own Check, which
                // needs an object.
                Groups.Check(groups);
            });
        });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw FormatError(Cat("Bad snapshot: ", error.what()));
    }

    // Both keys were found by Required above, so operator[] only reads them here. The level is
    // restored before Vuzo.
    Restore(document["level"]);
    Vuzo.Restore(document["vuzo"]);
    // Set to the restored position, so the next update does not see a jump from where Vuzo stood
    // before loading.
    VuzoPreviousPosition = Vuzo.Position;
}

} // namespace Qel::Game::Scripts
