/*
 * Runs a fake upscaler as a child process and checks what the wrapper does with it. Arguments
 * reach it unchanged and without shell expansion, in the chosen working folder. Lines of standard
 * output and standard error arrive through one callback, and overlong lines are cut into pieces. A
 * failed start yields null, and Kill or dropping the handle ends the child together with the
 * process it spawned. Environment variables, set for the scope of each test, steer the fake, and
 * Collected gathers what the callback receives, under a mutex.
 */
#include "engine/platform/ChildProcess.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Text.h"
#include "tests/fixtures/ProcessWatch.h"
#include "tests/fixtures/TempDir.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <signal.h>
#include <stop_token>
#include <string>
#include <vector>

using namespace Qel::Engine;
using Qel::Tests::LifeLine;
using Qel::Tests::ScopedEnv;
using Qel::Tests::TempDir;
namespace fs = std::filesystem;

namespace {

// Path of the fake program, fixed at build time by the QEL_FAKE_UPSCALER definition.
const fs::path Fake = QEL_FAKE_UPSCALER;

// Every line the child printed and how many streams have ended.
struct Collected {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::string> Lines;
    int Ends = 0;

    // A line comes as a value and an empty optional marks the end of one stream, so Ends reaches 2
    // once both output and error have closed. Every change wakes Await.
    ChildLine Handler() {
        return [this](std::optional<std::string_view> line) {
            std::lock_guard lock(Mutex);
            if (line) Lines.emplace_back(*line);
            else ++Ends;
            Changed.notify_all();
        };
    }
    // Waits until the line has come; the guard only ends a test that would hang.
    bool Await(const std::string& line) {
        std::unique_lock lock(Mutex);
        // The predicate is checked before waiting and after each notification, so a line that came
        // before the call is found at once. False means twenty seconds passed without it.
        return Changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return std::find(Lines.begin(), Lines.end(), line) != Lines.end(); });
    }
    // The lines that begin with the prefix, in the order they came.
    std::vector<std::string> Starting(std::string_view prefix) {
        std::lock_guard lock(Mutex);
        std::vector<std::string> out;
        for (const std::string& line : Lines)
            if (line.starts_with(prefix)) out.push_back(line);
        return out;
    }
};

// Arguments the fake accepts, over an empty input folder.
std::vector<std::string> Accepted(const TempDir& dir) {
    // MakeDir creates both folders, so the fake finds a real input and output path.
    return {"-i", dir.MakeDir("in").string(), "-o", dir.MakeDir("out").string(), "-n", "m", "-s", "2", "-f", "png"};
}

} // namespace

TEST(ChildProcess, PassesEachArgumentAsItIsInTheWorkingFolderWithoutAShell) {
    TempDir dir;
    const fs::path work = dir.MakeDir("work folder");
    const fs::path record = dir.Path() / "record.txt";
    ScopedEnv recording("QEL_FAKE_RECORD", record.string());
    // Each argument holds something a shell would split, expand, unquote or run. The empty string
    // checks that an empty argument is kept as its own item.
    const std::vector<std::string> arguments{"a b", "$HOME", "'single'", "\"double\"", "; echo x", "", "*", "x\\y", "-i"};
    Collected seen;
    auto child = ChildProcess::Start(Fake, arguments, work, seen.Handler());
    ASSERT_NE(child, nullptr);
    EXPECT_GT(child->Id(), 0);
    EXPECT_EQ(child->WaitForExit(), 2) << "the fake refuses these as its usage";
    std::vector<std::string> expected = arguments;
    // The fake records its arguments one per line and then its working folder. canonical resolves
    // the temporary path the way the child reports it.
    expected.push_back("cwd=" + fs::canonical(work).string());
    // Splitting at the final newline leaves one empty trailing piece.
    expected.push_back(""); // after the last line end
    EXPECT_EQ(Split(ReadAllText(record), '\n'), expected);
    EXPECT_EQ(seen.Ends, 2) << "both streams ended before WaitForExit returned";
    EXPECT_EQ(seen.Starting("fake upscaler: usage").size(), 1u) << "the standard error line";
}

TEST(ChildProcess, HandsOnTheLinesOfBothStreamsInTheirOrderAndCutsLongOnes) {
    TempDir dir;
    ScopedEnv lines("QEL_FAKE_LINES", "9");
    // A line of 2 * MaxLine + 5 characters should come back as two pieces of MaxLine and one of 5.
    ScopedEnv longLine("QEL_FAKE_LONG", std::to_string(2 * ChildProcess::MaxLine + 5));
    ScopedEnv code("QEL_FAKE_EXIT", "3");
    Collected seen;
    auto child = ChildProcess::Start(Fake, Accepted(dir), dir.Path(), seen.Handler());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->WaitForExit(), 3);
    EXPECT_EQ(child->ExitCode(), 3);
    // Odd-numbered lines go to standard output and even ones to standard error. Within each stream
    // their order is kept.
    EXPECT_EQ(seen.Starting("out "), (std::vector<std::string>{"out 1", "out 3", "out 5", "out 7", "out 9"}));
    EXPECT_EQ(seen.Starting("err "), (std::vector<std::string>{"err 2", "err 4", "err 6", "err 8"}));
    const std::vector<std::string> pieces = seen.Starting("x");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), ChildProcess::MaxLine);
    EXPECT_EQ(pieces[1].size(), ChildProcess::MaxLine);
    EXPECT_EQ(pieces[2], "xxxxx");
    EXPECT_EQ(seen.Ends, 2);
}

TEST(ChildProcess, WhatCannotStartGivesNoProcess) {
    TempDir dir;
    const fs::path text = dir.Write("not-a-program", "hello\n");
    // owner_all makes the text file executable, so this case fails because the file is not a
    // program, not because of its permissions.
    fs::permissions(text, fs::perms::owner_all);
    struct Case {
        const char* Name;
        fs::path Program, Folder;
    } cases[] = {
        {"missing program", dir.Path() / "missing", dir.Path()},
        {"not executable", dir.Write("plain", "#!/bin/false\n"), dir.Path()},
        {"not a program", text, dir.Path()},
        {"missing working folder", Fake, dir.Path() / "no-such-folder"},
    };
    for (const Case& c : cases) {
        Collected seen;
        EXPECT_EQ(ChildProcess::Start(c.Program, {}, c.Folder, seen.Handler()), nullptr) << c.Name;
    }
}

TEST(ChildProcess, KillOrItsEndEndsTheWholeGroupAndWaitsReturnAtOnceOnCancel) {
    TempDir dir;
    ScopedEnv sleep("QEL_FAKE_SLEEP", "1");
    ScopedEnv grandchild("QEL_FAKE_GRANDCHILD", "1");
    // Runs once ending the child by Kill and once by destroying the handle. Both must take the
    // grandchild down too.
    for (const bool byKill : {true, false}) {
        LifeLine life;
        Collected seen;
        auto child = ChildProcess::Start(Fake, Accepted(dir), dir.Path(), seen.Handler());
        ASSERT_NE(child, nullptr);
        life.Release();
        ASSERT_TRUE(seen.Await("sleeping")) << "the grandchild has been started";
        if (byKill) {
            // A zero timeout only polls, and nullopt means there is no exit code yet.
            EXPECT_EQ(child->Wait(std::chrono::milliseconds(0)), std::nullopt) << "still running";
            std::stop_source stop;
            stop.request_stop();
            // The token is already stopped, so even an hour-long wait must give up at once and
            // report no code.
            EXPECT_EQ(child->Wait(std::chrono::hours(1), stop.get_token()), std::nullopt) << "returns at once on cancel";
            child->Kill(); // the grandchild keeps both pipes open: Kill must not wait for their end
            // A death by signal is reported as SignalBase plus the signal number.
            EXPECT_EQ(child->ExitCode(), ChildProcess::SignalBase + SIGKILL);
            EXPECT_EQ(child->Wait(std::chrono::hours(1)), ChildProcess::SignalBase + SIGKILL) << "known at once afterwards";
        } else {
            // Destroying the handle must end the process group just as Kill does.
            child.reset();
        }
        EXPECT_TRUE(life.AllGone()) << (byKill ? "Kill" : "its end") << ": the fake and its grandchild have ended";
        EXPECT_EQ(seen.Ends, 2) << "both readers handed on the end before they stopped";
    }
}
