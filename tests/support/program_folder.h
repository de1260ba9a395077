#pragma once

#include "base/busy_flag.h"
#include "platform/linux/posix_files.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "support/fake_platform.h"
#include "support/temp_folder.h"
#include "trust/trusted_list.h"

#include <memory>
#include <string>
#include <string_view>

namespace qv::test {

// A program folder in a temporary folder with its trusted list and snapshot store, over the real file
// operations behind a layer that fails on demand, and a "bin" folder for the executables under test.
class ProgramFolder {
public:
    explicit ProgramFolder(std::unique_ptr<PathFlavour> pathFlavour = std::make_unique<PosixFlavour>());

    std::string listPath() const { return folder / "trusted.txt"; }
    std::string tempPath() const { return folder / "trustedb.txt"; }
    std::string listText() const { return readFile(listPath()); }
    void setList(std::string_view text) const { writeFile(listPath(), text); }

    // Writes an executable file into the "bin" folder and gives its path.
    std::string program(const std::string& name, std::string_view contents = "program bytes",
                        unsigned mode = 0755);

    TempFolder folder;
    PosixFileSystem real;
    FaultyFileSystem files{real};
    std::unique_ptr<PathFlavour> flavour;
    // A Windows flavour joins its names with "\", which Linux takes for part of a name: its program
    // folder lies inside the temporary folder, so that its snapshots do too.
    std::string programFolder = flavour->separator() == '/' ? folder.path() : folder / "windows";
    SnapshotStore snapshots{files, *flavour, programFolder};
    BusyFlag busy;
    TrustedList list{files, *flavour, snapshots, busy, listPath(), tempPath()};
};

inline std::unique_ptr<PathFlavour> windowsFlavour() {
    return std::make_unique<WindowsFlavour>("C:\\WINDOWS\\");
}

} // namespace qv::test
