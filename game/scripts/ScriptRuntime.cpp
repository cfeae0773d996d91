/*
 * Runs the level's scripts at a fixed tick. Update turns frame time into whole ticks. Each RunTick
 * reads the player character, settles the current arena and a possible second one, then runs
 * triggers, rides, effects and the script VM over those arenas' objects and controllers. The
 * loaded, live and board arena lists are rebuilt every tick from CurrentArena and SecondArena;
 * they decide which objects keep sounds, stay visible and run. storage_ owns the objects given to
 * Adopt, and loops walk ListCopy snapshots of Objects. The constructor wires the player character,
 * the effects and the debris to the runtime through callbacks.
 */
#include "game/scripts/ScriptRuntime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "formats/Bni.h"
#include "formats/Cmi.h"
#include "game/scripts/ScriptMath.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/TriangleGroups.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

namespace {

// Linear search; the arena lists searched here hold at most two names.
bool Holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Makes the list [first] or [first, second], reusing the strings' storage.
void SetPair(std::vector<std::string>& list, const std::string& first, const std::string* second) {
    list.resize(second != nullptr ? 2 : 1);
    list[0] = first;
    if (second != nullptr) list[1] = *second;
}

std::size_t SlotOf(const QelObject* object, std::size_t mask) {
    // Mixes the pointer's bits so that nearby allocations spread over the table. The mask keeps
    // the slot in range and needs the table size to be a power of two.
    auto bits = reinterpret_cast<std::uintptr_t>(object);
    bits ^= bits >> 17;
    bits *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(bits >> 7) & mask;
}

} // namespace

// ObjectSet

bool ScriptRuntime::ObjectSet::Insert(const QelObject* object) {
    // Open addressing with linear probing. Growing keeps the table at most half full, so every
    // probe loop meets an empty slot and ends. The first Insert on an empty set grows it to 64
    // slots. A duplicate returns false and is not stored twice.
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotOf(object, mask);; i = (i + 1) & mask) {
        if (slots_[i] == object) return false;
        if (slots_[i] == nullptr) {
            slots_[i] = object;
            ++size_;
            return true;
        }
    }
}

bool ScriptRuntime::ObjectSet::Contains(const QelObject* object) const {
    // A set never inserted into has no slots, and the mask would otherwise wrap to all ones.
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotOf(object, mask);; i = (i + 1) & mask) {
        if (slots_[i] == object) return true;
        if (slots_[i] == nullptr) return false;
    }
}

void ScriptRuntime::ObjectSet::Clear() {
    // Keeps the table's size, so a set cleared every tick does not reallocate.
    if (size_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), nullptr);
    size_ = 0;
}

void ScriptRuntime::ObjectSet::Grow() {
    std::vector<const QelObject*> old;
    old.swap(slots_);
    // Sizes stay powers of two (64, 128, 256 ...). Old entries are reinserted because their slots
    // depend on the new mask, and size_ restarts at 0 because Insert counts them again.
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), nullptr);
    size_ = 0;
    for (const QelObject* o : old)
        if (o != nullptr) Insert(o);
}

// ArenaState

ScriptRuntime::ArenaState::ArenaState(std::string name, std::int32_t entry) : Name(std::move(name)) {
    // The controller and the hit scripts are both tagged with the arena's name; the controller
    // restarts at entry.
    Controller.Arena = Name;
    Controller.Restart = entry;
    HitScripts.Arena = Name;
}

// Construction

ScriptRuntime::ScriptRuntime(Game::Level::LevelData& level, Formats::Cmi& program, Formats::Bni& sprites,
                             Collision::ArenaSpace& space, Game::Level::TriangleGroups& groups,
                             Audio::SoundMixer& mixer, Player::Vuzo& vuzo, std::optional<std::int32_t> seed)
    : Level(level), Program(program), Sprites(sprites), Space(space), Groups(groups), Mixer(mixer), Vuzo(vuzo),
      Random(seed ? Engine::Random(*seed) : Engine::Random()), Rides(*this), Items(*this, sprites), Rounds(*this),
      Strike(*this), Effects(Random),
      Textures([this](const std::string& arena, const std::string& name) { return TextureFrames(arena, name); }),
      Fans(level.Dti.Arenas, Random, [this](const std::string& arena, Vector3 point) { FanSpark(arena, point); },
           [this](const std::string& arena) { return IsLiveArena(arena); }),
      Debris(Random), Decoder(Formats::ScriptDecoder::For(program)), Vm(*this, Decoder), Motion(*this),
      Behaviors(*this) {
    // The player character's hooks and the items' handlers of his events.
    vuzo.FireSniper = [this](std::int32_t ammunition) { return FireSniper(ammunition); };
    // The player character reaches the items, fans and collision only through these callbacks.
    // Each captures this, so the runtime must outlive his use of them.
    vuzo.ItemUsed.Connect([this] { Items.UseItem(); });
    vuzo.BombTriggered.Connect([this] { Items.TriggerBomb(); });
    vuzo.CanUse = [this](Player::Inventory::Item item) { return Items.CanUse(item); };
    vuzo.SolidsWithin = [this](const Formats::Box& box) { return SolidsWithin(box); };
    vuzo.FanLift = [this](float verticalSpeed, float dt) -> std::optional<float> {
        // A NaN from Fans.Query means no fan acted. The second arena is tried only then, and NaN
        // from both gives no lift.
        float lift = Fans.Query(CurrentArena, Vuzo.Position, verticalSpeed, 1, dt);
        if (std::isnan(lift) && !SecondArena.empty())
            lift = Fans.Query(SecondArena, Vuzo.Position, verticalSpeed, 1, dt);
        if (std::isnan(lift)) return std::nullopt;
        return lift;
    };
    vuzo.KeeperAt = [](const QelObject& keeper) { return KeeperAt(keeper); };
    Effects.FrameCount = [this](const std::string& arena, const std::string& name) {
        return TextureFrames(arena, name);
    };
    Effects.RayIn = [this](const std::string& arena, Vector3 from, Vector3 to) { return RayIn(arena, from, to); };
    Debris.RayIn = [this](const std::string& arena, Vector3 from, Vector3 to) { return RayIn(arena, from, to); };
    Debris.GroupFacets = [this](const std::string& arena, std::int32_t group) { return GroupFacets(arena, group); };
    Debris.Trail = [this](const std::string& arena, Vector3 position) { Effects.SpawnTrail(arena, position); };
    Debris.FanLift = [this](const std::string& arena, Vector3 position, float verticalSpeed, float dt) {
        // Debris asks with Fans::LiftsDebris where the player character's query passes 1.
        return Fans.Query(arena, position, verticalSpeed, Scripts::Fans::LiftsDebris, dt);
    };

    // Decoding ahead is only a head start: a damaged instruction is met again by Run, which
    // stops the script that reaches it.
    try {
        Decoder.Preload(program.EntryPoints);
    } catch (const std::out_of_range&) {
    }

    for (const std::shared_ptr<Formats::Arena>& arena : level.Arenas) {
        if (!arena) continue;
        // One ray BSP per arena, keyed by name; null arena entries are skipped.
        RayBsps[arena->Name] = std::make_unique<Collision::Bsp>(*arena);
        // The arena's lowest vertex height, or -1000 when it has no vertices.
        float bottom = -1000.0f;
        if (!arena->Vertices.empty()) {
            bottom = arena->Vertices.front().Z;
            for (const Vector3& v : arena->Vertices) bottom = std::min(bottom, v.Z);
        }
        ArenaBottoms[arena->Name] = bottom;
    }

    FindConnections();

    // The town timer runs except in the level at place 5 and in beta programs. Difficulties above
    // 2 use entry 2.
    if (PlaceInOrder(level.Level) != 5 && !IsBetaProgram()) {
        const auto difficulty = static_cast<std::size_t>(vuzo.Inventory.Difficulty);
        TownTotal = TownTicks = TownTicksByDifficulty[std::min<std::size_t>(difficulty, 2)];
    }

    // The arena lists hold at most two names (the board list one), so reserving here avoids
    // allocating during ticks.
    LoadedArenas.reserve(2);
    PreviousLoaded.reserve(2);
    LiveArenas.reserve(2);
    liveScratch_.reserve(2);
    boardArenas_.reserve(1);
}

ScriptRuntime::~ScriptRuntime() = default;

bool ScriptRuntime::IsBetaProgram() const {
    return Program.Beta;
}

// The tick

void ScriptRuntime::Update(float dt) {
    TickTime += dt;
    // Fixed-step accumulator: a long frame runs several ticks, a short one none, and the remainder
    // carries over. Each object remembers its state before every tick.
    while (TickTime >= TickSeconds) {
        TickTime -= TickSeconds;
        for (QelObject* obj : Objects) obj->Remember();
        RunTick();
        ++TickCount;
    }
    // Once per frame, after all ticks, so the ride matches the final positions.
    Rides.Follow();
}

void ScriptRuntime::RunTick() {
    // Held for the whole tick, including the early return for cutscenes.
    const ScriptVm::TickBudget budget(Vm);
    VuzoPosition = TargetPosition = Vuzo.Position;
    VuzoYaw = TargetYaw = ScriptMath::Wrap360(Vuzo.Yaw);

    // A cutscene tick replaces everything below: counters, arenas, rides and scripts all pause.
    if (CutsceneKind != 0) {
        CutsceneTick();
        return;
    }

    // The countdowns stop at 0 and the shake is recomputed each tick.
    AlarmTicks = std::max(0, AlarmTicks - 1);
    AlarmPause = std::max(0, AlarmPause - 1);
    CameraTrackTicks = std::max(0, CameraTrackTicks - 1);
    ShakeLevel = 0;

    UpdateBar();

    if (TownTicks > 0) {
        --TownTicks;
        // Flattens the town once, on the tick the count goes from 1 to 0.
        if (TownTicks == 0) FlattenTown();
    }

    // On the first tick, unless teleported, the previous position is the current one. Arena
    // crossing and velocity therefore start with no movement.
    if (TickCount == 0 && !Teleported) VuzoPreviousPosition = VuzoPosition;

    std::string arena;
    // Beta programs pick the arena their own way. Otherwise the step since the previous tick
    // decides which boundary was crossed. With no arena yet, it is the first space containing him.
    if (IsBetaProgram()) {
        arena = BetaArena();
    } else if (!CurrentArena.empty()) {
        arena = CrossedArena(CurrentArena, VuzoPreviousPosition, VuzoPosition);
    } else if (const Collision::Bsp* bsp = Space.First(VuzoPosition)) {
        arena = bsp->Arena().Name;
    }
    if (!arena.empty() && arena != CurrentArena) {
        // The arena he left becomes the second arena and stays live through SecondActive. Entering
        // the first arena has nothing to keep.
        if (!CurrentArena.empty()) {
            SecondArena = CurrentArena;
            Vuzo.EnterArena();
        }
        SecondActive = true;
        CurrentArena = arena;
        ShowArena(arena);
    }

    CheckTriggers();
    UpdateArenas();
    VuzoTouchesGroups();
    Rides.Update();
    // Pickups are skipped on tick 0.
    if (TickCount > 0) CollectPickups();

    // Movement since the previous tick, scaled by 30.
    VuzoVelocity = (VuzoPosition - VuzoPreviousPosition) * 30.0f;
    VuzoPreviousPosition = VuzoPosition;

    if (Vuzo.Firing) FireChainGun();

    Items.UpdateTwisters();
    Effects.Update(1);
    Fans.Update();
    Debris.Update(1);
    Rounds.Update(1);
    Strike.Update(1);
    if (SetPiece) SetPiece->Update(1);

    UpdateSniperTarget();

    {
        // Objects run from a snapshot, so scripts that add or remove objects do not disturb these
        // loops. RanThisTick keeps an object that moved from the current into the second arena
        // from running twice. Controllers run after all objects.
        const Engine::ListCopy<QelObject*> copy(Objects);
        RanThisTick.Clear();
        RunObjects(copy, CurrentArena);
        if (SecondActive && !SecondArena.empty() && SecondArena != CurrentArena) RunObjects(copy, SecondArena);
        RunControllers();
    }
}

void ScriptRuntime::UpdateArenas() {
    // The loaded list holds the second arena whenever one is set; the live list holds it only
    // while SecondActive.
    const bool second = !SecondArena.empty();
    SetPair(LoadedArenas, CurrentArena, second ? &SecondArena : nullptr);
    SetPair(liveScratch_, CurrentArena, second && SecondActive ? &SecondArena : nullptr);

    // Objects lose or regain sounds, or are removed, only when the loaded set changes.
    if (!Same(LoadedArenas, PreviousLoaded)) {
        const Engine::ListCopy<QelObject*> copy(Objects);
        for (QelObject* obj : copy) {
            const bool wasLoaded = Holds(PreviousLoaded, obj->Arena);
            const bool isLoaded = Holds(LoadedArenas, obj->Arena);
            if (wasLoaded && !isLoaded) {
                // Objects with either flag bit are removed when their arena unloads, first
                // clearing the bomb or decoy pointer that names them. Others only stop their
                // looping sound, and restart it when their arena loads again.
                if ((obj->Flags & (0x1000 | 0x4000)) != 0) {
                    if (Items.Bomb == obj) Items.Bomb = nullptr;
                    if (Items.Decoy == obj) Items.Decoy = nullptr;
                    Remove(*obj);
                } else {
                    Mixer.StopVoice(obj->LoopSound);
                    obj->LoopSound = 0;
                }
            } else if (isLoaded && !wasLoaded) {
                if (!obj->LoopSoundName.empty())
                    obj->LoopSound = PlayOn(obj->LoopSoundName, *obj, Audio::SoundMixer::Start::New, {});
            }
        }
        // Copied element by element so the strings' storage is reused.
        PreviousLoaded.resize(LoadedArenas.size());
        for (std::size_t i = 0; i < LoadedArenas.size(); ++i) PreviousLoaded[i] = LoadedArenas[i];
    }

    LiveArenas.resize(liveScratch_.size());
    for (std::size_t i = 0; i < liveScratch_.size(); ++i) LiveArenas[i] = liveScratch_[i];
    boardArenas_.resize(1);
    // LiveArenas always holds at least the current arena, and a board collides with that arena
    // alone.
    boardArenas_[0] = LiveArenas[0];

    const QelObject* ridden = Rides.Ridden();
    const bool bomberLow = Rides.Bomber != nullptr && Rides.Bomber->ViewHeight == 0.0f;
    for (QelObject* obj : Objects) {
        obj->Visible = Holds(LiveArenas, obj->Arena);
        // A bomber flown at view height 0 hides its own object.
        if (bomberLow && obj == ridden) obj->Visible = false;
    }
}

void ScriptRuntime::RunObjects(const Engine::ListCopy<QelObject*>& objects, const std::string& arena) {
    for (QelObject* obj : objects) {
        if (obj->Dead || obj->Arena != arena) continue;
        if (!RanThisTick.Insert(obj)) continue;
        // Doors take their behaviour step before their script runs.
        if ((obj->Flags & QelObject::FlagDoor) != 0) Behaviors.UpdateDoor(*obj);
        // The pose before script and motion, used to carry the player character standing on the
        // object.
        const Vector3 p0 = obj->Position;
        const float y0 = obj->Yaw;
        Vm.Run(*obj);
        if (!obj->Dead) Motion.Update(*obj);
        if (obj == Vuzo.StandingOn && !obj->Dead) {
            if (Vuzo.OnGround) {
                // On the ground he is turned about the object by its change of yaw and moved with
                // it. An object turning 90 degrees with him at offset (1, 0) leaves him at offset
                // (0, 1). Airborne over a standable object he only shifts in x and y.
                const float d = obj->Yaw - y0;
                const Vector3 r = ScriptMath::RotatedZ(Vuzo.Position - p0, d);
                Vuzo.Position = obj->Position + r;
                Vuzo.Yaw += d;
            } else if ((obj->Flags & QelObject::FlagStandable) != 0) {
                Vuzo.Position.X += obj->Position.X - p0.X;
                Vuzo.Position.Y += obj->Position.Y - p0.Y;
            }
        }
    }
}

void ScriptRuntime::RunControllers() {
    // GetArenaState creates the arena's state on first use.
    if (!CurrentArena.empty()) Vm.Run(GetArenaState(CurrentArena).Controller);
    if (SecondActive && !SecondArena.empty()) Vm.Run(GetArenaState(SecondArena).Controller);
}

void ScriptRuntime::VuzoTouchesGroups() {
    TouchedGroups.reset();
    Vuzo.TakeContacts(contacts_);
    if (contacts_.empty()) return;
    const Formats::Arena* arena = Level.ArenaNamed(CurrentArena);
    if (arena == nullptr) return;
    for (const Player::Vuzo::Contact& contact : contacts_) {
        if (contact.Arena == nullptr || contact.Arena->Name != CurrentArena) continue;
        if (contact.Triangle < 0 || static_cast<std::size_t>(contact.Triangle) >= arena->TriangleFlags.size()) continue;
        // The group is the triangle's top 8 bits. Each group calls HitGroup at most once per tick,
        // however many contacts touch it. Contacts in other arenas or with out-of-range triangles
        // are skipped.
        const std::uint32_t group = arena->TriangleFlags[static_cast<std::size_t>(contact.Triangle)] >> 24;
        if (group == 0 || TouchedGroups.test(group)) continue;
        TouchedGroups.set(group);
        HitGroup(CurrentArena, static_cast<std::int32_t>(group), 0, 8, -11);
    }
}

void ScriptRuntime::SelectTarget(const QelObject& obj) {
    TargetPosition = VuzoPosition;
    TargetYaw = VuzoYaw;
    // Mode 2 always aims at the player character. Otherwise a live decoy wins over a live
    // AlienTarget, and with neither the player character stays the target.
    if (obj.TargetMode == 2) return;
    const QelObject* candidate = nullptr;
    if (Items.Decoy != nullptr && !Items.Decoy->Dead)
        candidate = Items.Decoy;
    else if (AlienTarget != nullptr && !AlienTarget->Dead)
        candidate = AlienTarget;
    if (candidate != nullptr) {
        TargetPosition = candidate->Position;
        TargetYaw = candidate->Yaw;
    }
}

std::int32_t ScriptRuntime::GetVuzoFloorGroup() {
    // Ray from 1 unit above his position to 10 below; 0 when it hits nothing or an ungrouped
    // floor.
    const std::optional<RayHit> hit = Raycast(VuzoPosition + Vector3{0, 0, 1}, VuzoPosition - Vector3{0, 0, 10});
    return hit ? hit->Group : 0;
}

bool ScriptRuntime::IsSoundPlaying(const std::string& name) const {
    // Sound names are looked up in upper case.
    return Mixer.IsPlaying(Engine::ToUpperAscii(name));
}

void ScriptRuntime::ShutDoors() {
    const Engine::ListCopy<QelObject*> copy(Objects);
    for (QelObject* obj : copy)
        if (!obj->Dead && (obj->Flags & QelObject::FlagDoor) != 0) Behaviors.Shut(*obj);
}

float ScriptRuntime::TownTimeLeft() const {
    // No timer counts as full time. Otherwise, for example, 300 of 1200 ticks left gives 0.25.
    if (TownTotal == 0) return 1.0f;
    return Engine::Clamp(static_cast<float>(TownTicks) / static_cast<float>(TownTotal), 0.0f, 1.0f);
}

const std::vector<std::string>& ScriptRuntime::SolidArenas() const {
    // While boarding, only the current arena is solid.
    return Rides.Board != nullptr ? boardArenas_ : LiveArenas;
}

bool ScriptRuntime::MayCommand(const QelObject& commander, const QelObject& object) {
    const QelObject* leader = object.Leader;
    // The object is free when it has no leader, when the commander leads it, or when its leader is
    // dead or ranks below the commander. It must also obey at least the commander's priority, so
    // priority 3 against ObeyLevel 2 is refused.
    const bool free = leader == nullptr || leader == &commander || leader->Dead || leader->Priority < commander.Priority;
    return free && object.ObeyLevel >= commander.Priority;
}

std::int32_t ScriptRuntime::Draw(std::int32_t bound) {
    // A negative bound gives 0 without drawing, leaving the random sequence untouched.
    if (bound < 0) return 0;
    return Random.Next(bound);
}

// Arenas

ScriptRuntime::ArenaState& ScriptRuntime::GetArenaState(const std::string& arena) {
    if (std::unique_ptr<ArenaState>* state = ArenaStates.find(arena)) return **state;
    // An arena with no script starts its controller at 0; each state is created once and kept.
    const std::int32_t* entry = Program.ArenaScripts.find(arena);
    auto state = std::make_unique<ArenaState>(arena, entry != nullptr ? *entry : 0);
    ArenaState& result = *state;
    ArenaStates.try_add(arena, std::move(state));
    return result;
}

bool ScriptRuntime::IsLiveArena(const std::string& arena) const {
    return arena == CurrentArena || (SecondActive && arena == SecondArena);
}

bool ScriptRuntime::Same(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return a == b;
}

// Objects

QelObject& ScriptRuntime::Adopt(std::unique_ptr<QelObject> object) {
    // Null is refused. The runtime takes ownership, and the newest object comes first in Objects.
    if (!object) throw std::invalid_argument("ScriptRuntime.Adopt: no object.");
    QelObject& adopted = *object;
    storage_.push_back(std::move(object));
    Objects.push_front(&adopted);
    return adopted;
}

} // namespace Qel::Game::Scripts
