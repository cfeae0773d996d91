// The console's command layer: parsing typed lines, running them through the registry,
// completing command words and the history of lines run.
#include "game/tools/CommandRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Format.h"
#include "game/tools/CommandHistory.h"

namespace Qel::Game::Tools {
namespace {

using Words = std::vector<std::string>;
using Lines = std::vector<std::string>;

// A command that replies with its name and arguments: "map 3".
Command Echo(std::string name, std::vector<std::string> aliases = {}) {
    // The usage is the name followed by " <x>". Run captures the name by value, so the reply still
    // holds it after the argument has gone.
    Command c;
    c.Name = name;
    c.Usage = name + " <x>";
    c.Run = [name](const Words& args) {
        std::string reply = name;
        for (const std::string& a : args) reply += " " + a;
        return reply;
    };
    c.Aliases = std::move(aliases);
    return c;
}

// The keys teleport, tp, timescale, map and a command replying "a\n\nb".
struct Registry {
    CommandRegistry R;
    // Seven names are registered in all: four echoes, the tp alias, lines (whose reply has an
    // empty middle line) and quiet (whose reply is empty). The brace order is name, usage, action,
    // aliases.
    Registry() {
        R.Add(Echo("map"));
        R.Add(Echo("teleport", {"tp"}));
        R.Add(Echo("timescale"));
        R.Add(Echo("pos"));
        R.Add({"lines", "lines", [](const Words&) { return std::string("a\n\nb"); }, {}});
        R.Add({"quiet", "quiet", [](const Words&) { return std::string(); }, {}});
    }
};

TEST(Command, NamesAndTextLeaveOutTheAction) {
    // Names lists Name first, then the aliases in the order given.
    Command plain = Echo("map");
    EXPECT_EQ(plain.Names(), (Words{"map"}));
    Command aliased = Echo("teleport", {"tp", "go"});
    EXPECT_EQ(aliased.Names(), (Words{"teleport", "tp", "go"}));
    EXPECT_EQ(aliased.ToString(),
              "Command { Name = teleport, Usage = teleport <x>, Aliases = [tp, go], Names = [teleport, tp, go] }");
    // ToString and equality both ignore Run, so a copy with no action still equals the original,
    // until its aliases differ.
    Command other = aliased;
    other.Run = nullptr;
    EXPECT_EQ(aliased, other) << "the action takes no part in equality";
    other.Aliases = {"tp"};
    EXPECT_NE(aliased, other);
}

// Commands split on ';' and words on spaces only. Spaces and tabs are trimmed from each command's
// ends, and empty commands are dropped, so ";;", blanks and "" all give nothing.
TEST(CommandText, ParseSplitsCommandsAndWords) {
    const struct {
        const char* Line;
        std::vector<Words> Commands;
    } cases[] = {
        {"tp 1 2 3; pos", {{"tp", "1", "2", "3"}, {"pos"}}},
        {";;", {}},
        {"   ", {}},
        {"", {}},
        {"  map   3  ", {{"map", "3"}}},
        {"a\tb c", {{"a\tb", "c"}}},           // a tab inside a word stays in it
        {"\tmap 3\t;", {{"map", "3"}}},         // but is trimmed from its ends
        {"god;;noclip ; ", {{"god"}, {"noclip"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandText::Parse(c.Line), c.Commands) << c.Line;
}

// Lookup ignores case, but a reply uses the registered name, so "MAP 3" answers "map 3". An
// unknown word is echoed as typed. A multi-line reply becomes one entry per non-empty line, and an
// empty reply adds no entry at all.
TEST(CommandRegistry, RunRepliesInOrderIgnoringCase) {
    Registry reg;
    const struct {
        const char* Line;
        Lines Replies;
    } cases[] = {
        {"tp 1 2 3; pos", {"teleport 1 2 3", "pos"}},
        {";;", {}},
        {"   ", {}},
        {"  map   3  ", {"map 3"}},
        {"MAP 3", {"map 3"}},
        {"Map 3", {"map 3"}},
        {"foo bar", {"Unknown command: foo"}},
        {"FOO; map 1", {"Unknown command: FOO", "map 1"}}, // an unknown word stops nothing
        {"lines", {"a", "b"}},
        {"quiet; quiet", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(reg.R.Run(c.Line), c.Replies) << c.Line;
}

// Name lookup ignores case, so move's alias "M" takes over map's alias "m". map's own name still
// works, and Commands keeps both in the order they were added.
TEST(CommandRegistry, ALaterCommandTakesOverANameAndTheListKeepsBoth) {
    CommandRegistry r;
    r.Add(Echo("map", {"m"}));
    r.Add(Echo("move", {"M"}));
    EXPECT_EQ(r.Run("m 1"), (Lines{"move 1"}));
    EXPECT_EQ(r.Run("map 1"), (Lines{"map 1"}));
    ASSERT_EQ(r.Commands().size(), 2u);
    EXPECT_EQ(r.Commands()[0].Name, "map");
    // Find also ignores case, and returns null when nothing matches.
    EXPECT_EQ(r.Find("MOVE"), &r.Commands()[1]);
    EXPECT_EQ(r.Find("nothing"), nullptr);
}

// Only the first word completes, and only while no space follows it. One match gives the full name
// plus a space. Several give their common start, in lower case as the names are, with the
// candidates sorted. Empty text lists nothing.
TEST(CommandRegistry, CompleteTheCommandWord) {
    Registry reg;
    const struct {
        const char* Text;
        const char* Result;
        Words Candidates;
    } cases[] = {
        {"tel", "teleport ", {"teleport"}},
        {"TEL", "teleport ", {"teleport"}},
        {"t", "t", {"teleport", "timescale", "tp"}},
        {"T", "t", {"teleport", "timescale", "tp"}},
        {"ti", "timescale ", {"timescale"}},
        {"te", "teleport ", {"teleport"}},
        {"map 3", "map 3", {}},
        {"map ", "map ", {}},
        {"", "", {}},
        {"zz", "zz", {}},
    };
    for (const auto& c : cases) {
        auto [text, candidates] = reg.R.Complete(c.Text);
        EXPECT_EQ(text, c.Result) << c.Text;
        EXPECT_EQ(candidates, c.Candidates) << c.Text;
    }
}

// Letters are compared without case but copied from the first word, so "Teleport" gives "Tel". One
// word gives itself, and no words give "".
TEST(CommandRegistry, CommonStartIgnoresCaseAndKeepsTheFirstsLetters) {
    EXPECT_EQ(CommandRegistry::CommonStart({"Teleport", "telex", "TELL"}), "Tel");
    EXPECT_EQ(CommandRegistry::CommonStart({"abc", "ab"}), "ab");
    EXPECT_EQ(CommandRegistry::CommonStart({"abc", "xyz"}), "");
    EXPECT_EQ(CommandRegistry::CommonStart({"same"}), "same");
    EXPECT_EQ(CommandRegistry::CommonStart({}), "");
}

// Only an exact repeat of the newest line is skipped; a change of case or a trailing space makes
// lines differ. After every Add the cursor sits past the newest line.
TEST(CommandHistory, AddKeepsLinesButNotAnImmediateRepeat) {
    const struct {
        Words Added;
        Words Kept;
    } cases[] = {
        {{"a", "a", "b", "a"}, {"a", "b", "a"}},
        {{"a", "A"}, {"a", "A"}},
        {{"a ", "a"}, {"a ", "a"}},
    };
    for (const auto& c : cases) {
        CommandHistory h;
        for (const std::string& line : c.Added) h.Add(line);
        EXPECT_EQ(Words(h.Lines().begin(), h.Lines().end()), c.Kept) << Engine::ListText(c.Added);
        EXPECT_EQ(h.Cursor(), h.Lines().size()) << "past the newest";
    }
}

TEST(CommandHistory, KeepsTheNewestHundred) {
    CommandHistory h;
    for (int i = 0; i < 101; ++i) h.Add(Engine::Cat("line ", i));
    ASSERT_EQ(h.Lines().size(), 100u);
    EXPECT_EQ(h.Lines().front(), "line 1");
    EXPECT_EQ(h.Lines().back(), "line 100");
    EXPECT_EQ(h.Previous(), "line 100");
}

TEST(CommandHistory, WalkStopsAtBothEnds) {
    // With nothing stored, every move and Current give "".
    CommandHistory empty;
    EXPECT_EQ(empty.Previous(), "");
    EXPECT_EQ(empty.Next(), "");
    EXPECT_EQ(empty.Current(), "");

    // Previous stops at the oldest line. Next runs one step past the newest to "" and stays there,
    // and Add puts the cursor back there.
    CommandHistory h;
    for (const char* line : {"a", "b", "c"}) h.Add(line);
    EXPECT_EQ(h.Current(), "");
    EXPECT_EQ(h.Previous(), "c");
    EXPECT_EQ(h.Previous(), "b");
    EXPECT_EQ(h.Previous(), "a");
    EXPECT_EQ(h.Previous(), "a") << "stays at the oldest";
    EXPECT_EQ(h.Next(), "b");
    EXPECT_EQ(h.Next(), "c");
    EXPECT_EQ(h.Next(), "") << "past the newest";
    EXPECT_EQ(h.Next(), "");
    EXPECT_EQ(h.Previous(), "c");
    h.Add("d");
    EXPECT_EQ(h.Current(), "") << "adding puts the cursor past the newest line";
    EXPECT_EQ(h.Previous(), "d");
}

} // namespace
} // namespace Qel::Game::Tools
