// One file replaced by several processes at once, as when a node is started
// twice by mistake and two maintenance passes rewrite its batch file.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "data/records.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(WindowsReplaceRace, TheSameNodeMaintainedAtOnceIsWholeAndEveryPassSucceeds) {
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
  fs::create_directory(dir / "LORD");
  install.Configure({dir / "LORD\\", "", "---", "---", "---", "---"});
  WriteBytes(dir / "LORD\\3RDPARTY.DAT", "The Pond\r\nPond\r\n");
  std::string original;
  // Thirty thousand repeats of one label make 558,890 bytes, 14 for each turn plus the digits of
  // its number, so that a pass takes long enough for others to overlap it.
  for (int i = 0; i < 30000; ++i) original += ":PROC1\r\nrem " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "LORD\\LSS1.BAT", original);
  ASSERT_EQ(testing::Run(program, {"MAINT", "1"}).status, 0);
  // What one undisturbed pass makes of the file is the measure for every round below.
  const std::string rewritten = ReadBytes(dir / "LORD\\LSS1.BAT");

  for (int round = 0; round < 10; ++round) {
    WriteBytes(dir / "LORD\\LSS1.BAT", original);
    // Sized before the first thread starts and not resized afterwards, since each thread writes
    // its result through a reference to its own element.
    std::vector<testing::RunResult> results(12);
    std::vector<std::thread> passes;
    for (auto& result : results) {
      passes.emplace_back([&] { result = testing::Run(program, {"MAINT", "1"}); });
    }
    for (std::thread& pass : passes) pass.join();
    for (const auto& result : results) {
      EXPECT_EQ(result.status, 0) << "round " << round << ": " << result.output;
    }
    // Compared inside ASSERT_TRUE, because ASSERT_EQ would print the two large texts on a
    // mismatch.
    ASSERT_TRUE(ReadBytes(dir / "LORD\\LSS1.BAT") == rewritten) << "round " << round;
    EXPECT_EQ(testing::ListDir(dir / "LORD"),
              (std::vector<std::string>{"3RDPARTY.DAT", "LSS1.BAT"}));
  }
}

}  // namespace
}  // namespace ventar
