#pragma once
// The search for the data folder with its record: every place looked at, in order, and what
// each held, so that a failed search can tell the player where it looked.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/QelData.h"

namespace Qel::Formats {

struct DataSearch {
    // What the search made of one place.
    enum class Finding {
        Untested,    // a candidate folder not tested (yet)
        Unset,       // QEL_DATA_DIR is not set, or empty
        NoPathsFile, // there is no paths file next to the program
        NoPathsKey,  // the paths file names no "qel" folder in its [paths] section
        NoFolder,    // the candidate folder does not exist
        NoMarker,    // the candidate folder lacks the marker file
        Data,        // the data folder
    };
    // One place of the search: a candidate folder (Folder set), or a source that gave none
    // (Folder empty).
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

    std::optional<QelData> Found;
    std::vector<Place> Places; // up to the data folder, when one was found

    DataSearch() = default;
    // A result without a record of places, as stand-ins of the search give it.
    DataSearch(std::optional<QelData> found) : Found(std::move(found)) {}

    // Tests the candidates in order up to the first that holds the marker file. A paths file
    // that exists but cannot be read throws IoError.
    static DataSearch Look(const QelData::Surroundings& surroundings);
    // The places in the order they are looked at, candidates untested: QEL_DATA_DIR, the "qel"
    // entry of the paths file, the program's folder and each of its parents up to the root,
    // then the usual install folders on hosts with drive letters.
    static std::vector<Place> PlacesOf(const QelData::Surroundings& surroundings);
    // NoFolder, NoMarker or Data for a candidate folder.
    static Finding Test(const std::string& folder);
};

} // namespace Qel::Formats
