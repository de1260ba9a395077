#include "platform/linux/search_path.h"

namespace qv {

std::vector<std::string_view> pathElements(std::string_view list) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto colon = list.find(':');
        parts.push_back(list.substr(0, colon));
        if (colon == std::string_view::npos) {
            return parts;
        }
        list.remove_prefix(colon + 1);
    }
}

std::string joinedPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::optional<std::string> findProgram(const std::string& program, std::string_view searchPath,
                                       const std::function<bool(const std::string&)>& runnable) {
    // No file's name holds a NUL: the system would read the name up to it, and so find another file.
    if (program.empty() || program.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    if (program.find('/') != std::string::npos) {
        // A relative path would be taken from the launcher's working folder, which is not ours to know.
        return program.front() == '/' ? std::optional(program) : std::nullopt;
    }
    for (const std::string_view folder : pathElements(searchPath)) {
        // Empty and relative elements name the launcher's working folder too.
        if (folder.empty() || folder.front() != '/') {
            continue;
        }
        std::string candidate = joinedPath(folder, program);
        if (runnable(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace qv
