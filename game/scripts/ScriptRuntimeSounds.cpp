// The sounds that scripts start on their objects, at points and as loops, and the voices kept
// per object so that removing it silences them.
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Mix = Audio::SoundMixer;

namespace {

// Bits of PlaySound's mode besides the start mode in bits 0-1.
constexpr std::int32_t Tracked = 0x04;
constexpr std::int32_t AtOffset = 0x10;
constexpr std::int32_t AtReferencePoint = 0x20;
constexpr std::int32_t AtPoint = 0x40;
constexpr std::int32_t Everywhere = 0x80;
// A start mode of 3 stops the sound instead of starting it.
constexpr std::int32_t StopMode = 3;

// Returns the first vector of an operand group. Any other operand gives the origin.
Vector3 PointOf(const Formats::Operand& where) {
    const Formats::OperandGroup* list = where.If<Formats::OperandGroup>();
    return list != nullptr ? ScriptMath::V(*list, 0) : Vector3{};
}

} // namespace

void ScriptRuntime::PlaySound(QelObject& obj, const std::string& sound, std::int32_t mode,
                              const Formats::Operand& where) {
    const std::int32_t startMode = mode & 3;
    // Modes 0 to 2 index StartModes. Mode 3 maps to New only so that start has a value, since stop
    // paths never launch a sound.
    const auto start = startMode == StopMode ? Mix::Start::New : static_cast<Mix::Start>(StartModes[startMode]);
    auto at = [&](Mix::Place place, Vector3 point) {
        return Mixer.Launch(sound, start, place, point, nullptr, nullptr, Mix::Repeat::Once, 0);
    };
    std::int32_t voice = 0;
    // Everywhere takes precedence over every placement bit, and together with stop it does
    // nothing. The remaining bits are tested in order: offset, reference point, point, tracked. So
    // 0x14 attaches at the offset.
    if ((mode & Everywhere) != 0) {
        if (startMode == StopMode) return;
        voice = at(Mix::Place::None, {});
    } else if (startMode == StopMode) {
        Mixer.Stop(sound);
    } else if ((mode & AtOffset) != 0) {
        voice = PlayOn(sound, obj, start, PointOf(where));
    } else if ((mode & AtReferencePoint) != 0) {
        voice = at(Mix::Place::Fixed, obj.ReferencePoint(ScriptMath::I(where)));
    } else if ((mode & AtPoint) != 0) {
        voice = at(Mix::Place::Fixed, PointOf(where));
    } else if ((mode & Tracked) != 0) {
        voice = PlayOn(sound, obj, start, {});
    } else {
        voice = at(Mix::Place::Fixed, obj.Position);
    }
    // Tracking records the voice whatever placement chose it. For example, 0x44 records a voice at
    // a fixed point, and 0x07 stops the sound and records voice 0.
    if ((mode & Tracked) != 0) {
        obj.TrackedSound = sound;
        obj.TrackedVoice = voice;
    }
}

std::int32_t ScriptRuntime::PlayOn(const std::string& sound, QelObject& obj, Mix::Start start, Vector3 offset) {
    // Attached voices are kept per object. A missing list is taken from the pool when the pool has
    // one, so that storage is reused.
    const std::int32_t id = Mixer.Launch(sound, start, Mix::Place::Attached, offset, &obj, nullptr, Mix::Repeat::Once, 0);
    auto voices = ObjectVoices.find(&obj);
    if (voices == ObjectVoices.end()) {
        std::vector<std::int32_t> list;
        if (!VoiceListPool.empty()) {
            list = std::move(VoiceListPool.back());
            VoiceListPool.pop_back();
        }
        voices = ObjectVoices.emplace(&obj, std::move(list)).first;
    }
    std::vector<std::int32_t>& list = voices->second;
    // Ids that are zero or whose voice is gone are pruned. Walking backwards lets each erase leave
    // the unvisited indices unchanged.
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i] == 0 || Mixer.VoiceOf(list[i]) == nullptr) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.push_back(id);
    return id;
}

void ScriptRuntime::PlaySoundAt(const std::string& sound, Vector3 position) {
    Mixer.Launch(sound, Mix::Start::New, Mix::Place::Fixed, position, nullptr, nullptr, Mix::Repeat::Once, 0);
}

void ScriptRuntime::SetLoopSound(QelObject& obj, const std::string& sound) {
    // The old loop voice is stopped first. The new name is stored even when it is empty, and an
    // empty name leaves the object silent with LoopSound 0.
    Mixer.StopVoice(obj.LoopSound);
    obj.LoopSound = 0;
    obj.LoopSoundName = sound;
    if (!sound.empty()) obj.LoopSound = PlayOn(sound, obj, Mix::Start::New, {});
}

} // namespace Qel::Game::Scripts
