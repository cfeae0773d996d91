/*
 * Turns a SaveGame into one compact JSON object and back, with ordered JSON so keys are written in
 * the order they are set. Both directions pass text through ParseJson, which counts bracket
 * nesting first and then parses without exceptions, so bad or too-deep text gives none instead of
 * a throw. Reading is lenient: only "level" is required, and every other field falls back to a
 * default when missing or of the wrong type.
 */
#include "game/flow/SaveGame.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"

namespace Qel::Game::Flow {

namespace {

using Json = nlohmann::ordered_json;

// Nesting deeper than any level snapshot is refused before parsing, so that no file can drive
// the recursive parts of the JSON library (writing, comparing) deep into the stack.
constexpr int MaxDepth = 256;

// Counts open brackets outside strings, skipping the character after a backslash so an escaped
// quote does not end a string; "[[1]]" reaches depth 2.
bool NestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> ParseJson(std::string_view text) {
    if (!NestingWithin(text, MaxDepth)) return std::nullopt;
    // The last argument turns off exceptions, so invalid text comes back as a discarded value,
    // checked next.
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

// A number made whole by dropping its fraction, saturating at both ends; else the fallback.
std::int32_t WholeOr(const Json& object, const char* key, std::int32_t fallback) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    // Truncation goes toward zero: 4.9 gives 4 and -2.5 gives -2.
    return Engine::SaturatingInt(std::trunc(it->get<double>()));
}

} // namespace

std::string ToString(SaveKind kind) {
    switch (kind) {
    case SaveKind::LevelStart: return "LevelStart";
    case SaveKind::BeforeLevel: return "BeforeLevel";
    case SaveKind::Snapshot: return "Snapshot";
    }
    // A kind that names no member, such as 7, is shown as "7".
    return std::to_string(static_cast<std::int32_t>(kind));
}

std::string SaveGame::ToString() const {
    return Engine::Cat("SaveGame { Kind = ", Flow::ToString(Kind), ", Level = ", Level, ", Health = ", Health,
                       ", Deaths = ", Deaths, ", StrikeUsed = ", StrikeUsed, ", Time = ", Time,
                       ", State = ", State ? *State : std::string(), " }");
}

std::optional<std::string> SaveGame::ToJson() const {
    // Checked first, so a save that Parse would reject is never written.
    if (!CanHold(Level)) return std::nullopt;
    Json json = Json::object();
    json["type"] = static_cast<std::int32_t>(Kind);
    json["level"] = Level;
    json["health"] = Health;
    json["deaths"] = Deaths;
    json["strike_used"] = StrikeUsed;
    json["time"] = Time;
    if (State) {
        // The state is reparsed rather than pasted in, so it nests as an object; an array or
        // malformed text refuses the whole save.
        auto snapshot = ParseJson(*State);
        if (!snapshot || !snapshot->is_object()) return std::nullopt;
        json["snapshot"] = std::move(*snapshot);
    }
    // Text that is not UTF-8 is written with replacement characters rather than refused.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SaveGame> SaveGame::Parse(std::string_view text) {
    auto json = ParseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    auto level = json->find("level");
    if (level == json->end() || !level->is_number()) return std::nullopt;
    // Truncated before the range check: 8.7 passes as 8, while 2.9 becomes 2 and is refused.
    double whole = std::trunc(level->get<double>());
    if (!CanHold(whole)) return std::nullopt;
    SaveGame save;
    // A missing or non-number "type" falls back to 3, LevelStart.
    save.Kind = static_cast<SaveKind>(WholeOr(*json, "type", 3));
    save.Level = static_cast<std::int32_t>(whole);
    save.Health = WholeOr(*json, "health", 100);
    save.Deaths = WholeOr(*json, "deaths", 0);
    auto strike = json->find("strike_used");
    // Only a JSON boolean counts; 1 or "true" read as false.
    save.StrikeUsed = strike != json->end() && strike->is_boolean() && strike->get<bool>();
    auto time = json->find("time");
    if (time != json->end() && time->is_string()) save.Time = time->get<std::string>();
    auto snapshot = json->find("snapshot");
    if (snapshot != json->end() && snapshot->is_object())
        save.State = snapshot->dump(-1, ' ', false, Json::error_handler_t::replace);
    return save;
}

} // namespace Qel::Game::Flow
