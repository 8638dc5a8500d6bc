// Replacing one file from several processes at once, and what a crash may
// have left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "data/records.h"
#include "posix/process_kit.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::FakeConsole;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(ReplaceRace, TheSameNodeMaintainedTwiceAtOnceIsWholeAndBothSucceed) {
  // A node started twice by mistake runs two maintenance passes together.
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
  fs::create_directory(dir / "LORD");
  const std::string sep(1, fs::path::preferred_separator);
  install.Configure({dir.path() + "LORD" + sep, "", "---", "---", "---", "---"});
  WriteBytes(dir / "LORD/3RDPARTY.DAT", "The Pond\r\nPond\r\n");
  std::string original;
  // Three thousand sections give each pass enough to read and write for the eight to overlap. The
  // numbered lines make a mixture of two outputs differ from a whole one.
  for (int i = 0; i < 3000; ++i) original += ":PROC1\r\nrem " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "LORD/LSS1.BAT", original);
  // One pass running alone makes the reference text. A pass that comes late may find the file
  // already rewritten, and must then leave the same text behind.
  ASSERT_EQ(Child(program, {"MAINT", "1"}, dir.path()).Wait(), 0);
  const std::string rewritten = ReadBytes(dir / "LORD/LSS1.BAT");

  for (int round = 0; round < 20; ++round) {
    WriteBytes(dir / "LORD/LSS1.BAT", original);
    // All eight are started before the first is waited for, and all have ended before the file is
    // read.
    std::vector<std::unique_ptr<Child>> passes;
    for (int p = 0; p < 8; ++p) {
      passes.push_back(
          std::make_unique<Child>(program, std::vector<std::string>{"MAINT", "1"}, dir.path()));
    }
    for (auto& pass : passes) EXPECT_EQ(pass->Wait(), 0) << "round " << round;
    ASSERT_TRUE(ReadBytes(dir / "LORD/LSS1.BAT") == rewritten) << "round " << round;
    // The exact listing also shows that no pass left a temporary beside the file, even where
    // several wanted the same name.
    EXPECT_EQ(testing::ListDir(dir / "LORD"),
              (std::vector<std::string>{"3RDPARTY.DAT", "LSS1.BAT"}));
  }
}

TEST(ReplaceRace, ALeftTemporaryGoesAndIsNeverWrittenThrough) {
  TempDir dir;
  FakeConsole console;
  auto platform = testing::MakeTestPlatform(dir / "ventar", console);
  // Half a file from a crash: replaced whole, nothing left over.
  WriteBytes(dir / ".bull.ans.ventar-new", "half a bul");
  platform->ReplaceFile(dir / "bull.ans", kNewContentKept, "new");
  EXPECT_EQ(ReadBytes(dir / "bull.ans"), "new");
  EXPECT_EQ(testing::ListDir(dir.path()), std::vector<std::string>{"bull.ans"});
  // A second name of another file: that file stays as it is.
  WriteBytes(dir / "other", "precious");
  // Both names now share one inode, so truncating or writing the temporary would destroy the other
  // file's content. Removing the name takes away only that link, and the new bytes go into a new
  // file.
  fs::create_hard_link(dir / "other", dir / ".bull.ans.ventar-new");
  platform->ReplaceFile(dir / "bull.ans", kNewContentKept, "newer");
  EXPECT_EQ(ReadBytes(dir / "other"), "precious");
  EXPECT_EQ(ReadBytes(dir / "bull.ans"), "newer");
  EXPECT_EQ(testing::ListDir(dir.path()), (std::vector<std::string>{"bull.ans", "other"}));
}

TEST(ReplaceRace, TheModeOfTheFileIsKept) {
  TempDir dir;
  FakeConsole console;
  auto platform = testing::MakeTestPlatform(dir / "ventar", console);
  WriteBytes(dir / "bull.ans", "old");
  // Each mode is set on the file that the previous round put there. A common umask of 022 would
  // turn 0666 into 0644, so the mode has to be copied on purpose and not left to file creation.
  for (mode_t mode : {0666, 0640, 0604}) {
    ASSERT_EQ(chmod((dir / "bull.ans").c_str(), mode), 0);
    platform->ReplaceFile(dir / "bull.ans", kNewContentKept, "new");
    struct stat st;
    ASSERT_EQ(stat((dir / "bull.ans").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

}  // namespace
}  // namespace ventar
