#pragma once
// The game's data folder, found once at start-up and read by every loader, which builds its
// paths below Root through CaseInsensitivePath::Resolve.
#include <optional>
#include <string>
#include <utility>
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

    // What the search made of one place it looked at.
    enum class Finding {
        Untested,    // a candidate folder not tested (yet)
        Unset,       // QEL_DATA_DIR is not set, or empty
        NoPathsFile, // there is no paths file next to the program
        NoPathsKey,  // the paths file names no "qel" folder in its [paths] section
        NoFolder,    // the candidate folder does not exist
        NoMarker,    // the candidate folder lacks the marker file
        Data,        // the data folder
    };
    // One place of the search, in its order: a candidate folder (Folder set), or a source that
    // gave none (Folder empty).
    struct Place {
        std::string Folder;
        // Where the folder came from ("QEL_DATA_DIR", "qel in /p/qel_paths.cfg", "the program's
        // folder", ...); for a source that gave none, the source itself.
        std::string Origin;
        Finding Found = Finding::Untested;
        bool operator==(const Place&) const = default;
        // One line for the player: "/x (QEL_DATA_DIR): no such folder".
        std::string Text() const;
    };
    // A search: the data folder found, and every place looked at up to it.
    struct Search;

    // The folder exactly as the winning candidate was given.
    std::string Root;

    // The first candidate folder that holds the marker file, or none. A paths file that
    // exists but cannot be read throws IoError.
    static std::optional<QelData> Find();
    static std::optional<QelData> Find(const Surroundings& surroundings);
    // The same search, with the record of every place looked at and what it held.
    static Search Look(const Surroundings& surroundings);
    // The places in the order they are looked at, candidates untested: QEL_DATA_DIR (when not
    // empty), the "qel" entry of the paths file (when not empty), the program's folder and each
    // of its parents up to the root, then the usual install folders on hosts with drive letters.
    static std::vector<Place> Places(const Surroundings& surroundings);
    // The candidate folders of Places, in order.
    static std::vector<std::string> Candidates(const Surroundings& surroundings);
    static bool IsDataFolder(const std::string& folder);
    // NoFolder, NoMarker or Data for a candidate folder.
    static Finding Test(const std::string& folder);
};

struct QelData::Search {
    std::optional<QelData> Found;
    std::vector<Place> Places;
    Search() = default;
    // A result without a record of places, as stand-ins of the search give it.
    Search(std::optional<QelData> found) : Found(std::move(found)) {}
};

} // namespace Qel::Formats
