/*
 * Thin front over DataSearch: Find and IsDataFolder hand the search and the marker test to it, and
 * Candidates lists its places. The parameterless Find reads the host through
 * Surroundings::Current, so a caller can pass its own surroundings instead.
 */
#include "formats/QelData.h"

#include "engine/platform/Environment.h"
#include "formats/DataSearch.h"

namespace Qel::Formats {

QelData::Surroundings QelData::Surroundings::Current() {
    return {Engine::Platform::EnvironmentVariable("QEL_DATA_DIR"), Engine::Platform::ProgramFolder(),
            Engine::Platform::HasDriveLetters()};
}

std::optional<QelData> QelData::Find() {
    return Find(Surroundings::Current());
}

std::optional<QelData> QelData::Find(const Surroundings& surroundings) {
    return DataSearch::Look(surroundings).Found;
}

std::vector<std::string> QelData::Candidates(const Surroundings& surroundings) {
    std::vector<std::string> candidates;
    // Only places still marked Untested become candidates, and their folders are moved out of the
    // throwaway list.
    for (DataSearch::Place& place : DataSearch::PlacesOf(surroundings))
        if (place.Found == DataSearch::Finding::Untested) candidates.push_back(std::move(place.Folder));
    return candidates;
}

bool QelData::IsDataFolder(const std::string& folder) {
    return DataSearch::Test(folder) == DataSearch::Finding::Data;
}

} // namespace Qel::Formats
