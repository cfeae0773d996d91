#pragma once
// Data paths spelled as the game spells them ("TRAVERSE/TRAVSPRT.BNI") resolved against the
// spelling found on disk, for file systems that do not ignore case. No cache: each call lists
// the folders it passes through.
#include <string>
#include <string_view>

namespace Qel::Formats::CaseInsensitivePath {

// The relative path ("/" or "\" separated, empty pieces ignored) joined below the root, each
// piece spelled as found on disk. Never fails; the result need not exist.
std::string Resolve(std::string_view root, std::string_view relative);
// The spelling of the name inside the folder: the exact spelling when present, else the
// first entry enumerated that matches ignoring case, else the name as given.
std::string Match(std::string_view folder, std::string_view name);

} // namespace Qel::Formats::CaseInsensitivePath
