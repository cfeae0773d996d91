#pragma once
// The HD texture run of the options menu: the generator on a background thread with its own
// cancellation, its end turned into the final phase of its progress instead of an error; and
// the HD entries the Mods page offers.
//
// A started job is shared between its thread and whoever started it: the thread keeps it alive
// until the run has ended, so the menu may drop a running job; the cancellation source lives as
// long as the job.
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "formats/QelData.h"
#include "game/tools/hd/HdOptions.h"
#include "game/tools/hd/HdProgress.h"

namespace Qel::Game::HdTextures {

// The HD entries of the Mods page.
enum class HdItem { Make = 0 };

// The host the program runs on, as the Mods page asks for its HD entries. The program passes
// Linux: this build carries a pinned upscaler release for it.
enum class Host { Linux = 0, Other = 1 };

class HdJob {
public:
    // The run: data, user folder, options, progress, cancellation; gives the summary line.
    using Generator = std::function<std::string(const Formats::QelData&, const std::filesystem::path&,
                                                const HdOptions&, HdProgress&, std::stop_token)>;
    // The generator's own run over the game's data.
    static std::string RealRun(const Formats::QelData& data, const std::filesystem::path& userFolder,
                               const HdOptions& options, HdProgress& progress, std::stop_token cancel);

    HdJob() = default;
    HdJob(const HdJob&) = delete;
    HdJob& operator=(const HdJob&) = delete;
    ~HdJob();

    // A new job whose Run goes on a thread of its own; returns at once.
    static std::shared_ptr<HdJob> Start(const Formats::QelData& data, const std::filesystem::path& userFolder,
                                        const HdOptions& options, Generator generator = RealRun);
    // Runs the generator to its end with the job's token. Never fails: a cancellation ends in
    // Cancelled, any other error in Failed with the first line of its message (the whole error
    // goes to the error stream).
    void Run(const Formats::QelData& data, const std::filesystem::path& userFolder, const HdOptions& options,
             const Generator& generator = RealRun);
    // Asks the run to stop at its next check; nothing once it ended.
    void Cancel() { Cancellation.request_stop(); }
    HdProgress& Progress() { return progress_; }
    const HdProgress& Progress() const { return progress_; }

    std::stop_source Cancellation;

private:
    HdProgress progress_;
    std::jthread thread_;
};

class HdMenu {
public:
    // The entries to offer on the host: Make alone for host 0, none for any other.
    static std::vector<HdItem> Items(Host host) {
        if (host == Host::Linux) return {HdItem::Make};
        return {};
    }
};

} // namespace Qel::Game::HdTextures
