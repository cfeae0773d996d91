#pragma once
// The HD texture run of the options menu: a job with its own cancellation and progress, and
// the HD entries the Mods page offers. The generator arrives with its own work; until then a
// started job ends at once as failed with "not built yet".
#include <filesystem>
#include <memory>
#include <stop_token>
#include <vector>

#include "formats/QelData.h"
#include "game/tools/hd/HdOptions.h"
#include "game/tools/hd/HdProgress.h"

namespace Qel::Game::HdTextures {

// The HD entries of the Mods page.
enum class HdItem { Make = 0 };

class HdJob {
public:
    // A new job, started; returns at once.
    static std::shared_ptr<HdJob> Start(const Formats::QelData& data, const std::filesystem::path& userFolder,
                                        const HdOptions& options) {
        auto job = std::make_shared<HdJob>();
        job->Run(data, userFolder, options);
        return job;
    }
    // Runs the job to its end; the outcome is only in the progress.
    void Run(const Formats::QelData& data, const std::filesystem::path& userFolder, const HdOptions& options) {
        (void)data;
        (void)userFolder;
        (void)options;
        Progress().Set(HdProgress::Stage::Failed, 0, 0, "not built yet");
    }
    // Asks the run to stop; nothing once it ended.
    void Cancel() { Cancellation.request_stop(); }
    HdProgress& Progress() { return progress_; }

    std::stop_source Cancellation;

private:
    HdProgress progress_;
};

class HdMenu {
public:
    // The entries to offer on the host: Make alone for host 0, none for any other.
    static std::vector<HdItem> Items(int host) {
        if (host == 0) return {HdItem::Make};
        return {};
    }
};

} // namespace Qel::Game::HdTextures
