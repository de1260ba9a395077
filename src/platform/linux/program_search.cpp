#include "platform/linux/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> resolveProgram(const std::string& program, std::string_view searchPath) {
    return findProgram(program, searchPath, isExecutableFile);
}

} // namespace qv
