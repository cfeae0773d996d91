#pragma once
// The developer console's command layer: a command (its word, usage line, action and aliases),
// the parser that cuts a typed line into commands and words, and the registry that finds
// commands by name ignoring case, runs typed lines and completes a partly typed name.
// Game-loop thread only.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Text.h"

namespace Qel::Game::Tools {

struct Command {
    // Takes the words after the command word and gives the reply: lines separated by '\n', the
    // empty text for no output.
    using Action = std::function<std::string(const std::vector<std::string>&)>;

    std::string Name;  // the command word as registered
    std::string Usage; // shown by help and in "Usage: " replies
    Action Run;
    std::vector<std::string> Aliases; // further names of the same command

    // Name followed by the aliases in their order.
    std::vector<std::string> Names() const;

    // Compared and printed without the action.
    bool operator==(const Command& o) const { return Name == o.Name && Usage == o.Usage && Aliases == o.Aliases; }
    std::string ToString() const;
};

class CommandText {
public:
    // One word array per command of the line: the line is cut at every ';', each part at every
    // ' '; words are trimmed of white space and dropped when empty, parts without words are
    // dropped. No quoting and no escapes.
    static std::vector<std::vector<std::string>> Parse(std::string_view line);
};

class CommandRegistry {
public:
    CommandRegistry() = default;
    CommandRegistry(const CommandRegistry&) = delete;
    CommandRegistry& operator=(const CommandRegistry&) = delete;

    // Appends the command to the list and maps each of its names to it; a name already mapped
    // goes to the later command (the list keeps both).
    void Add(Command command);
    // Runs every command of the line in order; the reply lines, empty ones dropped. A word that
    // names no command replies "Unknown command: " and the word as typed.
    std::vector<std::string> Run(std::string_view line) const;
    // A command word completed from the names that start with the text (ignoring case): the
    // only one with a space after it, or the common start of several; the candidates in byte
    // order. A text that is empty or holds a space is left alone.
    std::pair<std::string, std::vector<std::string>> Complete(std::string_view text) const;
    // The longest start that all candidates share ignoring case, in the letters of the first.
    static std::string CommonStart(const std::vector<std::string>& candidates);

    // The command of a name, ignoring case; null when there is none.
    const Command* Find(std::string_view name) const;
    // The commands in the order they were added.
    const std::vector<Command>& Commands() const { return commands_; }

private:
    std::vector<Command> commands_;
    // Each name and alias to its command's place in the list.
    std::unordered_map<std::string, std::size_t, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq> names_;
};

} // namespace Qel::Game::Tools
