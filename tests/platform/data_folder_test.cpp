#include "platform/linux/data_folder.h"
#include "support/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(FolderOf, TakesEverythingBeforeTheLastSlash) {
    EXPECT_EQ(folderOf("/usr/bin/qvmon"), "/usr/bin");
    EXPECT_EQ(folderOf("/qvmon"), "/");
    EXPECT_EQ(folderOf("qvmon"), ".");
    EXPECT_EQ(folderOf("/opt/My App /qvmon"), "/opt/My App ");
}

TEST(ChooseDataFolder, UsesTheProgramFolderWhenItIsWritable) {
    test::TempFolder folder;
    EXPECT_EQ(chooseDataFolder(folder.path(), "/home/someone"), folder.path());
}

TEST(ChooseDataFolder, FallsBackToTheHomeFolderWhenTheProgramFolderIsNotWritable) {
    test::TempFolder folder;
    const std::string readOnly = folder / "installed";
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    if (::access(readOnly.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore file modes";
    }
    EXPECT_EQ(chooseDataFolder(readOnly, "/home/someone"), "/home/someone/.local/share/quorvane");
    EXPECT_EQ(chooseDataFolder(folder / "missing", "/home/someone"), "/home/someone/.local/share/quorvane");
}

} // namespace
} // namespace qv
