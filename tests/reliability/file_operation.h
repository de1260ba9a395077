#pragma once

#include "platform/files.h"

#include <string>
#include <string_view>

namespace qv::test {

// Runs one of the file operations the reliability tests check over `files`, with the data folder
// `programFolder`: "trust" and "revoke" of `executable` in the trusted list, "writeSign" (its snapshot)
// and "restore" (the snapshot back over it). False for an unknown name.
bool runFileOperation(std::string_view operation, FileSystem& files, const std::string& programFolder,
                      const std::string& executable);

} // namespace qv::test
