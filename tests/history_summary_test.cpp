// What ventar.his says: the windows, a range of dates, damaged lines and
// the line a pass writes.
#include "history/history.h"

#include <gtest/gtest.h>

#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::HistoryLines;
using testing::HistoryTime;
using testing::PathExists;
using testing::TempDir;
using testing::WriteBytes;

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

}  // namespace
}  // namespace ventar
