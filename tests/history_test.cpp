// ventar.his: the line each recording pass adds, its bound, and the
// host's append and clock.
#include "history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "app/dispatch.h"
#include "data/records.h"
#include "support/faulty_platform.h"
#include "support/forwarding_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::ClockedPlatform;
using testing::FakeConsole;
using testing::HistoryLines;
using testing::HistoryTime;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class HistoryPass : public ::testing::Test {
 protected:
  void SetUp() override {
    install.Configure(
        {dir.path(), "", dir / "graph.ans", "---", dir / "text.ans", dir / "text.asc"});
  }

  // The whole program as the node batch file runs it, at the test's time;
  // the step `fail_at` of its file operations fails (none for 0).
  int Record(const std::string& argument, int fail_at = 0) {
    console.output.clear();
    auto host = install.MakePlatform(console);
    ClockedPlatform clocked(*host, now);
    testing::FaultyPlatform faulty(clocked);
    faulty.FailAt(fail_at);
    int status = RunProgram(faulty, {argument});
    steps = faulty.steps();
    return status;
  }

  std::string History() { return ReadBytes(dir / "ventar.his"); }

  testing::Installation install;
  const TempDir& dir = install.root();
  FakeConsole console;
  LocalTime now = HistoryTime("2024-02-28 23:59:58");
  std::vector<std::string> steps;  // of the last pass
};

TEST_F(HistoryPass, EachPassAddsTheCountedRecordsNameAtTheClocksTime) {
  WriteBytes(dir / "ventar.dat", EncodeActivityTable({{"`2Old", 4}, {"Pond", 1}}));
  // A known module by the record's name, colour codes kept; a new one by
  // its stored name of at most 59 characters.
  EXPECT_EQ(Record("`2Old"), 0) << console.output;
  now = HistoryTime("2024-02-29 00:00:05");
  EXPECT_EQ(Record(std::string(70, 'L')), 0) << console.output;
  now = HistoryTime("2024-03-01 09:05:00");
  EXPECT_EQ(Record("Pond"), 0) << console.output;
  const std::string lines = HistoryLines({{"2024-02-28 23:59:58", "`2Old"},
                                          {"2024-02-29 00:00:05", std::string(59, 'L')},
                                          {"2024-03-01 09:05:00", "Pond"}});
  EXPECT_EQ(History(), lines);

  // Counts begun afresh leave the history; the first use ever has its line.
  fs::remove(dir / "ventar.dat");
  now = HistoryTime("2024-12-31 23:59:59");
  EXPECT_EQ(Record("`0Pond"), 0) << console.output;
  EXPECT_EQ(History(), lines + HistoryLines({{"2024-12-31 23:59:59", "`0Pond"}}));
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivityTable({{"`0Pond", 1}}));
}

TEST_F(HistoryPass, ALineCutShortIsNeverJoinedToTheNextOne) {
  const std::string whole = HistoryLines({{"2024-02-27 10:00:00", "Pond"}});
  struct Case {
    std::string before;
    std::string after;  // what the pass leaves, its own line not yet
    int damaged;
  } cases[] = {
      {whole + "2024-02-27 11:0", whole + "2024-02-27 11:0\n", 1},
      {whole + "2024-02-27 11:00:00\tMi", whole + "2024-02-27 11:00:00\tMi\n", 1},
      // Only the LF was lost: the line is whole again.
      {whole + "2024-02-27 12:00:00\tMill\r", whole + "2024-02-27 12:00:00\tMill\r\n", 0},
      {whole, whole, 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "ventar.his", c.before);
    EXPECT_EQ(Record("Pond"), 0) << console.output;
    const std::string mine = HistoryLines({{"2024-02-28 23:59:58", "Pond"}});
    EXPECT_EQ(History(), c.after + mine) << c.before;
    HistorySummary summary = SummarizeHistory(History(), now);
    EXPECT_EQ(summary.damaged_lines, c.damaged) << c.before;
    EXPECT_EQ(summary.For("Pond").last_used, now) << c.before;
  }
}

TEST_F(HistoryPass, PastTheBoundThePassKeepsTheNewestWholeLinesWithin3MiB) {
  std::string history;
  for (int i = 0; history.size() + 80 <= kHistoryBound; ++i) {
    history += HistoryLine({2023, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60},
                           "Module" + std::to_string(i % 1000));
  }
  WriteBytes(dir / "ventar.his", history);
  // Under the bound nothing of the history is read.
  ASSERT_EQ(Record("Pond"), 0) << console.output;
  std::vector<std::string> touched;
  for (const std::string& step : steps) {
    if (step.find("ventar.his") != std::string::npos) touched.push_back(step);
  }
  EXPECT_EQ(touched, (std::vector<std::string>{"opening " + (dir / "ventar.his"),
                                               "writing " + (dir / "ventar.his")}));
  std::string untrimmed = History();
  ASSERT_LE(untrimmed.size(), kHistoryBound);

  // The line that takes it past the bound: trimmed at a line's start.
  for (int pass = 0; untrimmed.size() <= kHistoryBound; ++pass) {
    now.second = pass % 60;
    ASSERT_EQ(Record("Mill"), 0) << console.output;
    const std::string line = HistoryLine(now, "Mill");
    if (untrimmed.size() + line.size() <= kHistoryBound) {
      untrimmed += line;
      ASSERT_EQ(History(), untrimmed);
      continue;
    }
    const std::string trimmed = History();
    const std::string whole = untrimmed + line;
    EXPECT_LE(trimmed.size(), kHistoryKept);
    EXPECT_GT(trimmed.size(), kHistoryKept - 40);
    ASSERT_GT(whole.size(), trimmed.size());
    EXPECT_EQ(whole.substr(whole.size() - trimmed.size()), trimmed);
    EXPECT_EQ(whole[whole.size() - trimmed.size() - 1], '\n');
    EXPECT_EQ(SummarizeHistory(trimmed, now).damaged_lines, 0);
    break;
  }
  EXPECT_FALSE(PathExists(dir / ".ventar.his.ventar-new"));
}

TEST(NewestLines, KeepsWholeLinesOfTheEndThatFit) {
  struct Case {
    std::string bytes;
    uint64_t limit;
    std::string kept;
  } cases[] = {
      {"ab\ncd\nef\n", 9, "ab\ncd\nef\n"},
      {"ab\ncd\nef\n", 6, "cd\nef\n"},  // the cut falls at a line's start
      {"ab\ncd\nef\n", 5, "ef\n"},
      {"ab\ncd\nef\n", 2, ""},
      {"abcdefgh\n", 4, ""},  // a line longer than the limit
      {"", 4, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NewestLines(c.bytes, c.limit), c.kept) << c.limit;
}

TEST_F(HistoryPass, AHistoryLineThatCannotBeWrittenIsToldAfterTheBulletins) {
  // A directory of that name: no line can be added, on any host.
  fs::create_directory(dir / "ventar.his");
  WriteBytes(dir / "ventar.dat", EncodeActivityTable({{"Pond", 2}}));
  EXPECT_EQ(Record("Pond"), kAccessDenied);
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivityTable({{"Pond", 3}}));
  EXPECT_NE(ReadBytes(dir / "text.asc").find("     3     100      Pond\r\n"), std::string::npos);
  const std::string told = "<15>Generating ANsI Graph...\nRuntime error 5: opening " +
                           (dir / "ventar.his");
  EXPECT_NE(console.output.find(told), std::string::npos) << console.output;
  EXPECT_EQ(console.output.back(), '\n');
  EXPECT_EQ(std::count(console.output.begin(), console.output.end(), '\n'), 4) << console.output;

  // With a bulletin that failed first, the status is the bulletin's.
  install.Configure({dir.path(), "", "---", "---", dir / "no such dir/text.ans", "---"});
  EXPECT_EQ(Record("Pond"), kPathNotFound);
  EXPECT_NE(console.output.find("ventar.his"), std::string::npos) << console.output;
  EXPECT_LT(console.output.find("text.ans"), console.output.find("ventar.his")) << console.output;

  // Without ventar.cfg there are no bulletins, and the failure is still told.
  fs::remove(dir / "ventar.cfg");
  EXPECT_EQ(Record("Pond"), kAccessDenied);
  EXPECT_EQ(console.output.rfind("Runtime error 5: opening " + (dir / "ventar.his"), 0), 0u)
      << console.output;
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivityTable({{"Pond", 5}}));
}

TEST_F(HistoryPass, AFailedTrimIsToldAndLeavesTheHistoryUntrimmed) {
  std::string history = std::string(kHistoryBound - 10, 'x') + "\r\n";
  WriteBytes(dir / "ventar.dat", EncodeActivityTable({{"Pond", 1}}));
  WriteBytes(dir / "ventar.his", history);
  // The step that puts the trimmed file in place, in a pass that counts in
  // place as the failing one does.
  ASSERT_EQ(Record("Pond"), 0) << console.output;
  WriteBytes(dir / "ventar.dat", EncodeActivityTable({{"Pond", 1}}));
  const auto at = std::find(steps.begin(), steps.end(), "replacing " + (dir / "ventar.his"));
  ASSERT_NE(at, steps.end());

  WriteBytes(dir / "ventar.his", history);
  EXPECT_EQ(Record("Pond", static_cast<int>(at - steps.begin()) + 1), kDiskWriteError);
  EXPECT_EQ(History(), history + HistoryLine(now, "Pond"));
  EXPECT_NE(console.output.find("Generating ANsI Graph...\nRuntime error 101: replacing " +
                                (dir / "ventar.his")),
            std::string::npos)
      << console.output;
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivityTable({{"Pond", 2}}));
}

TEST(HostAppend, CreatesAddsAtTheEndAndStartsALineOfItsOwn) {
  TempDir dir;
  FakeConsole console;
  auto host = testing::MakeTestPlatform(dir / "ventar", console);
  EXPECT_EQ(host->AppendToFile(dir / "ventar.his", "one\r\n", "\n"), 5u);
  EXPECT_EQ(host->AppendToFile(dir / "ventar.his", "two\r\n", "\n"), 10u);
  EXPECT_EQ(ReadBytes(dir / "ventar.his"), "one\r\ntwo\r\n");
  // After a cut line the separator goes first; a name in another case is
  // the same file.
  fs::remove(dir / "ventar.his");
  WriteBytes(dir / "VENTAR.HIS", "cu");
  EXPECT_EQ(host->AppendToFile(dir / "ventar.his", "three\r\n", "\n"), 10u);
  EXPECT_EQ(ReadBytes(dir / "VENTAR.HIS"), "cu\nthree\r\n");
  EXPECT_EQ(host->AppendToFile(dir / "VENTAR.HIS", "", ""), 10u);
  EXPECT_EQ(testing::ListDir(dir.path()), std::vector<std::string>{"VENTAR.HIS"});

  // A directory that is not there: reported, and nothing is made.
  try {
    host->AppendToFile(dir.path() + "none" + host->PathSeparator() + "ventar.his", "x\r\n");
    ADD_FAILURE() << "appended";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kPathNotFound) << e.Report();
    EXPECT_EQ(e.Report().rfind("Runtime error 3: opening " + dir.path() + "none", 0), 0u)
        << e.Report();
  }
  EXPECT_FALSE(PathExists(dir / "none"));
}

TEST(HostClock, IsTheLocalDateAndTime) {
  FakeConsole console;
  auto host = testing::MakeTestPlatform("ventar", console);
  const std::time_t before = std::time(nullptr);
  const LocalTime now = host->LocalNow();
  const std::time_t after = std::time(nullptr);
  auto civil = [](std::time_t t) {
    const std::tm* local = std::localtime(&t);
    return CivilSeconds({local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour,
                         local->tm_min, local->tm_sec});
  };
  EXPECT_LE(civil(before), CivilSeconds(now));
  EXPECT_LE(CivilSeconds(now), civil(after));
}

}  // namespace
}  // namespace ventar
