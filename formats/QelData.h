#pragma once
// The game's data folder, found once at start-up and read by every loader, which builds its
// paths below Root through CaseInsensitivePath::Resolve.
#include <optional>
#include <string>
#include <vector>

namespace Qel::Formats {

class QelData {
public:
    // The file whose presence marks a data folder.
    static constexpr const char* MarkerFile = "TRAVERSE/TRAVSPRT.BNI";

    // What the search looks at; Current() asks the platform.
    struct Surroundings {
        std::optional<std::string> DataDirVariable; // QEL_DATA_DIR, when set
        std::string ProgramFolder;
        bool DriveLetters = false; // whether "C:/..." names a drive on this host
        static Surroundings Current();
    };

    // The folder exactly as the winning candidate was given.
    std::string Root;

    // The first candidate folder that holds the marker file, or none. A paths file that
    // exists but cannot be read throws IoError.
    static std::optional<QelData> Find();
    static std::optional<QelData> Find(const Surroundings& surroundings);
    // The candidates in the order they are tested: QEL_DATA_DIR (when not empty), the "qel"
    // entry of the paths file (when not empty), the program's folder and each of its parents
    // up to the root, then the usual install folders on hosts with drive letters.
    static std::vector<std::string> Candidates(const Surroundings& surroundings);
    static bool IsDataFolder(const std::string& folder);
};

} // namespace Qel::Formats
