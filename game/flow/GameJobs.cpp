// The one-shot jobs of the command line: the download test, the HD texture run and the asset
// export. They run before any window exists and print on the standard streams only.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/AtomicFile.h"
#include "engine/platform/Environment.h"
#include "engine/platform/HttpDownload.h"
#include "engine/platform/Sha256.h"
#include "game/flow/Game.h"
#include "game/menu/Ui.h"
#include "game/tools/hd/HdGenerator.h"
#include "game/tools/mods/AssetExport.h"

namespace Qel::Game::Flow {

namespace {

// The message of the last exception of a chain of nested ones.
std::string InnermostMessage(std::exception_ptr error) {
    // Stays "unknown error" when the first exception is not a std::exception. Otherwise it ends as
    // the what() of the deepest std::exception reached: a runtime_error "download" thrown with a
    // nested runtime_error "timeout" gives "timeout".
    std::string message = "unknown error";
    while (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
            // Cleared first, so the loop ends unless rethrow_if_nested below finds a nested
            // exception to follow.
            error = nullptr;
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                error = std::current_exception();
            }
        } catch (...) {
            // A link that is not a std::exception ends the walk and keeps the message gathered so
            // far.
            error = nullptr;
        }
    }
    return message;
}

std::filesystem::path JobUserFolder() {
    // The variable wins over the folder choice whenever it is set, even to an empty value.
    std::optional<std::string> asked = Engine::Platform::EnvironmentVariable(Game::UserFolderVariable);
    return asked ? std::filesystem::path(*asked) : Game::UserFolder();
}

} // namespace

int Game::DownloadTest(const std::string& url) {
    std::error_code error;
    // The error_code overload keeps a missing temporary folder from throwing; the current folder
    // is used instead.
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = ".";
    return DownloadTest(url, folder);
}

int Game::DownloadTest(const std::string& url, const std::filesystem::path& temporaryFolder) {
    // The clock reading plus a counter shared by every call make each call's file name differ,
    // even for two calls in the same nanosecond.
    static std::atomic<int> counter{0};
    const std::filesystem::path file =
        temporaryFolder / Engine::Cat("qel-download-", Engine::Clock::System().Nanoseconds(), "-", counter++, ".bin");
    int code = 0;
    try {
        // Any std::exception from the download or the read becomes exit code 1 with one line on
        // the error stream.
        Engine::HttpDownload::Save(url, file);
        const std::vector<std::uint8_t> bytes = Engine::ReadAllBytes(file);
        std::cout << "Downloaded " << bytes.size() << " bytes, SHA-256 " << Engine::Sha256::HexOf(bytes) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "Download failed: " << e.what() << "\n";
        code = 1;
    }
    std::error_code error;
    // Removed whether the download worked or not; a failed removal is ignored through the
    // error_code.
    std::filesystem::remove(file, error);
    return code;
}

int Game::UpscaleTextures(const Formats::QelData& data, const HdTextures::HdOptions& options) {
    return UpscaleTextures(data, options, HdTextures::HdGenerator::Run, JobUserFolder());
}

int Game::UpscaleTextures(const Formats::QelData& data, const HdTextures::HdOptions& options, const HdRun& run,
                          const std::filesystem::path& userFolder) {
    // The settings' upscaler address and checksum replace the source the command line's options
    // carried.
    const Flow::Settings settings = Settings::Load(userFolder / Menu::Ui::SettingsFile);
    HdTextures::HdOptions asked = options;
    asked.Source = HdTextures::UpscalerSource::Of(settings.upscaler_url, settings.upscaler_sha256);
    HdTextures::HdProgress progress;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::string summary;
    std::exception_ptr failure;
    // The job gets the thread's stop token as its cancellation. Its result or exception is kept
    // for after the join, and done is set under the mutex so the wait below cannot miss it.
    std::jthread job([&](std::stop_token cancel) {
        try {
            summary = run(data, userFolder, asked, progress, cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::string printed;
    // Wakes when the job ends or after one second, and prints the progress text only when it
    // differs from the last one printed, so a slow step prints its line once rather than every
    // second.
    for (bool finished = false; !finished;) {
        {
            std::unique_lock lock(mutex);
            finished = ended.wait_for(lock, std::chrono::milliseconds(1000), [&] { return done; });
        }
        const std::string text = progress.Describe();
        if (text != printed) {
            std::cout << text << "\n";
            printed = text;
        }
    }
    // The join orders the job's writes to summary and failure before they are read below.
    job.join();
    // A failed run reports only the innermost nested message and gives exit code 1.
    if (failure) {
        std::cerr << "HD textures failed: " << InnermostMessage(failure) << "\n";
        return 1;
    }
    std::cout << "HD textures: " << summary << "\n";
    return 0;
}

int Game::ExportAssets(const Formats::QelData& data, const std::string& folder) {
    // The job prints its progress first: the summary line follows it.
    const std::string summary = Mods::AssetExport::Run(data, folder);
    // Exceptions from the export are not caught here; a finished export always gives 0.
    std::cout << "Exported to " << folder << ": " << summary << "\n";
    return 0;
}

} // namespace Qel::Game::Flow
