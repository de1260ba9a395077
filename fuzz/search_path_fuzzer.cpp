// Colon-separated lists from the environment: PATH as programs are looked up in it, XDG_DATA_DIRS as
// the application folders come from it, and the XDG folders read from variables.
#include "check.h"
#include "platform/linux/search_path.h"
#include "platform/linux/xdg_folders.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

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

    // A path names itself when absolute and nothing when relative, and no file is asked about; a bare
    // name is found only in an absolute folder of the list, as the first file there that may be run.
    // No file's path holds a NUL.
    const std::size_t runnableAsked = input.ConsumeIntegral<std::uint8_t>();
    std::vector<std::string> asked;
    const auto runnable = [&](const std::string& path) {
        asked.push_back(path);
        return asked.size() > runnableAsked;
    };
    const auto found = findProgram(program, list, runnable);
    const bool fileName = program.find('\0') == std::string::npos;
    if (program.find('/') != std::string::npos) {
        QV_FUZZ_CHECK(found == (isAbsolute(program) && fileName ? std::optional(program) : std::nullopt));
        QV_FUZZ_CHECK(asked.empty());
    } else {
        std::vector<std::string> candidates;
        for (const std::string_view folder : elements) {
            if (isAbsolute(folder) && fileName && !program.empty()) {
                candidates.push_back(joinedPath(folder, program));
            }
        }
        // The candidates are asked in order until one may be run.
        QV_FUZZ_CHECK(asked.size() <= candidates.size());
        QV_FUZZ_CHECK(std::equal(asked.begin(), asked.end(), candidates.begin()));
        QV_FUZZ_CHECK(found ? !asked.empty() && *found == asked.back() : asked.size() == candidates.size());
    }

    // Variables with any text give absolute folders only. Text with a NUL cannot be a variable's.
    if (list.find('\0') == std::string::npos) {
        const std::optional<std::string> home = "/home/fuzz";
        for (const char* variable : {list.c_str(), static_cast<const char*>(nullptr)}) {
            for (const std::string& folder : applicationFolders(variable, variable, home)) {
                QV_FUZZ_CHECK(isAbsolute(folder) && folder.ends_with("/applications"));
            }
            const auto autostart = autostartFolder(variable, home);
            QV_FUZZ_CHECK(autostart && isAbsolute(*autostart) && autostart->ends_with("/autostart"));
            for (const auto& folder : {dataHomeFolder(variable, home), configHomeFolder(variable, home)}) {
                QV_FUZZ_CHECK(folder && isAbsolute(*folder));
            }
            // Without a home folder, only an absolute variable names a folder.
            QV_FUZZ_CHECK(dataHomeFolder(variable, std::nullopt).has_value() ==
                          (variable != nullptr && isAbsolute(variable)));
        }
    }
    return 0;
}
