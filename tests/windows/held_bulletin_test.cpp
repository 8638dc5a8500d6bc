// A bulletin that a BBS holds open while a caller reads it: the pass
// writes the others, leaves that one for the next pass, and says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "data/records.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::PathExists;
using testing::ReadBytes;
using testing::WriteBytes;

// The holder program of the test suite, holding `file` until the end of
// this object's life.
class Holder {
 public:
  // `dir` must end with a separator, since the file names are simply appended. The quotes keep a
  // path with spaces as one argument.
  Holder(const std::string& file, const std::string& dir)
      : ready_(dir + "held.ready"), stop_(dir + "held.stop") {
    std::string command = "\"" + std::string(FILE_HOLDER) + "\" \"" + file + "\" \"" + ready_ +
                          "\" \"" + stop_ + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_) != 0;
    // The holder makes the ready file only once it has the file open, so its appearance proves the
    // hold. The wait ends after about ten seconds (1000 times 10 ms); holding() then tells whether
    // it worked.
    for (int i = 0; started_ && i < 1000 && !PathExists(ready_); ++i) Sleep(10);
  }
  ~Holder() { Release(); }
  bool holding() const { return started_ && PathExists(ready_); }
  // Waits for the holder to end, because the file stays held until then. Clearing started_ makes a
  // second call do nothing, so the destructor may follow an explicit release.
  void Release() {
    if (!started_) return;
    WriteBytes(stop_, "");
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    started_ = false;
  }

 private:
  std::string ready_;
  std::string stop_;
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
};

TEST(HeldBulletin, IsLeftForTheNextPassWithRuntimeError5AndTheOthersAreWritten) {
  testing::Installation install(testing::Layout::kApart, testing::Binary::kCopied, "VENTAR.EXE");
  install.Configure();
  // Known old bytes tell a rewritten bulletin from one left alone, and the holder can only open a
  // file that exists.
  for (const char* bulletin : {"graph.ans", "graph.asc", "text.ans", "text.asc"}) {
    WriteBytes(install.prog(bulletin), "old\r\n");
  }
  // Declared after `install`, so it is destroyed first and lets the file go even when an assertion
  // ends the test early.
  Holder holder(install.prog("text.asc"), install.root().path());
  ASSERT_TRUE(holder.holding());

  const testing::RunResult held = testing::Run(install.program(), {"Pond"});
  EXPECT_EQ(held.status, 5) << held.output;
  EXPECT_NE(held.output.find("Runtime error 5: replacing " + install.prog("text.asc")),
            std::string::npos)
      << held.output;
  // Told after the others are written.
  EXPECT_GT(held.output.find("Runtime error 5"), held.output.rfind("Generating")) << held.output;
  EXPECT_EQ(ReadBytes(install.prog("text.asc")), "old\r\n");
  for (const char* bulletin : {"graph.ans", "graph.asc", "text.ans"}) {
    EXPECT_NE(ReadBytes(install.prog(bulletin)), "old\r\n") << bulletin;
  }
  // The visit is counted once although one bulletin could not be replaced.
  EXPECT_EQ(ReadBytes(install.prog(kDataFileName)), EncodeActivityTable({{"Pond", 1}}));
  EXPECT_FALSE(PathExists(install.prog(ReplacementTemporary("text.asc"))));

  // Released by hand, as the second run must find the file free while this object still lives.
  holder.Release();
  const testing::RunResult next = testing::Run(install.program(), {"Pond"});
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(ReadBytes(install.prog("text.asc")), "old\r\n");
}

}  // namespace
}  // namespace ventar
