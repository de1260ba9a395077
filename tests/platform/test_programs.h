#pragma once

#include "support/temp_folder.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::test {

// Small programs of the system; the live tests run copies of them from temporary folders.
inline const std::string kSleep = "/usr/bin/sleep";
inline const std::string kShell = "/bin/sh";

// Copies the program at `from` to `to`, executable, with `trailer` added: the loader ignores bytes
// after an ELF file's contents, so a trailer makes two copies that run alike but differ.
inline void copyExecutable(const std::string& from, const std::string& to, std::string_view trailer = {}) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    if (!trailer.empty()) {
        std::ofstream out(to, std::ios::binary | std::ios::app);
        out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + to);
        }
    }
    if (::chmod(to.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot make " + to + " executable");
    }
}

// The fields of /proc/<pid>/stat after the name, or nothing when the process is gone.
inline std::optional<std::string> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The name in parentheses may hold anything; the fields follow its last closing parenthesis.
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) {
        return std::nullopt;
    }
    return line.substr(line.rfind(')') + 1);
}

// The state letter of a process ('R', 'S', 'Z' ...), or nothing when it is gone.
inline std::optional<char> processState(pid_t pid) {
    const auto fields = statFields(pid);
    std::istringstream in(fields.value_or(""));
    char state = 0;
    return in >> state ? std::optional(state) : std::nullopt;
}

// The id of a process's parent, or nothing when it is gone.
inline std::optional<pid_t> parentOf(pid_t pid) {
    const auto fields = statFields(pid);
    std::istringstream in(fields.value_or(""));
    char state = 0;
    pid_t parent = 0;
    return in >> state >> parent ? std::optional(parent) : std::nullopt;
}

} // namespace qv::test
