/*
 * Tests the logging pieces. LogRing keeps the newest lines up to a capacity and can mirror each
 * line into a file. LogWriter is a stream buffer that passes text unchanged to a console buffer
 * and splits it into lines for a ring. Log::Capture sets up one process-wide ring fed by std::cout
 * and std::cerr, and exceptions are described by type and message. For the file, WriteTo recreates
 * it with the current lines, each later Add appends and flushes, and Close stops file output while
 * the ring keeps collecting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/diagnostics/Log.h"
#include "engine/diagnostics/LogRing.h"
#include "engine/diagnostics/LogWriter.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel::Engine::Diagnostics;
using Qel::Engine::ReadAllText;
using Qel::Tests::TempDir;

namespace {

// Asking for Capacity lines returns every stored line, oldest first.
std::vector<std::string> All(const LogRing& ring) {
    std::vector<std::string> lines;
    ring.CopyLast(ring.Capacity(), lines);
    return lines;
}

// Points std::cerr at a string for the life of the object.
class CerrToString {
public:
    // old_ is declared after text_, so text_ is built before the initializer takes its buffer.
    CerrToString() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CerrToString() { std::cerr.rdbuf(old_); }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

} // namespace

TEST(LogRing, KeepsTheLast500Lines) {
    LogRing ring(500);
    for (int i = 1; i <= 501; ++i) ring.Add("line " + std::to_string(i));
    auto all = All(ring);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front(), "line 2");
    EXPECT_EQ(all.back(), "line 501");

    std::vector<std::string> last{"stale"};
    ring.CopyLast(18, last);
    ASSERT_EQ(last.size(), 18u);
    EXPECT_EQ(last.front(), "line 484");
    EXPECT_EQ(last.back(), "line 501");

    ring.Clear();
    ring.Add("after");
    // With fewer lines stored than requested, it returns only those.
    ring.CopyLast(18, last);
    EXPECT_EQ(last, std::vector<std::string>{"after"});
}

TEST(LogRing, FileBeginsWithEarlierLinesThenFollows) {
    TempDir dir;
    auto path = dir.Path() / Log::FileName;
    dir.Write(Log::FileName, "old contents\n");
    LogRing ring(500);
    for (int i = 1; i <= 30; ++i) ring.Add("early " + std::to_string(i));
    ring.WriteTo(path);

    std::string expected;
    for (int i = 1; i <= 30; ++i) expected += "early " + std::to_string(i) + "\n";
    EXPECT_EQ(ReadAllText(path), expected); // recreated, not appended to

    ring.Add("later");
    expected += "later\n";
    EXPECT_EQ(ReadAllText(path), expected); // flushed as each line arrives

    // Clear empties the ring but leaves the file as written.
    ring.Clear();
    EXPECT_EQ(ReadAllText(path), expected);
    EXPECT_TRUE(All(ring).empty());

    ring.Close();
    ring.Add("after close");
    EXPECT_EQ(ReadAllText(path), expected);
    EXPECT_EQ(All(ring), std::vector<std::string>{"after close"});
}

TEST(LogRing, FileThatCannotBeCreatedIsTheCallersError) {
    TempDir dir;
    LogRing ring(500);
    ring.Add("kept");
    // A missing parent folder makes WriteTo throw IoError. The ring stays without a file and keeps
    // collecting lines.
    EXPECT_THROW(ring.WriteTo(dir.Path() / "missing" / "folder" / Log::FileName), Qel::Engine::IoError);
    EXPECT_FALSE(ring.HasFile());
    ring.Add("still kept");
    EXPECT_EQ(All(ring), (std::vector<std::string>{"kept", "still kept"}));
}

TEST(LogRing, FailingFileWriteSwitchesTheFileOffAndReportsOnce) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to make writes fail";
    LogRing ring(500);
    // Writes to /dev/full fail for lack of space. The first failure detaches the file and prints
    // one line naming the path to std::cerr, and the second Add neither throws nor reports again.
    ring.WriteTo("/dev/full"); // opening works; every write then fails
    ASSERT_TRUE(ring.HasFile());
    CerrToString errors;
    EXPECT_NO_THROW(ring.Add("one"));
    EXPECT_NO_THROW(ring.Add("two"));
    EXPECT_FALSE(ring.HasFile());
    auto report = errors.Text();
    EXPECT_NE(report.find("/dev/full"), std::string::npos) << report;
    EXPECT_EQ(report.find('\n'), report.size() - 1) << "reported more than once: " << report;
    EXPECT_EQ(All(ring), (std::vector<std::string>{"one", "two"}));
}

TEST(LogWriter, DropsCarriageReturnsAndCompletesLinesAcrossWrites) {
    LogRing ring(500);
    std::stringbuf console;
    LogWriter writer(&console, ring);
    // The ring drops '\r' and holds "b" until a line feed arrives. A lone "\r\n" completes an
    // empty line.
    writer.Write("a\r\nb");
    EXPECT_EQ(All(ring), std::vector<std::string>{"a"}); // "b" waits for its line feed
    writer.Write("c\n");
    writer.WriteLine("d");
    writer.Write("\r\n");
    EXPECT_EQ(All(ring), (std::vector<std::string>{"a", "bc", "d", ""}));
    EXPECT_EQ(console.str(), "a\r\nbc\nd\r\n\r\n"); // the console gets every text unchanged
}

TEST(LogWriter, StreamsOverWritersKeepSeparateLines) {
    LogRing ring(500);
    std::stringbuf outConsole, errConsole;
    // Each writer keeps its own partial line, so "out 1" waits while the err line completes. The
    // ring lists lines in the order they finish.
    LogWriter out(&outConsole, ring), err(&errConsole, ring);
    std::ostream outStream(&out), errStream(&err);
    outStream << "out " << 1;
    errStream << "err " << 2.5 << '\n';
    outStream << " done" << std::endl;
    EXPECT_EQ(All(ring), (std::vector<std::string>{"err 2.5", "out 1 done"}));
    EXPECT_EQ(outConsole.str(), "out 1 done\n");
    EXPECT_EQ(errConsole.str(), "err 2.5\n");
}

// Eight threads share one writer, each through its own ostream. Every line must arrive whole, and
// each thread's lines must stay in order.
TEST(LogWriter, LinesFromEightThreadsNeverInterleave) {
    constexpr int threads = 8, perThread = 200;
    LogRing ring(threads * perThread);
    std::stringbuf console;
    LogWriter writer(&console, ring);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&writer, t] {
                std::ostream stream(&writer);
                for (int i = 0; i < perThread; ++i) stream << "thread " << t << " line " << i << '\n';
            });
        }
    }
    auto lines = All(ring);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (const auto& line : lines) {
        int t = -1, i = -1;
        char tail = 0;
        // A result of 2 means nothing follows the number; any extra character would fill tail and
        // make it 3.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d%c", &t, &i, &tail), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << line;
    }
}

TEST(Log, CaptureIsOnceAndFeedsTheRingFromBothStreams) {
    LogRing& ring = Log::Capture(Log::Capacity);
    // A second Capture returns the first ring and ignores the new capacity.
    EXPECT_EQ(&Log::Capture(7), &ring);
    EXPECT_EQ(ring.Capacity(), Log::Capacity);

    std::cout << "captured output " << 42 << '\n' << std::flush;
    std::cerr << "captured error\n";
    Log::ReportUnobserved(std::make_exception_ptr(std::runtime_error("lost in a task")));
    std::vector<std::string> last;
    ring.CopyLast(3, last);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], "captured output 42");
    EXPECT_EQ(last[1], "captured error");
    EXPECT_EQ(last[2], "Unobserved task exception: std::runtime_error: lost in a task");
}

TEST(Log, DescribeNamesTheTypeAndMessage) {
    EXPECT_EQ(Log::Describe(std::make_exception_ptr(std::out_of_range("past the end"))),
              "std::out_of_range: past the end");
    // An exception that is not a std::exception is described by its type name alone.
    EXPECT_EQ(Log::Describe(std::make_exception_ptr(42)), "int");
    std::exception_ptr nested;
    try {
        try {
            throw std::out_of_range("past the end");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("reading LEVEL3"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    // Nested exceptions are described outermost first and joined with "; caused by".
    EXPECT_EQ(Log::Describe(nested), "std::runtime_error: reading LEVEL3; caused by std::out_of_range: past the end");
}

TEST(LogDeathTest, UnhandledErrorOfAnyThreadIsPrinted) {
    // The threadsafe style runs the death test in a fresh run of the test program, which suits
    // code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exception leaving a thread's function ends the process through std::terminate, and the
    // message is expected on the way out.
    EXPECT_DEATH(
        {
            Log::Capture(Log::Capacity);
            std::thread([] { throw std::runtime_error("escaped the thread"); }).join();
        },
        "Unhandled exception: std::runtime_error: escaped the thread");
}
