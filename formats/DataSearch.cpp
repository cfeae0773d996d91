/*
 * Finds the game's data folder. PlacesOf builds an ordered list of candidate places: the
 * environment variable, the local paths file, the program's folder and the folders above it, and
 * usual install folders. Look tests each place in turn and stops at the first one that holds the
 * marker file. Every place examined is kept with its finding, so Text can report why each one
 * failed.
 */
#include "formats/DataSearch.h"

#include <filesystem>
#include <system_error>

#include "engine/core/Format.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/LocalPaths.h"

namespace Qel::Formats {

// A place that never had a folder (unset variable, missing file or missing key) is described by
// its origin alone; every other place names its folder, then its origin.
std::string DataSearch::Place::Text() const {
    switch (Found) {
    case Finding::Unset: return Engine::Cat(Origin, ": not set");
    case Finding::NoPathsFile: return Engine::Cat(Origin, ": no such file");
    case Finding::NoPathsKey: return Engine::Cat(Origin, ": no qel line in its [paths] section");
    default: break;
    }
    std::string text = Engine::Cat(Folder, " (", Origin, ")");
    switch (Found) {
    case Finding::NoFolder: return text + ": no such folder";
    case Finding::NoMarker: return Engine::Cat(text, ": a folder without the game's data (no ", QelData::MarkerFile, ")");
    case Finding::Data: return text + ": the game's data";
    default: return text;
    }
}

DataSearch DataSearch::Look(const QelData::Surroundings& surroundings) {
    DataSearch search;
    for (Place& place : PlacesOf(surroundings)) {
        // A place already given a finding by PlacesOf is not tested again. The search stops at the
        // first place with data, so the places after it are never kept.
        if (place.Found == Finding::Untested) place.Found = Test(place.Folder);
        if (place.Found == Finding::Data) search.Found = QelData{place.Folder};
        search.Places.push_back(std::move(place));
        if (search.Found) break;
    }
    return search;
}

std::vector<DataSearch::Place> DataSearch::PlacesOf(const QelData::Surroundings& surroundings) {
    std::vector<Place> places;
    const char* variable = "QEL_DATA_DIR";
    // An empty variable is treated as unset.
    if (surroundings.DataDirVariable && !surroundings.DataDirVariable->empty())
        places.push_back({*surroundings.DataDirVariable, variable});
    else
        places.push_back({"", variable, Finding::Unset});

    const std::string file = LocalPaths::PathIn(surroundings.ProgramFolder);
    std::optional<std::string> text = LocalPaths::Read(surroundings.ProgramFolder);
    // The file is read only once. An empty result from Parse is reported as a missing qel line.
    std::string fromFile = text ? LocalPaths::Parse(*text, "qel") : std::string();
    if (!text) places.push_back({"", file, Finding::NoPathsFile});
    else if (fromFile.empty()) places.push_back({"", file, Finding::NoPathsKey});
    else places.push_back({std::move(fromFile), "qel in " + file});

    if (!surroundings.ProgramFolder.empty()) {
        std::filesystem::path folder(surroundings.ProgramFolder);
        places.push_back({folder.string(), "the program's folder"});
        // Climbs to the root: a root's parent is itself and a relative name's parent is empty, and
        // either one stops the loop. For /opt/qel/bin this adds /opt/qel, /opt and /.
        for (auto parent = folder.parent_path(); !parent.empty() && parent != folder; parent = folder.parent_path()) {
            folder = parent;
            places.push_back({folder.string(), "above the program's folder"});
        }
    }
    // The fixed install folders are added only when the surroundings report drive letters.
    if (surroundings.DriveLetters) {
        for (const char* install : {"C:/GOG Games/QEL", "C:/Program Files (x86)/GOG Galaxy/Games/QEL",
                                    "C:/Program Files (x86)/Steam/steamapps/common/QEL"})
            places.push_back({install, "a usual install folder"});
    }
    return places;
}

DataSearch::Finding DataSearch::Test(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return Finding::NoFolder;
    // The marker's spelling is resolved against the disk, so a file with different case still
    // counts; a directory with that name does not.
    std::filesystem::path marker = CaseInsensitivePath::Resolve(folder, QelData::MarkerFile);
    return std::filesystem::exists(marker, ec) && !std::filesystem::is_directory(marker, ec) ? Finding::Data
                                                                                           : Finding::NoMarker;
}

} // namespace Qel::Formats
