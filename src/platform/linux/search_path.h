#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The elements of a colon-separated list such as PATH, empty ones included.
std::vector<std::string_view> pathElements(std::string_view list);
// `name` in `folder`, with one "/" between them.
std::string joinedPath(std::string_view folder, std::string_view name);

// `program` as the session would find it: an absolute path as it is, found or not; a bare name as the
// first file of that name in the absolute folders of `searchPath` that `runnable` accepts, asked in
// that order. Nothing for a relative path with a "/", for a name that no folder holds, and for any text
// with a NUL in it.
std::optional<std::string> findProgram(const std::string& program, std::string_view searchPath,
                                       const std::function<bool(const std::string&)>& runnable);

} // namespace qv
