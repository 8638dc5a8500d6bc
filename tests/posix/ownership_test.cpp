// Run once as root in an installation that belongs to the BBS's user, the
// program leaves every file that user's, so that the next pass as that user
// works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "data/records.h"
#include "gamebatch/hook.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::FakeConsole;
using testing::WriteBytes;

// A user and group nobody on the machine has.
constexpr uid_t kBbsUser = 4242;
constexpr gid_t kBbsGroup = 4242;

void GiveAway(const std::string& root) {
  ASSERT_EQ(chown(root.c_str(), kBbsUser, kBbsGroup), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(entry.path().c_str(), kBbsUser, kBbsGroup), 0) << entry.path();
  }
}

// The entries below `root` that are not the BBS user's.
std::vector<std::string> NotTheirs(const std::string& root) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0 || st.st_uid != kBbsUser || st.st_gid != kBbsGroup) {
      found.push_back(entry.path().string() + " " + std::to_string(st.st_uid) + ":" +
                      std::to_string(st.st_gid));
    }
  }
  return found;
}

void RunHook(const testing::Installation& install, bool install_it) {
  FakeConsole console(" ");  // past the <MORE>
  auto platform = install.MakePlatform(console);
  try {
    install_it ? InstallHook(*platform, install.files())
               : UninstallHook(*platform, install.files());
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0) << end.message;
  }
}

TEST(Ownership, RunsAsRootLeaveEveryFileToTheInstallationsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  testing::Installation install(testing::Layout::kApart, testing::Binary::kCopied);
  install.Configure();
  WriteBytes(install.game("START.BAT"), "@echo off\r\ncall lss%1.bat\r\n");
  WriteBytes(install.game("3RDPARTY.DAT"), "The Pond\r\npond\r\n");
  WriteBytes(install.game("LSS1.BAT"), "@echo off\r\n:PROC1\r\n");
  WriteBytes(install.game("lord.exe"), "");
  WriteBytes(install.prog("text.asc"), "old\r\n");  // one bulletin replaced, three made
  const std::string& root = install.root().path();
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  GiveAway(root);

  // Made by root: ventar.dat, ventar.his, ventar.lck, three bulletins,
  // zolt.sos; replaced: the fourth, START.BAT twice, LSS1.BAT, ventar.dat.
  EXPECT_EQ(testing::Run(install.program(), {"Pond"}).status, 0);
  EXPECT_EQ(testing::Run(install.program(), {"Mill"}).status, 0);
  EXPECT_EQ(testing::Run(install.program(), {"MAINT", "1"}, "", install.game_dir().path()).status,
            0);
  RunHook(install, true);
  RunHook(install, false);
  RunHook(install, true);
  EXPECT_EQ(NotTheirs(root), std::vector<std::string>{});

  const testing::RunResult as_them = testing::Run(
      "/usr/bin/setpriv", {"--reuid=4242", "--regid=4242", "--clear-groups", install.program(),
                           "Pond"});
  EXPECT_EQ(as_them.status, 0) << as_them.output;
  EXPECT_EQ(DecodeActivityTable(testing::ReadBytes(install.prog(kDataFileName)), "ventar.dat")[0].Uses,
            2);
  EXPECT_EQ(NotTheirs(root), std::vector<std::string>{});
}

}  // namespace
}  // namespace ventar
