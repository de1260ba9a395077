/*
 * Tests that systemSupported accepts the real /proc and a prepared data tree, and rejects roots
 * built in a temporary folder where self/exe is absent, is a plain file, or sits behind a self
 * link whose target does not exist.
 */
#include "platform/linux/system_check.h"
#include "support/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(SystemCheck, PassesWithTheRealProcessFileSystem) {
    EXPECT_TRUE(systemSupported());
    EXPECT_TRUE(systemSupported("/proc"));
}

TEST(SystemCheck, NeedsSelfExeToBeALinkUnderTheGivenRoot) {
    // tests/data/proc: self links to 100, whose exe links to a program.
    EXPECT_TRUE(systemSupported(std::string(QV_TEST_DATA_DIR) + "/proc"));

    test::TempFolder folder;
    const std::string empty = folder / "empty";
    const std::string noExe = folder / "no-exe";
    const std::string plainExe = folder / "plain-exe";
    const std::string selfNowhere = folder / "self-nowhere";
    for (const std::string& root : {empty, noExe, plainExe, selfNowhere}) {
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    }
    ASSERT_EQ(::mkdir((noExe + "/self").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((plainExe + "/self").c_str(), 0755), 0);
    test::writeFile(plainExe + "/self/exe", "not a link");
    // self links to 100, but no 100 folder is made under this root, so self/exe cannot resolve.
    ASSERT_EQ(::symlink("100", (selfNowhere + "/self").c_str()), 0);

    // folder / "missing" is never created, so that root itself does not exist.
    for (const std::string& root : {empty, noExe, plainExe, selfNowhere, folder / "missing"}) {
        SCOPED_TRACE(root);
        EXPECT_FALSE(systemSupported(root));
    }
}

} // namespace
} // namespace qv
