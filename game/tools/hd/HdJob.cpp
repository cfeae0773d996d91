#include "game/tools/hd/HdJob.h"

#include <exception>
#include <iostream>
#include <system_error>

#include "engine/core/Errors.h"
#include "engine/diagnostics/Log.h"
#include "game/tools/hd/HdGenerator.h"

namespace Qel::Game::HdTextures {
namespace {

// Ends the job as failed: the whole error on the error stream, its message's first line in
// the progress.
void Fail(HdProgress& progress, std::exception_ptr error, const std::string& message) {
    std::cerr << "HD textures failed: " + Engine::Diagnostics::Log::Describe(error) + "\n" << std::flush;
    progress.Set(HdProgress::Stage::Failed, 0, 0, message.substr(0, message.find('\n')));
}

} // namespace

std::string HdJob::RealRun(const Formats::QelData& data, const std::filesystem::path& userFolder,
                           const HdOptions& options, HdProgress& progress, std::stop_token cancel) {
    return HdGenerator::Run(data, userFolder, options, progress, std::move(cancel));
}

HdJob::~HdJob() {
    // The last owner is the job's own thread, ending: it cannot join itself.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) thread_.detach();
}

std::shared_ptr<HdJob> HdJob::Start(const Formats::QelData& data, const std::filesystem::path& userFolder,
                                    const HdOptions& options, Generator generator) {
    auto job = std::make_shared<HdJob>();
    try {
        job->thread_ = std::jthread([job, data, userFolder, options, generator = std::move(generator)] {
            job->Run(data, userFolder, options, generator);
        });
    } catch (const std::system_error& e) {
        // No thread to run on: the job ends as a failed run does.
        Fail(job->progress_, std::current_exception(), e.what());
    }
    return job;
}

void HdJob::Run(const Formats::QelData& data, const std::filesystem::path& userFolder, const HdOptions& options,
                const Generator& generator) {
    const std::stop_token token = Cancellation.get_token();
    try {
        generator(data, userFolder, options, progress_, token);
    } catch (const Engine::OperationCanceled&) {
        progress_.Set(HdProgress::Stage::Cancelled, 0, 0, "");
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        std::string message = "unknown error";
        try {
            throw;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        Fail(progress_, error, message);
    }
}

} // namespace Qel::Game::HdTextures
