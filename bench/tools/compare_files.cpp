// qv-compare-files: SnapshotStore::compareFiles as a command, to set beside `cmp a b`. Exits as cmp
// does: 0 for the same bytes, 1 for different ones (with a line saying so), 2 when either file cannot
// be read.

#include "base/display_text.h"
#include "platform/linux/posix_files.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv-compare-files FILE1 FILE2\n");
        return 2;
    }
    qv::PosixFileSystem files;
    qv::PosixFlavour flavour;
    // compareFiles never looks in the cache folder, so the store needs none.
    qv::SnapshotStore snapshots(files, flavour, {});
    switch (snapshots.compareFiles(argv[1], argv[2])) {
    case qv::Match::Equal:
        return 0;
    case qv::Match::Different:
        std::printf("%s %s differ\n", qv::displayText(argv[1]).c_str(), qv::displayText(argv[2]).c_str());
        return 1;
    default:
        std::fprintf(stderr, "qv-compare-files: %s or %s cannot be read\n", qv::displayText(argv[1]).c_str(),
                     qv::displayText(argv[2]).c_str());
        return 2;
    }
}
