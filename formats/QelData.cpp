#include "formats/QelData.h"

#include <filesystem>
#include <system_error>

#include "engine/platform/Environment.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/LocalPaths.h"

namespace Qel::Formats {

QelData::Surroundings QelData::Surroundings::Current() {
    return {Engine::Platform::EnvironmentVariable("QEL_DATA_DIR"), Engine::Platform::ProgramFolder(),
            Engine::Platform::HasDriveLetters()};
}

std::optional<QelData> QelData::Find() {
    return Find(Surroundings::Current());
}

std::optional<QelData> QelData::Find(const Surroundings& surroundings) {
    for (auto& candidate : Candidates(surroundings)) {
        if (IsDataFolder(candidate)) return QelData{std::move(candidate)};
    }
    return std::nullopt;
}

std::vector<std::string> QelData::Candidates(const Surroundings& surroundings) {
    std::vector<std::string> candidates;
    if (surroundings.DataDirVariable && !surroundings.DataDirVariable->empty()) {
        candidates.push_back(*surroundings.DataDirVariable);
    }
    std::string fromFile = LocalPaths::Get("qel", surroundings.ProgramFolder);
    if (!fromFile.empty()) candidates.push_back(fromFile);
    if (!surroundings.ProgramFolder.empty()) {
        std::filesystem::path folder(surroundings.ProgramFolder);
        for (;;) {
            candidates.push_back(folder.string());
            auto parent = folder.parent_path();
            if (parent.empty() || parent == folder) break;
            folder = parent;
        }
    }
    if (surroundings.DriveLetters) {
        candidates.emplace_back("C:/GOG Games/QEL");
        candidates.emplace_back("C:/Program Files (x86)/GOG Galaxy/Games/QEL");
        candidates.emplace_back("C:/Program Files (x86)/Steam/steamapps/common/QEL");
    }
    return candidates;
}

bool QelData::IsDataFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path marker = CaseInsensitivePath::Resolve(folder, MarkerFile);
    return std::filesystem::exists(marker, ec) && !std::filesystem::is_directory(marker, ec);
}

} // namespace Qel::Formats
