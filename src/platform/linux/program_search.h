#pragma once

#include "platform/linux/search_path.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A regular file we may run.
bool isExecutableFile(const std::string& path);

// `program` as the session would find it (findProgram), a bare name found as an executable regular file.
std::optional<std::string> resolveProgram(const std::string& program, std::string_view searchPath);

} // namespace qv
