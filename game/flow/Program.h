#pragma once
// The program's start-up: the option table of the command line, the answer to "--help", the
// one-shot jobs, the data folder search, the two option records and the run of the Game.
//
// Decide is a pure function of the arguments and the surroundings (environment, data folder and
// beta demo finders, the sink of its notices): it gives either what to print and the exit code, a
// one-shot job, or the records to start the Game with. Main runs what Decide gives.
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/MissingRequirement.h"
#include "engine/diagnostics/Log.h"
#include "formats/DataSearch.h"
#include "formats/QelData.h"
#include "game/flow/Game.h"
#include "game/flow/GameOptions.h"
#include "game/tools/hd/HdOptions.h"

namespace Qel::Game::Flow {

class Program {
public:
    // What start-up asks of the process's surroundings; Current() asks the platform.
    struct Surroundings {
        std::function<std::optional<std::string>(std::string_view)> Environment;
        // The data folder search, with the places it looked at.
        std::function<Formats::DataSearch()> FindData;
        // Whether the 1996 beta demo is found for the data folder.
        std::function<bool(const Formats::QelData&)> FindBeta;
        // Takes a notice that does not end start-up (one line, without its line end); Current()
        // prints it on the error stream.
        std::function<void(const std::string&)> Notice;
        static Surroundings Current();
    };

    enum class Stream { Output, Error };
    // Start-up ends here: print Text (its line ends included) on the stream and exit with Code.
    struct Ending {
        Stream Where = Stream::Error;
        std::string Text{};
        int Code = 1;
        bool operator==(const Ending&) const = default;
    };
    struct DownloadJob {
        std::string Url{};
    };
    struct UpscaleJob {
        Formats::QelData Data;
        HdTextures::HdOptions Options;
    };
    struct ExportJob {
        Formats::QelData Data;
        std::string Folder{};
    };
    struct Launch {
        Formats::QelData Data;
        GameOptions Options;
    };
    using Plan = std::variant<Ending, DownloadJob, UpscaleJob, ExportJob, Launch>;

    // A refused option value: its one line names the option ("--level: not a whole number: ...").
    class Refused : public std::invalid_argument {
    public:
        using std::invalid_argument::invalid_argument;
    };

    static constexpr const char* NoDataText =
        "QEL data not found: install QEL (GOG/Steam), put this folder in it, set QEL_DATA_DIR, or name it as qel in "
        "qel_paths.cfg next to the program.";
    static constexpr const char* NoBetaText =
        "The 1996 beta demo not found: set QEL_BETA_DIR, or name it as beta in qel_paths.cfg next to the program.";
    static constexpr const char* StereoText = "--stereo: off, sbs, sbsfull, crossview, int, intr, tab, tabr or vr";

    // The option table of the arguments (the program's name not among them): every argument
    // that begins with "--", split at its first "=". Throws Refused for a name given twice.
    explicit Program(const std::vector<std::string>& arguments);

    // The names of the table that no option has, in the order given; they are ignored.
    const std::vector<std::string>& Unknown() const { return unknown_; }

    // Whether the option is given, and its value ("" when given without "=").
    bool Has(std::string_view name) const;
    std::optional<std::string> Value(std::string_view name) const;
    // The option read as a whole number, none when it is absent; throws Refused when it is given
    // with a value that is no whole number (the empty value of a bare option included).
    std::optional<std::int32_t> Number(std::string_view name) const;
    // The option read as a decimal number (comma group separators allowed), as Number does.
    std::optional<float> Decimal(std::string_view name) const;

    // The usage text: its lines joined by LF, without a line end after the last.
    static std::string UsageText();

    // Start-up up to the creation of the Game.
    static Plan Decide(const std::vector<std::string>& arguments, const Surroundings& surroundings);

    // The whole run with the platform's surroundings and the Game.
    static int Main(const std::vector<std::string>& arguments) {
        return Main<Game>(arguments, Surroundings::Current());
    }

    // The whole run with a game type G (the Game, or a test's stand-in): an ending is printed,
    // a job runs and gives its code, a game is created, run and disposed (also when Run fails)
    // and gives 0, or 1 when its run could not start (a "--load" that finds no save). Something
    // the machine lacks (SDL3, a display, a Vulkan driver) prints its own line and gives 1; every
    // other error that escapes prints the one "Unhandled exception: " line and gives 1.
    template <class G> static int Main(const std::vector<std::string>& arguments, const Surroundings& surroundings) {
        try {
            Plan plan = Decide(arguments, surroundings);
            if (auto* ending = std::get_if<Ending>(&plan)) {
                std::ostream& stream = ending->Where == Stream::Output ? std::cout : std::cerr;
                stream << ending->Text << std::flush;
                return ending->Code;
            }
            if (auto* job = std::get_if<DownloadJob>(&plan)) return G::DownloadTest(job->Url);
            if (auto* job = std::get_if<UpscaleJob>(&plan)) return G::UpscaleTextures(job->Data, job->Options);
            if (auto* job = std::get_if<ExportJob>(&plan)) return G::ExportAssets(job->Data, job->Folder);
            auto& launch = std::get<Launch>(plan);
            G game(std::move(launch.Data), std::move(launch.Options));
            bool started = false;
            try {
                started = game.Run();
            } catch (...) {
                game.Dispose();
                throw;
            }
            game.Dispose();
            return started ? 0 : 1;
        } catch (const Engine::MissingRequirement& missing) {
            std::cerr << missing.what() << '\n' << std::flush;
            return 1;
        } catch (...) {
            Engine::Diagnostics::Log::ReportUnhandled(std::current_exception());
            return 1;
        }
    }

private:
    // Whether the option table lists the name; reading a name it does not list is a fault of
    // this program, not of its arguments.
    static bool Listed(std::string_view name);
    std::map<std::string, std::string, std::less<>>::const_iterator Find(std::string_view name) const;

    std::map<std::string, std::string, std::less<>> options_;
    std::vector<std::string> unknown_;
};

} // namespace Qel::Game::Flow
