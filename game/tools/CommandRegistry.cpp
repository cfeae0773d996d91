/*
 * Stores commands in a vector in the order they are added and finds them through a case-ignoring
 * map from every name and alias to their index. Run parses a line with CommandText::Parse and
 * looks up the first word of each command. It then collects the action's reply lines. Complete
 * scans the same map for names that start with the typed text.
 */
#include "game/tools/CommandRegistry.h"

#include <algorithm>
#include <cstddef>

#include "engine/core/Format.h"

namespace Qel::Game::Tools {

std::vector<std::string> Command::Names() const {
    std::vector<std::string> names;
    names.reserve(1 + Aliases.size());
    names.push_back(Name);
    names.insert(names.end(), Aliases.begin(), Aliases.end());
    return names;
}

std::string Command::ToString() const {
    return Engine::Cat("Command { Name = ", Name, ", Usage = ", Usage, ", Aliases = ", Engine::ListText(Aliases),
                       ", Names = ", Engine::ListText(Names()), " }");
}

std::vector<std::vector<std::string>> CommandText::Parse(std::string_view line) {
    std::vector<std::vector<std::string>> commands;
    // Example: 'god; tp  1 2 3;;' gives [god] and [tp, 1, 2, 3]; the empty parts at the end
    // vanish.
    for (const std::string& part : Engine::Split(line, ';')) {
        std::vector<std::string> words;
        for (const std::string& piece : Engine::Split(part, ' ')) {
            const std::string_view word = Engine::Trim(piece);
            if (!word.empty()) words.emplace_back(word);
        }
        if (!words.empty()) commands.push_back(std::move(words));
    }
    return commands;
}

void CommandRegistry::Add(Command command) {
    const std::size_t at = commands_.size();
    commands_.push_back(std::move(command));
    // Indices stay valid because commands_ is only appended to; a name reused by a later command
    // now maps to that later one.
    for (const std::string& name : commands_.back().Names()) names_.insert_or_assign(name, at);
}

const Command* CommandRegistry::Find(std::string_view name) const {
    auto it = names_.find(std::string(name));
    // The pointer points into commands_ and lasts until the next Add, which may reallocate the
    // vector.
    return it == names_.end() ? nullptr : &commands_[it->second];
}

std::vector<std::string> CommandRegistry::Run(std::string_view line) const {
    std::vector<std::string> replies;
    for (const std::vector<std::string>& words : CommandText::Parse(line)) {
        std::string text;
        // Parse never yields an empty word list, so front is always a word.
        if (const Command* command = Find(words.front())) {
            const std::vector<std::string> arguments(words.begin() + 1, words.end());
            // A command without an action gives empty text and so no reply lines.
            if (command->Run) text = command->Run(arguments);
        } else {
            text = "Unknown command: " + words.front();
        }
        for (std::string& reply : Engine::Split(text, '\n'))
            if (!reply.empty()) replies.push_back(std::move(reply));
    }
    return replies;
}

std::pair<std::string, std::vector<std::string>> CommandRegistry::Complete(std::string_view text) const {
    if (text.empty() || text.find(' ') != std::string_view::npos) return {std::string(text), {}};
    std::vector<std::string> candidates;
    for (const auto& [name, at] : names_)
        if (Engine::StartsWithIgnoreCase(name, text)) candidates.push_back(name);
    // names_ is unordered, so sorting gives a fixed candidate order.
    std::sort(candidates.begin(), candidates.end());
    if (candidates.empty()) return {std::string(text), {}};
    // Example: 'TE' matching only 'teleport' returns 'teleport ' with the trailing space, plus
    // that one candidate.
    if (candidates.size() == 1) return {candidates.front() + " ", std::move(candidates)};
    std::string start = CommonStart(candidates);
    return {std::move(start), std::move(candidates)};
}

std::string CommandRegistry::CommonStart(const std::vector<std::string>& candidates) {
    if (candidates.empty()) return {};
    // Example: ['Map', 'map2'] stops at the shortest length of 3 and returns 'Map'.
    std::size_t n = candidates.front().size();
    for (const std::string& c : candidates) n = std::min(n, c.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        const char c = Engine::AsciiLower(candidates.front()[i]);
        if (!std::all_of(candidates.begin(), candidates.end(),
                         [&](const std::string& s) { return Engine::AsciiLower(s[i]) == c; }))
            break;
    }
    return candidates.front().substr(0, i);
}

} // namespace Qel::Game::Tools
