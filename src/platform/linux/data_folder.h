#pragma once

#include <optional>
#include <string>

namespace qv {

// Where the trusted list, its temporary copy and the snapshots live: the program folder when the user
// may write there (a portable copy, a build folder), else the folder under the user's home.
std::string chooseDataFolder(const std::string& programFolder, const std::string& homeFolder);

// The user's home folder, or nothing when the system knows none.
std::optional<std::string> homeFolder();

// The folder part of a path, without a trailing "/".
std::string folderOf(const std::string& path);

} // namespace qv
