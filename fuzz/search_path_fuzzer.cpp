// Colon-separated lists from the environment: PATH as programs are looked up in it, XDG_DATA_DIRS as
// the application folders come from it, and the XDG folders read from variables.
#include "check.h"
#include "platform/linux/program_search.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_desktop_entries.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace qv;

bool isAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string list = input.ConsumeRandomLengthString(size);
    const std::string program = input.ConsumeRandomLengthString(size);

    // The elements, joined again by colons, are the list.
    const auto elements = pathElements(list);
    QV_FUZZ_CHECK(elements.size() == static_cast<std::size_t>(std::count(list.begin(), list.end(), ':')) + 1);
    std::string joined;
    for (const std::string_view element : elements) {
        QV_FUZZ_CHECK(element.find(':') == std::string_view::npos);
        joined.append(element).append(":");
    }
    joined.pop_back();
    QV_FUZZ_CHECK(joined == list);

    // A path names itself when absolute and nothing when relative; a bare name is found only in an
    // absolute folder of the list, as an executable file there. No file's path holds a NUL.
    const bool fileName = program.find('\0') == std::string::npos;
    if (program.find('/') != std::string::npos) {
        QV_FUZZ_CHECK(resolveProgram(program, list) ==
                      (isAbsolute(program) && fileName ? std::optional(program) : std::nullopt));
    } else if (const auto found = resolveProgram(program, list)) {
        QV_FUZZ_CHECK(fileName);
        QV_FUZZ_CHECK(std::any_of(elements.begin(), elements.end(), [&](std::string_view folder) {
            return isAbsolute(folder) && *found == joinedPath(folder, program);
        }));
        QV_FUZZ_CHECK(isExecutableFile(*found));
    }

    // Variables with any text give absolute folders only. Text with a NUL cannot be a variable's.
    if (list.find('\0') == std::string::npos) {
        ::setenv("XDG_DATA_DIRS", list.c_str(), 1);
        ::setenv("XDG_DATA_HOME", list.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", list.c_str(), 1);
        for (const std::string& folder : defaultApplicationFolders()) {
            QV_FUZZ_CHECK(isAbsolute(folder) && folder.ends_with("/applications"));
        }
        const auto autostart = defaultAutostartFolder();
        QV_FUZZ_CHECK(!autostart || (isAbsolute(*autostart) && autostart->ends_with("/autostart")));
    }
    return 0;
}
