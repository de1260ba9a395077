// Until the windows exist, qvmon runs one full scan and prints what it found.

#include "app/terminal_text.h"
#include "platform/data_folder.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/proc_processes.h"
#include "scan/busy_flag.h"
#include "scan/scan.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/trusted_list.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

void printList(const char* title, const std::string& list) {
    std::printf("%s:\n", title);
    std::size_t start = 0;
    while (start < list.size()) {
        const auto end = list.find("\r\n\r\n", start);
        std::printf("  %s\n", qv::printable(list.substr(start, end - start)).c_str());
        if (end == std::string::npos) {
            break;
        }
        start = end + 4;
    }
}

} // namespace

int main() {
    qv::LinuxProcesses processes;
    const auto ownPath = processes.ownExecutable();
    if (!ownPath) {
        std::fprintf(stderr, "This program requires Linux with the /proc file system\n");
        return 1;
    }
    const auto home = qv::homeFolder();
    if (!home) {
        std::fprintf(stderr, "qvmon: the system names no home folder for this user\n");
        return 1;
    }
    const std::string dataFolder = qv::chooseDataFolder(qv::folderOf(*ownPath), *home);

    qv::PosixFileSystem files;
    qv::PosixFlavour flavour;
    files.makeFolder(dataFolder, 0700);
    files.makeFolder(flavour.cacheFolder(dataFolder), 0700);
    qv::SnapshotStore snapshots(files, flavour, dataFolder);
    qv::BusyFlag busy;
    qv::TrustedList trusted(files, flavour, snapshots, busy, dataFolder + "/trusted.txt",
                            dataFolder + "/trustedb.txt");
    if (!snapshots.fileExists(trusted.path())) {
        if (const auto error = files.append(trusted.path(), {})) {
            std::fprintf(stderr, "qvmon: cannot create %s: %s\n", qv::printable(trusted.path()).c_str(),
                         error.message().c_str());
        }
    }

    qv::Scanner scanner(processes, trusted, snapshots, flavour, *ownPath, [](const std::string& note) {
        std::printf("note: %s\n", qv::printable(note).c_str());
    });
    if (!scanner.scan(qv::ScanKind::Fallback)) {
        std::fprintf(stderr, "qvmon: the running processes cannot be listed\n");
        return 1;
    }
    const qv::ScanResults& results = scanner.results();
    std::printf("data folder: %s\n\n", qv::printable(dataFolder).c_str());
    static constexpr const char* kStates[] = {"", "trusted", "changed", "unknown"};
    for (const qv::ProcessRow& row : results.rows) {
        std::printf("%-8s %-8s %-7u %-20s %s\n", row.key().c_str(), kStates[static_cast<int>(row.icon)],
                    row.id, qv::printable(row.image.name).c_str(), qv::printable(row.image.path).c_str());
    }
    std::printf("\n");
    printList("unknownList", results.unknownList);
    printList("changedList", results.changedList);
    return 0;
}
