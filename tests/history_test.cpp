// ventar.his: the line each recording pass adds, its bound, and the
// summary a report takes from it.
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

TEST(HistorySummary, CountsTheLast7And30DaysUpToNowAtTheirEdges) {
  const LocalTime now = HistoryTime("2024-03-31 12:00:00");
  struct Case {
    const char* when;
    int uses_7d;
    int uses_30d;
  } cases[] = {
      {"2024-03-31 12:00:00", 1, 1},  // now
      {"2024-03-31 12:00:01", 0, 0},  // after now: a clock put back
      {"2024-03-24 12:00:01", 1, 1},  // a second less than 7 x 24 hours old
      {"2024-03-24 12:00:00", 0, 1},  // exactly 7 x 24 hours old
      {"2024-03-01 12:00:01", 0, 1},  // a second less than 30 x 24 hours
      {"2024-03-01 12:00:00", 0, 0},  // exactly 30 x 24 hours old
      {"2023-03-31 12:00:00", 0, 0},
  };
  for (const Case& c : cases) {
    HistorySummary summary = SummarizeHistory(HistoryLines({{c.when, "Pond"}}), now);
    EXPECT_EQ(summary.For("Pond").uses_7d, c.uses_7d) << c.when;
    EXPECT_EQ(summary.For("Pond").uses_30d, c.uses_30d) << c.when;
  }
  // Days are counted through a leap day and over the turn of a year.
  struct Span {
    const char* line;
    const char* now;
    int uses_7d;
  } spans[] = {
      {"2024-02-23 00:00:01", "2024-03-01 00:00:00", 1},
      {"2024-02-23 00:00:00", "2024-03-01 00:00:00", 0},
      {"2023-02-22 00:00:01", "2023-03-01 00:00:00", 1},
      {"2023-02-22 00:00:00", "2023-03-01 00:00:00", 0},
      {"2023-12-25 00:00:01", "2024-01-01 00:00:00", 1},
      {"2023-12-25 00:00:00", "2024-01-01 00:00:00", 0},
  };
  for (const Span& s : spans) {
    const HistorySummary summary =
        SummarizeHistory(HistoryLines({{s.line, "Pond"}}), HistoryTime(s.now));
    EXPECT_EQ(summary.For("Pond").uses_7d, s.uses_7d) << s.line << " at " << s.now;
  }
}

TEST(HistorySummary, ARangeOfDatesCountsWholeDaysAtBothEnds) {
  const LocalTime now = HistoryTime("2024-03-31 12:00:00");
  const std::string history = HistoryLines({{"2024-02-28 23:59:59", "Pond"},
                                            {"2024-02-29 00:00:00", "Pond"},
                                            {"2024-03-01 23:59:59", "Pond"},
                                            {"2024-03-02 00:00:00", "Pond"},
                                            {"2024-03-31 11:00:00", "Arena"}});
  auto days = [](const char* first, const char* last) {
    return DayRange{CivilDay(*ParseDate(first)), CivilDay(*ParseDate(last))};
  };
  auto in_range = [&](const char* first, const char* last) {
    return SummarizeHistory(history, now, days(first, last)).For("Pond").uses_in_range;
  };
  EXPECT_EQ(in_range("2024-02-29", "2024-03-01"), 2);
  EXPECT_EQ(in_range("2024-03-01", "2024-03-01"), 1);
  EXPECT_EQ(in_range("2024-03-31", "2024-03-31"), 0);
  EXPECT_EQ(SummarizeHistory(history, now).For("Pond").uses_in_range, 0);  // no range asked

  // The days of the last 30, today last, and the hours of the whole file.
  const HistorySummary summary = SummarizeHistory(history, now);
  EXPECT_EQ(summary.For("Arena").per_day[kHistoryDays - 1], 1);
  const NameHistory pond = summary.For("Pond");
  EXPECT_EQ(pond.per_day[0], 1);  // 2024-03-02, 29 days before today
  int64_t days_counted = 0;
  for (int64_t d : pond.per_day) days_counted += d;
  EXPECT_EQ(days_counted, 1);
  EXPECT_EQ(pond.per_hour[23], 2);
  EXPECT_EQ(pond.per_hour[0], 2);

  struct Date {
    const char* text;
    bool valid;
  } dates[] = {{"2024-02-29", true}, {"2023-02-29", false}, {"2024-13-01", false},
               {"2024-3-01", false}, {"2024-03-01 ", false}, {"0000-01-01", false},
               {"9999-12-31", true}};
  for (const Date& d : dates) {
    const std::optional<LocalTime> date = ParseDate(d.text);
    EXPECT_EQ(date.has_value(), d.valid) << d.text;
    if (date) {
      EXPECT_EQ(LocalTimeText(DateOfDay(CivilDay(*date))).substr(0, 10), d.text);
    }
  }
}

TEST(HistoryWithout, TakesOutTheLinesOfOneNameByteForByte) {
  const std::string pond = HistoryLine({2024, 3, 1, 9, 0, 0}, "`0Pond");
  const std::string others = HistoryLine({2024, 3, 1, 9, 1, 0}, "`0pond") + "damaged `0Pond\r\n" +
                             HistoryLine({2024, 3, 1, 9, 2, 0}, "`0Pond2") +
                             HistoryLine({2024, 3, 1, 9, 3, 0}, "Arena");
  EXPECT_EQ(HistoryWithout(pond + others + pond, "`0Pond"), others);
  // A last line cut short stays as it is; one of the name is not one whole.
  EXPECT_EQ(HistoryWithout(others + pond.substr(0, 25), "`0Pond"), others + pond.substr(0, 25));
  EXPECT_EQ(HistoryWithout(others + pond, "Gone"), others + pond);
  EXPECT_EQ(HistoryWithout("", "`0Pond"), "");
}

TEST(HistorySummary, DamagedLinesAreSkippedAndCountedAndEveryNameComes) {
  const std::string history =
      "2024-03-01 25:00:00\tPond\r\n"   // no such hour
      + HistoryLines({{"2024-03-02 08:00:00", "`2Old"}}) +
      "2024-02-30 08:00:00\tPond\r\n"   // no such day
      "2024-03-02 08:00:00 Pond\r\n"    // no tab
      "2024-03-02 08:00:00\t\r\n"       // no name
      "2024-3-02 08:00:00\tPond\r\n"    // not two digits
      "\r\n"                            // an empty line
      "2024-03-03 08:00:00\tPond\n"     // no CR
      "2024-03-03 08:00:00\tPo\tnd\r\n" // a control character in the name
      + HistoryLines({{"2024-03-04 09:00:00", "Pond"}, {"2024-03-05 10:00:00", "Gone"},
                      {"2024-03-05 11:00:00", "`2Old"}, {"2024-03-01 07:00:00", "Pond"}}) +
      "2024-03-06 1";  // cut short
  HistorySummary summary = SummarizeHistory(history, HistoryTime("2024-03-06 12:00:00"));
  EXPECT_EQ(summary.damaged_lines, 9);
  EXPECT_EQ(summary.since, HistoryTime("2024-03-02 08:00:00"));
  ASSERT_EQ(summary.names.size(), 3u);
  // The last line of a name in the file gives its last use.
  EXPECT_EQ(summary.For("Pond").last_used, HistoryTime("2024-03-01 07:00:00"));
  EXPECT_EQ(summary.For("Pond").uses_7d, 2);
  EXPECT_EQ(summary.For("`2Old").last_used, HistoryTime("2024-03-05 11:00:00"));
  EXPECT_EQ(summary.For("`2Old").uses_30d, 2);
  EXPECT_EQ(summary.For("Gone").uses_30d, 1);  // not in ventar.dat: the report leaves it out
  // Names are compared byte for byte.
  EXPECT_FALSE(summary.For("`2OLD").last_used);
  EXPECT_EQ(summary.For("pond").uses_30d, 0);

  HistorySummary nothing = SummarizeHistory("", HistoryTime("2024-03-06 12:00:00"));
  EXPECT_FALSE(nothing.since);
  EXPECT_EQ(nothing.damaged_lines, 0);
  EXPECT_TRUE(nothing.names.empty());
  EXPECT_EQ(SummarizeHistory("\x1a\x1a\x1a", HistoryTime("2024-03-06 12:00:00")).damaged_lines, 1);
}

TEST(HistorySummary, ReadBesideTheProgramAndNeverCreated) {
  testing::Installation install;
  const TempDir& dir = install.root();
  FakeConsole console;
  auto platform = install.MakePlatform(console);
  const LocalTime now = HistoryTime("2024-03-06 12:00:00");
  HistorySummary missing = ReadHistorySummary(*platform, install.files(), now);
  EXPECT_TRUE(missing.names.empty());
  EXPECT_FALSE(missing.since);
  EXPECT_FALSE(PathExists(dir / "ventar.his"));
  WriteBytes(dir / "ventar.his", HistoryLines({{"2024-03-06 11:00:00", "Pond"}}));
  EXPECT_EQ(ReadHistorySummary(*platform, install.files(), now).For("Pond").uses_7d, 1);
}

TEST(HistoryLine, IsDateTimeTabNameCrLf) {
  EXPECT_EQ(HistoryLine({2024, 3, 9, 7, 5, 3}, "`2Old"), "2024-03-09 07:05:03\t`2Old\r\n");
  EXPECT_EQ(LocalTimeText({987, 12, 31, 23, 59, 60}), "0987-12-31 23:59:60");
  std::optional<HistoryEntry> entry = ParseHistoryLine("2024-03-09 07:05:03\t`2Old");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->when, (LocalTime{2024, 3, 9, 7, 5, 3}));
  EXPECT_EQ(entry->name, "`2Old");
  EXPECT_EQ(CivilSeconds({1970, 1, 2, 0, 0, 1}), 86401);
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
