/*
 * Runs a program as a child that leads its own process group, and drains its output. Start makes
 * the pipes, a wake pipe and a cancellation eventfd, spawns with posix_spawn, and starts one
 * reader thread per pipe. Waits go through WaitFor, which polls a process descriptor when one
 * opened and otherwise looks with waitid every 10 ms. Reap then collects the status and drops the
 * exit mark. Kill and the destructor end the group, reap it and stop the readers before
 * descriptors close. A table of group ids, read at exit and by SIGINT and SIGTERM handlers, kills
 * the marked groups.
 */
#include "engine/platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "engine/core/Errors.h"

extern char** environ;

namespace Qel::Engine {
namespace {

// ---- The exit hook -------------------------------------------------------------------------
// The groups to kill when this program ends, in slots a signal handler can read without a
// lock: 0 is a free slot.

constexpr int HookSlots = 256;
// Every slot starts at 0. KillAtExit claims slots with compare-exchange, and the handler reads
// them with plain atomic loads, which need no lock inside a signal handler.
std::atomic<int> hookGroups[HookSlots];
std::once_flag hookInstalled;
// These are the actions in force before Hook replaced them, which OnSignal uses to pass the signal
// on.
struct sigaction previousInt, previousTerm;

void KillMarked() noexcept {
    for (std::atomic<int>& slot : hookGroups) {
        const int group = slot.load();
        // The negative id sends the signal to the whole group that the child leads.
        if (group > 0) ::kill(-group, SIGKILL);
    }
}

void KillMarkedAtExit() {
    KillMarked();
}

// Kills the marked groups, then does what the signal did before: the handler that was set, or
// the default action (the signal is raised again and ends the program once this returns).
void OnSignal(int signal, siginfo_t* info, void* context) {
    // kill and sigaction may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    KillMarked();
    const struct sigaction& previous = signal == SIGINT ? previousInt : previousTerm;
    // A previous SA_SIGINFO handler gets the same three arguments; a null one means nothing more
    // happens.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(signal, &byDefault, nullptr);
        ::raise(signal);
    } else if (previous.sa_handler != SIG_IGN) {
        // A plain previous handler is called directly. For SIG_IGN nothing follows the kill.
        previous.sa_handler(signal);
    }
    errno = savedErrno;
}

void Hook(int signal, struct sigaction& previous) {
    struct sigaction current {};
    // If the current action cannot be read, the signal stays unhooked and previous keeps its
    // zeroed value.
    if (::sigaction(signal, nullptr, &current) != 0) return;
    // A signal this program ignores stays ignored: it ends nothing.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return;
    previous = current;
    struct sigaction mine {};
    mine.sa_sigaction = OnSignal;
    // SA_RESTART resumes system calls the signal interrupts instead of making them fail with
    // EINTR.
    mine.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&mine.sa_mask);
    ::sigaction(signal, &mine, nullptr);
}

void InstallHook() {
    // call_once installs the atexit function and both handlers a single time, however many
    // children get marked.
    std::call_once(hookInstalled, [] {
        std::atexit(KillMarkedAtExit);
        Hook(SIGINT, previousInt);
        Hook(SIGTERM, previousTerm);
    });
}

// ---- Descriptors -------------------------------------------------------------------------

void CloseFd(int& fd) {
    // Setting -1 makes a second close of the same field do nothing. StopReaders and the destructor
    // both close out_ and err_.
    if (fd >= 0) ::close(fd);
    fd = -1;
}

[[noreturn]] void ThrowErrno(std::string_view what, int error) {
    throw IoError(std::string(what) + ": " + std::strerror(error));
}

void MakePipe(int (&fds)[2], std::string_view what) {
    // O_CLOEXEC keeps both ends out of every spawned program. The child still gets its write ends,
    // because dup2 onto 1 and 2 clears the flag on those copies.
    if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno(what, errno);
}

int OpenPidFd(int pid) {
#ifdef SYS_pidfd_open
    // Any failure here, including a kernel without the call, gives -1, and WaitFor then falls back
    // to polling with waitid.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    if (WIFSIGNALED(status)) return ChildProcess::SignalBase + WTERMSIG(status);
    return -1;
}

// Reads one stream to its end (or until woken) and hands on its lines.
void ReadLines(int fd, int wake, const ChildLine& onLine) {
    const auto hand = [&](std::optional<std::string_view> line) {
        try {
            onLine(line);
        } catch (...) {
            // A handler's trouble must not end the program from a reader thread.
        }
    };
    std::string line;
    char buffer[4096];
    for (;;) {
        // The wake pipe is polled alongside the stream. This lets StopReaders end the loop even
        // while the child or a process it started still holds the write end open.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The wake byte is never read, so it stays pending and both readers see it.
        if (fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        // A read of 0 bytes means every write end is closed, so the stream has ended.
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                // Only a '\r' just before '\n' is dropped, so CRLF and LF lines come out alike.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                hand(line);
                line.clear();
                continue;
            }
            line.push_back(buffer[i]);
            // A 70000-byte line is handed on as 65536 bytes, then the remaining 4464 when its '\n'
            // arrives.
            if (line.size() == ChildProcess::MaxLine) {
                hand(line);
                line.clear();
            }
        }
    }
    // A last line with no '\n' is still handed on before the end marker.
    if (!line.empty()) hand(line);
    // The end marker is sent alike on end of file, on a wake, and on a poll or read error.
    hand(std::nullopt);
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments,
                                                  const std::filesystem::path& workingFolder, ChildLine onLine) {
    // Each argument becomes a C string in argv, where an embedded NUL would cut it short without
    // notice.
    for (const std::string& argument : arguments)
        if (argument.find('\0') != std::string::npos) throw std::invalid_argument("ChildProcess: an argument holds NUL");
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::absolute(program, error);
    // A path that cannot be made absolute gives none, the same as a program that cannot start.
    if (error) return nullptr;

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->onLine_ = std::move(onLine);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Only the write ends are closed here. The read ends and events already sit in child, whose
    // destructor closes them when an exception ends Start.
    const auto closeWriteEnds = [&] {
        CloseFd(out[1]);
        CloseFd(err[1]);
    };
    try {
        MakePipe(out, "Standard output pipe");
        child->out_ = out[0];
        MakePipe(err, "Standard error pipe");
        child->err_ = err[0];
        MakePipe(child->wake_, "Reader wake pipe");
        // The eventfd is non-blocking so draining it in WaitFor never stalls. The stop callback
        // writes 1 to it.
        child->cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (child->cancelFd_ < 0) ThrowErrno("Cancellation event", errno);
    } catch (...) {
        closeWriteEnds();
        throw;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        closeWriteEnds();
        throw IoError("posix_spawn_file_actions_init failed");
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        closeWriteEnds();
        throw IoError("posix_spawnattr_init failed");
    }
    int setup = 0;
    // The results are ORed together, so any nonzero result marks the setup as failed, and
    // posix_spawn is then skipped.
    if (!workingFolder.empty()) setup |= posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    setup |= posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    setup |= posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    setup |= posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // A group of its own; no signal blocked, and the ones this program may handle or ignore
    // back at their defaults.
    setup |= posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    setup |= posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, signal);
    setup |= posix_spawnattr_setsigmask(&attributes, &none);
    setup |= posix_spawnattr_setsigdefault(&attributes, &defaults);

    // argv needs non-const char*, so the strings are copied into texts, which outlives the spawn
    // call. argv[0] is the absolute path.
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(exe.string());
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = setup != 0 ? setup : posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write ends must close whether or not the spawn worked. Otherwise this process
    // would hold the pipes open and the readers would never see end of file.
    closeWriteEnds();
    if (setup != 0) throw IoError("posix_spawn: the start could not be set up");
    // On a spawn failure pid_ is still -1, so the destructor closes the descriptors without
    // sending any kill.
    if (spawned != 0 || pid <= 0) return nullptr;

    child->pid_ = pid;
    // A result of -1 selects the waitid path in WaitFor.
    child->pidFd_ = OpenPidFd(pid);
    ChildProcess* self = child.get();
    try {
        // The threads hold self as a raw pointer. It stays valid because the destructor joins both
        // threads before the object is freed.
        self->outReader_ = std::thread([self] { ReadLines(self->out_, self->wake_[0], self->onLine_); });
        self->errReader_ = std::thread([self] { ReadLines(self->err_, self->wake_[0], self->onLine_); });
    } catch (const std::system_error& e) {
        // If only the second thread fails to start, the first is already running; the destructor's
        // Kill wakes it and joins it.
        throw IoError(std::string("Reader thread: ") + e.what()); // the destructor kills the child
    }
    return child;
}

ChildProcess::~ChildProcess() {
    // Kill comes first so the readers are stopped and joined before the descriptors they poll are
    // closed.
    Kill();
    CloseFd(pidFd_);
    CloseFd(out_);
    CloseFd(err_);
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
    CloseFd(cancelFd_);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout, std::stop_token cancel) {
    // The timeout is clamped to 0 through 86,400,000 ms (one day) so the count fits in an int. A
    // negative timeout checks once and returns.
    const auto ms = timeout.count() < 0 ? 0 : timeout.count() > 86'400'000 ? 86'400'000 : timeout.count();
    return WaitFor(static_cast<int>(ms), std::move(cancel));
}

std::optional<int> ChildProcess::WaitFor(int ms, std::stop_token cancel) {
    // For a child already reaped or never started, this returns the stored code, or none, at once.
    if (exitCode_ || pid_ <= 0) return exitCode_;
    if (cancel.stop_requested()) return std::nullopt;
    // The callback writes to the eventfd so a poll blocked below wakes when another thread
    // requests cancel. It is removed when WaitFor returns.
    std::stop_callback wakeOnCancel(cancel, [this] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(cancelFd_, &one, sizeof one);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    const auto remaining = [&]() -> int {
        if (ms < 0) return -1;
        // Rounding up keeps poll from getting 0 while time remains, which would end the wait
        // before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return left.count() < 0 ? 0 : static_cast<int>(left.count());
    };
    for (;;) {
        if (cancel.stop_requested()) return std::nullopt;
        if (pidFd_ < 0) {
            // Without process descriptors: look (leaving the child unreaped), then nap briefly.
            siginfo_t info{};
            // WNOWAIT leaves the child unreaped so Reap's waitpid still gets the status, and
            // WNOHANG makes this only a look.
            const int looked = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
            // ECHILD means there is no such child to wait for, and Reap then records -1.
            if ((looked == 0 && info.si_pid == pid_) || (looked < 0 && errno == ECHILD)) {
                Reap();
                return exitCode_;
            }
            const int left = remaining();
            if (left == 0) return std::nullopt;
            pollfd event{cancelFd_, POLLIN, 0};
            ::poll(&event, 1, left < 0 || left > 10 ? 10 : left);
            continue;
        }
        pollfd fds[2] = {{pidFd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
        // When remaining gives -1, poll waits without a limit. Any poll error other than EINTR
        // throws IoError.
        const int ready = ::poll(fds, 2, remaining());
        if (ready < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("Waiting for a child process", errno);
        }
        if (fds[0].revents != 0) {
            Reap();
            return exitCode_;
        }
        if (fds[1].revents != 0) {
            std::uint64_t count = 0;
            // This drains the counter. The next check of cancel at the top of the loop then
            // returns none.
            [[maybe_unused]] const ssize_t got = ::read(cancelFd_, &count, sizeof count);
            continue;
        }
        // Nothing became ready before the time ran out.
        if (ready == 0) return std::nullopt;
    }
}

int ChildProcess::WaitForExit() {
    WaitFor(-1, {});
    // The joins after the exit let each reader hand on every line still in its pipe until the
    // stream ends.
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
    return exitCode_.value_or(-1);
}

void ChildProcess::Kill() {
    if (pid_ > 0 && !exitCode_) {
        // Still unreaped, so the id cannot have passed to another group.
        ::kill(-pid_, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this wait ends once the child is gone, and it
        // reaps the child.
        WaitFor(-1, {});
    }
    // The readers are stopped even for a child already reaped, so processes still holding the
    // pipes cannot keep them waiting.
    StopReaders();
}

void ChildProcess::KillAtExit(bool on) {
    if (!on) {
        // Storing 0 frees the slot for another child.
        if (slot_ >= 0) hookGroups[slot_].store(0);
        slot_ = -1;
        return;
    }
    // Nothing is marked for a child already marked, never started or already reaped.
    if (slot_ >= 0 || pid_ <= 0 || exitCode_) return;
    InstallHook();
    for (int i = 0; i < HookSlots; ++i) {
        int free = 0;
        // This claims the first slot still at 0. When all 256 are taken, the child stays unmarked
        // with slot_ at -1.
        if (hookGroups[i].compare_exchange_strong(free, pid_)) {
            slot_ = i;
            return;
        }
    }
}

void ChildProcess::Reap() {
    // The mark goes first: once reaped, the id may pass to another process.
    KillAtExit(false);
    int status = 0;
    pid_t done;
    do done = ::waitpid(pid_, &status, 0);
    while (done < 0 && errno == EINTR);
    // A failed waitpid records -1.
    exitCode_ = done == pid_ ? ExitCodeOf(status) : -1;
    // After this, later waits stop at the early exitCode_ check in WaitFor.
    CloseFd(pidFd_);
}

void ChildProcess::StopReaders() {
    // A single byte wakes both readers, since neither reads it.
    if (wake_[1] >= 0 && (outReader_.joinable() || errReader_.joinable())) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    }
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
    // The pipes close only after the joins, so no reader ever polls a closed descriptor.
    CloseFd(out_);
    CloseFd(err_);
}

} // namespace Qel::Engine
