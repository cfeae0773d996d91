// Making and removing the level's script objects: spawns by type, the placed objects of an
// arena, plain boxes, projectiles, connectors, and the explosions that end objects.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "formats/Cmi.h"
#include "formats/Dti.h"
#include "formats/Model.h"
#include "formats/Texture.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

namespace {

// Flags of a pickup spawned as one, and those that the descriptor's pickups gain.
constexpr std::int32_t PickupFlags = 0x2008A6;
constexpr std::int32_t PlacedPickupFlags = 0x2008A0;
// A projectile's flight, and the flags it gains.
constexpr std::int32_t ProjectileCommand = 61;
constexpr std::int32_t ProjectileFlags = 0x80820;
// Alarm mode, and the ticks of pause after an alarmed object is killed.
constexpr std::int32_t AlarmCommand = 15;
constexpr std::int32_t AlarmPauseTicks = 10;
// A connector door: FlagDoor, 0x8000 and 0x1000000.
constexpr std::int32_t ConnectorFlags = 0x1108000;
// The explosion sprite's flags (FlagNotTarget | FlagNotSolid2) and its frames without a texture.
constexpr std::int32_t ExplosionFlags = 0x820;
constexpr std::int32_t ExplosionFrames = 26;
// Cap on Vuzo.WhiteFlash. An explosion adds no flash once this level is reached, and never pushes
// the flash past it.
constexpr float FlashLimit = 150.0f;

// The triangles of a box over its corners (corner i has bit 0 for +x, 1 for +y, 2 for +z).
constexpr std::int32_t BoxTriangles[12][3] = {{0, 1, 2}, {1, 2, 3}, {0, 4, 6}, {0, 2, 6}, {0, 1, 5}, {0, 5, 4},
                                              {1, 5, 7}, {1, 3, 7}, {3, 2, 6}, {3, 7, 6}, {5, 4, 6}, {5, 7, 6}};
constexpr std::int32_t BoxMaterial = -256;

// The next automatic instance number; the counter stops at the largest int (a snapshot may
// restore any value).
std::int32_t TakeInstance(std::int32_t& next) {
    const std::int32_t id = next;
    if (next < std::numeric_limits<std::int32_t>::max()) ++next;
    return id;
}

// Returns 0 for a key that is absent from the table; callers test for 0 to mean there is no entry.
std::int32_t LabelOf(const Formats::Cmi::Table& table, const std::string& key) {
    const std::int32_t* label = table.find(key);
    return label != nullptr ? *label : 0;
}

} // namespace

// Answers true once Objects holds ObjectsAtMost entries. Only the first refusal is written to
// stderr; fullReported_ keeps every later refusal silent.
bool ScriptRuntime::Full(const std::string& type, const std::string& arena) {
    if (Objects.size() < ObjectsAtMost) return false;
    if (!fullReported_) {
        fullReported_ = true;
        std::cerr << "The level holds " << ObjectsAtMost << " objects: no " << type << " of " << arena
                  << " is made, nor any other while it is full\n";
    }
    return true;
}

// Makes an object of the given type in the source's arena. It is refused when the level is full or
// FindModel finds no model. A negative instance takes the next number from the counter. The object
// is adopted before any script runs. If SecondEntries has an entry keyed arena$type, that set-up
// script runs at once through Vm.Run. Set-up scripts may nest, but only up to SetUpDepth levels.
// Example: arena A1 and type DOOR give the key A1$DOOR.
QelObject* ScriptRuntime::Spawn(const QelObject& source, const std::string& type, Vector3 position, float yaw,
                                std::int32_t instance, std::int32_t restart, Spawning spawning) {
    // A copy, so the arena name used below does not follow any later change to source.
    const std::string arena = source.Arena;
    if (Full(type, arena)) return nullptr;
    std::shared_ptr<const Formats::Model> model = FindModel(arena, type);
    if (!model) return nullptr;
    auto object = std::make_unique<QelObject>();
    object->Arena = arena;
    object->TypeName = type;
    object->Model = std::move(model);
    object->InstanceId = instance >= 0 ? instance : TakeInstance(NextInstance);
    // The spawn, current and previous positions all start equal, so the object begins with no
    // motion between ticks.
    object->Position = object->SpawnPosition = object->PreviousPosition = position;
    object->Yaw = ScriptMath::Wrap360(yaw);
    if (spawning == Spawning::Pickup) object->Flags = PickupFlags;
    QelObject& obj = Adopt(std::move(object));
    // The type is upper-cased before the EnemyTypes check, so the enemy count does not depend on
    // how the type's letters are cased.
    if (GameStats::EnemyTypes.contains(Engine::ToUpperAscii(type))) ++Stats.Enemies;
    if (const std::int32_t setUp = LabelOf(Program.SecondEntries, arena + "$" + type); setUp != 0) {
        // Past the depth limit the object is still made and returned; only its set-up script is
        // skipped, and that is reported once through setUpDepthReported_.
        if (setUpDepth_ >= SetUpDepth) {
            if (!setUpDepthReported_) {
                setUpDepthReported_ = true;
                std::cerr << "Spawns nested deeper than " << SetUpDepth << " (" << type << " of " << arena
                          << "): the set-up script does not run\n";
            }
        } else {
            // The set-up script starts from its own label here.
            obj.Restart = setUp;
            const DepthScope depth(setUpDepth_);
            Vm.Run(obj);
        }
    }
    // Written after the set-up run, replacing whatever Restart that script left, so the object
    // resumes at the caller's label.
    obj.Restart = restart;
    return &obj;
}

// Spawns an arena's placed records from that arena's controller. Type 2 records keep their record
// id as the instance and start at the entry arena$Name_Id; for arena A, name NAME and id 3 the key
// is A$NAME_3. Type 4 records become pickups: they get a fresh instance, start at arena$Name, gain
// PlacedPickupFlags and have health 1. Records of other types are ignored, and a refused spawn is
// simply skipped.
void ScriptRuntime::SpawnDtiAliens(const std::string& arena) {
    QelObject& controller = GetArenaState(arena).Controller;
    for (const Formats::Dti::Record& record : ArenaRecords(arena)) {
        if (record.Type == 2) {
            const std::int32_t label =
                LabelOf(Program.FirstEntries, arena + "$" + record.Name + "_" + std::to_string(record.Id));
            Spawn(controller, record.Name, record.Position, record.Angle, record.Id, label, Spawning::Plain);
        } else if (record.Type == 4) {
            const std::int32_t label = LabelOf(Program.FirstEntries, arena + "$" + record.Name);
            if (QelObject* pickup =
                    Spawn(controller, record.Name, record.Position, record.Angle, -1, label, Spawning::Plain)) {
                pickup->Flags |= PlacedPickupFlags;
                pickup->Health = 1;
            }
        }
    }
}

// Builds a one-part box model centred on the origin with the given full size. Its corners are
// numbered as in BoxTriangles, and it has twelve triangles, each with BoxMaterial. There are 36
// zero UVs, one per index, and the bounds are minus to plus half the size. Example: size (10,4,2)
// puts the corners at ±5, ±2 and ±1.
std::shared_ptr<const Formats::Model> ScriptRuntime::BoxModel(Vector3 size, const std::string& name) {
    const Vector3 half = size * 0.5f;
    Formats::Model::Part part;
    Formats::VertexArray corners;
    corners.reserve(8);
    for (int i = 0; i < 8; ++i)
        corners.push_back({(i & 1) != 0 ? half.X : -half.X, (i & 2) != 0 ? half.Y : -half.Y,
                           (i & 4) != 0 ? half.Z : -half.Z});
    part.Vertices = Formats::ShareVertices(std::move(corners));
    for (const auto& triangle : BoxTriangles) part.Indices.insert(part.Indices.end(), triangle, triangle + 3);
    part.Materials.assign(12, BoxMaterial);
    part.Uvs.assign(36, Engine::Vector2{0, 0});
    part.Bounds = {Vector3{} - half, half};
    Formats::Model model;
    model.Name = name;
    model.Bounds = part.Bounds;
    model.Parts.push_back(std::move(part));
    return std::make_shared<const Formats::Model>(std::move(model));
}

QelObject& ScriptRuntime::SpawnBox(const QelObject& source, Vector3 position, Vector3 size, const std::string& name,
                                   std::int32_t restart) {
    // Box models are cached in BoxModels by name and size, so boxes that share both share one
    // model. Unlike Spawn, this never checks Full and runs no set-up script. It always returns an
    // object.
    BoxKey key{name, size};
    auto found = BoxModels.find(key);
    if (found == BoxModels.end()) found = BoxModels.emplace(std::move(key), BoxModel(size, name)).first;
    auto object = std::make_unique<QelObject>();
    object->Arena = source.Arena;
    object->TypeName = name;
    object->Model = found->second;
    object->InstanceId = TakeInstance(NextInstance);
    object->Position = object->SpawnPosition = object->PreviousPosition = position;
    object->Restart = restart;
    QelObject& box = Adopt(std::move(object));
    // Dead boxes are pruned from SpawnedBoxes on each call, before the new box is added.
    std::erase_if(SpawnedBoxes, [](const QelObject* o) { return o->Dead; });
    SpawnedBoxes.push_back(&box);
    return box;
}

// The origin group picks where the shot starts: either a reference point of the source, or the
// centre of one of the source's parts found by name. When the part operand holds no string,
// FindPart gets an empty name. The shot flies with the source's yaw and pitch under
// ProjectileCommand.
QelObject* ScriptRuntime::Fire(const QelObject& source, const Formats::OperandGroup& origin, const std::string& type,
                               std::int32_t restart) {
    Vector3 start;
    if (ScriptMath::I(origin, 0) == 0) {
        start = source.ReferencePoint(ScriptMath::I(origin, 1));
    } else {
        const std::string* part = ScriptMath::At(origin, 1).If<std::string>();
        start = source.PartCenter(source.FindPart(part != nullptr ? *part : std::string()));
    }
    // Spawned with restart 0; the caller's restart is written last, after the flight settings.
    QelObject* shot = Spawn(source, type, start, source.Yaw, -1, 0, Spawning::Plain);
    if (shot == nullptr) return nullptr;
    shot->MoveCommand = ProjectileCommand;
    shot->Flags |= ProjectileFlags;
    shot->Pitch = source.Pitch;
    shot->Restart = restart;
    return shot;
}

// Marks obj dead and removes its Attached object with it. It then stops the loop sound, the
// tracked voice and every voice listed for obj, and finally erases obj's pointer from Objects.
void ScriptRuntime::Remove(QelObject& obj) {
    Rides.Lost(obj);
    // Marked first, so that two objects attached to each other stop the recursion.
    obj.Dead = true;
    if (obj.Attached != nullptr && !obj.Attached->Dead) Remove(*obj.Attached);
    Mixer.StopVoice(obj.LoopSound);
    Mixer.StopVoice(obj.TrackedVoice);
    if (auto voices = ObjectVoices.find(&obj); voices != ObjectVoices.end()) {
        // The list is moved out before the map entry is erased, so its buffer outlives the erase.
        // clear keeps the buffer's capacity, so the pool can hand it out again without allocating.
        std::vector<std::int32_t> list = std::move(voices->second);
        ObjectVoices.erase(voices);
        for (std::int32_t id : list) Mixer.StopVoice(id);
        list.clear();
        VoiceListPool.push_back(std::move(list));
    }
    // Zeroed after stopping, so these fields no longer name the stopped voices.
    obj.LoopSound = 0;
    obj.TrackedVoice = 0;
    if (auto at = std::find(Objects.begin(), Objects.end(), &obj); at != Objects.end()) Objects.erase(at);
}

// Sets health to 0. An object in alarm mode starts the alarm pause whether or not it explodes. An
// object with a death script is not removed; it switches to that script instead.
void ScriptRuntime::Kill(QelObject& obj, float yaw) {
    obj.Health = 0;
    if (obj.MoveCommand == AlarmCommand) AlarmPause = AlarmPauseTicks;
    if (obj.DeathScript != 0) {
        // The death script runs once, from the object's next tick on.
        obj.MoveCommand = 0;
        obj.Flags |= QelObject::FlagNotTarget;
        obj.Restart = obj.WaitResume = obj.DeathScript;
        obj.WaitTime = 0;
        // Cleared, so a second Kill of the same object explodes it.
        obj.DeathScript = 0;
        return;
    }
    Explode(obj, yaw);
}

// Order matters here. The world box and centre are taken while the object still has its place.
// Sound and flash come from that centre. Debris is made from the object before Remove. Then the
// explosion sprite is scaled to 1.5 times the object's height. Example: an object box 20 high and
// a sprite model 10 high give a scale of 3.
void ScriptRuntime::Explode(QelObject& obj, float yaw) {
    const Formats::Box box = GetWorldBounds(obj);
    const Vector3 centre = obj.Model ? (box.Min + box.Max) * 0.5f : obj.Position;
    // Labels[0] names the explosion sound; an empty label falls back to EXPLODE.
    const std::string& label = obj.Labels[0];
    Mixer.Launch(label.empty() ? std::string("EXPLODE") : label, Audio::SoundMixer::Start::New,
                 Audio::SoundMixer::Place::Fixed, centre, nullptr, nullptr, Audio::SoundMixer::Repeat::Once, 0);

    // The flash adds 1000 divided by the distance, rounded half to even: at distance 40 it adds
    // 25, at distance 8 it adds 125. The sum is clamped at FlashLimit. Distance 0 adds nothing,
    // which avoids dividing by zero.
    const float d = Vector3::Distance(VuzoPosition, centre);
    if (d > 0 && Vuzo.WhiteFlash < FlashLimit) {
        const auto flash = static_cast<float>(Engine::SaturatingInt(Engine::RoundHalfEven(1000.0f / d)));
        Vuzo.WhiteFlash = std::min(FlashLimit, Vuzo.WhiteFlash + flash);
    }

    BreakUp(obj);
    Remove(obj);

    QelObject* explosion = SpawnExplosion(obj.Arena, centre, 1.0f, yaw, 5.0f);
    if (explosion != nullptr && explosion->Model) {
        const Formats::Box& bounds = explosion->Model->Bounds;
        // The sprite's height is floored at 0.1, so a flat sprite model cannot divide by zero.
        explosion->Scale = 1.5f * (box.Max.Z - box.Min.Z) / std::max(0.1f, bounds.Max.Z - bounds.Min.Z);
    }
}

// Looks for a debris model named after the object's model with D appended, so model CRATE looks
// for CRATED. Without one, sparks from SparkPairs[3] fly instead and no drops are made. With one,
// Debris.BreakUp breaks the object up, and 32 drops follow when GoreOption is non-zero.
void ScriptRuntime::BreakUp(QelObject& obj) {
    std::shared_ptr<const Formats::Model> debris;
    if (obj.Model) debris = FindModel(obj.Arena, obj.Model->Name + "D");
    if (!debris) {
        const auto [base, range] = SparkPairs[3];
        Debris.Spark(obj.Arena, obj.Position, 16, 1.0f, base, range, 1.0f, Debris::Launch::Fly);
        return;
    }
    Debris.BreakUp(obj, debris);
    if (GoreOption == 0) return;
    // The drops inherit the object's motion over its last tick.
    const Vector3 motion = obj.Position - obj.PreviousPosition;
    for (int i = 0; i < 32; ++i) {
        const auto r1 = static_cast<float>(Random.Next(32768) - 16384);
        const auto r2 = static_cast<float>(Random.Next(32768) - 16384);
        // The Z draw has 2048 subtracted where X and Y have 16384, so the vertical offsets lean
        // upward. All three offsets are then divided by 16384.
        const auto r3 = static_cast<float>(Random.Next(32768) - 2048);
        const auto r4 = static_cast<float>(Random.Next(32768));
        const Vector3 velocity = motion + Vector3{r1 / 16384.0f, r2 / 16384.0f, r3 / 16384.0f};
        // Drop size is 5 plus the fourth draw times 0.00005.
        Effects.SpawnDrop(obj.Arena, obj.Position, velocity, 5.0f + r4 * 0.00005f);
    }
}

// Spawns the explosion sprite from the arena's controller, using the type of the first name in
// Program.ModelOffsets. A sprite without a model yields null. EffectFrames is ExplosionFrames,
// unless the model's first material names a texture, in which case that texture's frame count
// wins.
QelObject* ScriptRuntime::SpawnExplosion(const std::string& arena, Vector3 position, float scale, float yaw,
                                         float aimHeight) {
    const std::string type = Program.ModelOffsets.empty() ? std::string() : Program.ModelOffsets.begin()->first;
    QelObject* explosion = Spawn(GetArenaState(arena).Controller, type, position, yaw, -1, 0, Spawning::Plain);
    if (explosion == nullptr || !explosion->Model) return nullptr;
    explosion->Flags |= ExplosionFlags;
    explosion->EffectFrames = ExplosionFrames;
    if (!explosion->Model->Materials.empty())
        if (const Formats::Texture* texture = FindTexture(arena, explosion->Model->Materials.front()))
            explosion->EffectFrames = texture->Frames;
    explosion->Scale = scale;

    const Vector3 d = CameraPosition - position;
    const float dh = std::sqrt(d.X * d.X + d.Y * d.Y);
    // A yaw of 0 turns the sprite to face the camera horizontally. Example: a camera 10 east and
    // 10 north of the explosion gives yaw 45.
    if (yaw == 0) explosion->Yaw = ScriptMath::Wrap360(Engine::Degrees(std::atan2(d.Y, d.X)));
    // The pitch aims at the camera only when the camera is more than 5 away horizontally, or the
    // vertical gap plus aimHeight exceeds 8; otherwise Spawn's pitch is kept.
    if (dh > 5 || std::fabs(d.Z + aimHeight) > 8) explosion->Pitch = Engine::Degrees(std::atan2(d.Z + aimHeight, dh));
    explosion->TextureFrame = 0;
    return explosion;
}

// An object with no death script simply leaves. One with a death script is killed instead, so its
// script runs from the next tick. It is then parked 150 below its arena's recorded bottom, or at
// -1150 when the arena has none, with vertical speed and gravity off so it stays there.
void ScriptRuntime::FallOut(QelObject& obj) {
    if (obj.DeathScript == 0) {
        Remove(obj);
        return;
    }
    Kill(obj, 0);
    const auto bottom = ArenaBottoms.find(obj.Arena);
    obj.Velocity.Z = 0;
    obj.Position.Z = (bottom != ArenaBottoms.end() ? bottom->second : -1000.0f) - 150.0f;
    obj.Flags &= ~QelObject::FlagGravity;
}

// Makes at most one connector door per arena pair, with other naming the far arena; NONE makes
// nothing. A living object of the same type that joins these two arenas in either direction counts
// as the pair. If that door lies in neither CurrentArena nor SecondArena, it is moved to this
// side. In every such case, no second door is made.
void ScriptRuntime::SpawnConnector(const QelObject& source, const std::string& type, Vector3 position, float yaw,
                                   std::int32_t instance, const std::string& other, std::int32_t restart) {
    if (other == "NONE") return;
    const std::string here = source.Arena;
    for (QelObject* o : Objects) {
        if (o->Dead || o->TypeName != type) continue;
        const bool pair = (o->Arena == here && o->Connects == other) || (o->Arena == other && o->Connects == here);
        if (!pair) continue;
        if (o->Arena != CurrentArena && o->Arena != SecondArena) {
            o->Arena = here;
            o->Connects = other;
        }
        return;
    }
    QelObject* door = Spawn(source, type, position, yaw, instance, restart, Spawning::Plain);
    if (door == nullptr) return;
    door->Flags |= ConnectorFlags;
    door->Connects = other;
    // The connector flags and the link are set before SetupDoor, so that call sees a finished
    // door.
    Behaviors.SetupDoor(*door);
}

} // namespace Qel::Game::Scripts
