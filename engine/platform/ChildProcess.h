#pragma once
// A child process started from an argument list (no shell, nothing quoted), in a working
// folder of its own choosing, with standard input from /dev/null and standard output and
// standard error each piped to a reader thread of its own that hands on whole lines. The child
// leads a process group of its own, so that killing the group ends every process it started,
// and while it is marked to do so the group is killed when this program exits (normally, or on
// SIGINT or SIGTERM). The object owns the child: its end kills a child still running, reaps
// it, stops both readers and closes every descriptor.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Qel::Engine {

// One line of the child's output without its line end, called on that stream's reader thread;
// none once the stream has ended. Both readers may call at the same time.
using ChildLine = std::function<void(std::optional<std::string_view> line)>;

class ChildProcess {
public:
    // A line longer than this is handed on in pieces of this length.
    static constexpr std::size_t MaxLine = 65536;
    // The exit code given for a child ended by a signal: this plus the signal's number.
    static constexpr int SignalBase = 128;

    // Starts program (made absolute first, as it is looked up after the change of folder)
    // with argv program, arguments..., in workingFolder (empty: this program's). None when the
    // program could not be started (missing, not executable, not a program). A pipe, thread
    // or other resource the platform refuses throws IoError naming it.
    static std::unique_ptr<ChildProcess> Start(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments,
                                               const std::filesystem::path& workingFolder, ChildLine onLine);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's process id, which is also the id of its process group.
    int Id() const { return pid_; }
    // The exit code once a wait has seen the exit, else none.
    std::optional<int> ExitCode() const { return exitCode_; }

    // Waits up to timeout for the child to exit and returns its exit code, or none when it
    // still runs after the time-out or once cancel is requested (returning at once then).
    // Once it has returned a code it returns the same at once.
    std::optional<int> Wait(std::chrono::milliseconds timeout, std::stop_token cancel = {});
    // Waits without a limit for the exit and then for both streams to end, so that every line
    // has been handed on; the exit code.
    int WaitForExit();
    // Kills the whole process group, waits for the child to exit and stops both readers at
    // once (closing the pipes), so that a process holding them cannot keep the drain waiting.
    // Nothing for a child already reaped, apart from stopping the readers.
    void Kill();

    // Marks the group to be killed when this program exits, or removes the mark. The mark goes
    // by itself just before the child is reaped, so that a later process that happens to get
    // the same id is never hit.
    void KillAtExit(bool on);

private:
    ChildProcess() = default;
    // Waits up to ms milliseconds (-1: no limit) as Wait does.
    std::optional<int> WaitFor(int ms, std::stop_token cancel);
    void Reap();
    void StopReaders();

    int pid_ = -1;
    int pidFd_ = -1;                 // readable once the child has exited; -1 where unsupported
    std::optional<int> exitCode_;    // once reaped
    int slot_ = -1;                  // the exit hook's slot while marked
    int wake_[2] = {-1, -1};         // written to stop the readers
    int cancelFd_ = -1;              // an event the cancellation of a Wait signals
    int out_ = -1, err_ = -1;        // the read ends of the two pipes
    std::thread outReader_, errReader_;
    ChildLine onLine_;
};

} // namespace Qel::Engine
