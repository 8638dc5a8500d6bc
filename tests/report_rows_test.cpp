// The report's rows: their order and their shares.
#include "report/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/dispatch.h"
#include "data/records.h"
#include "data/text.h"
#include "support/faulty_platform.h"
#include "support/forwarding_platform.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::HistoryLines;
using testing::HistoryTime;

// Checks how BuildReport orders modules and divides 1000 tenths of a percent among them. The tests
// build activity tables in memory, some together with history text summarized at a fixed time, and
// compare the resulting rows with tables written by hand or, for random counts, with the exact
// quotient. Rows() turns a report into plain values, and the equality and print functions beside
// it let gtest compare whole vectors and show readable differences. PercentText, which writes such
// tenths as text, is checked on its own at the end.
struct Expected {
  std::string name;
  int16_t uses;
  int tenths;
};

// The name is copied into a string of its own, so the result stays valid without the report.
std::vector<Expected> Rows(const Report& report) {
  std::vector<Expected> rows;
  for (const ReportRow& row : report.Rows()) {
    rows.push_back({std::string(row.name), row.uses, row.tenths});
  }
  return rows;
}

// The comparison of two vectors finds this by argument-dependent lookup, so it has to stay in the
// namespace of Expected.
bool operator==(const Expected& a, const Expected& b) {
  return a.name == b.name && a.uses == b.uses && a.tenths == b.tenths;
}

// gtest finds this by the type of its argument; without it, a failed comparison would show the
// rows as raw bytes.
void PrintTo(const Expected& row, std::ostream* out) {
  *out << "{" << row.name << ", " << row.uses << ", " << row.tenths << "}";
}

// The expected shares are rounded down first, and the tenths left over go to the largest
// remainders. For 3, 2 and 1 of 6 the exact values are 500, 333.33 and 166.67; rounded down they
// add up to 999, and the missing tenth goes to the last, which becomes 167.
TEST(ReportRows, SortedByUsesTiesInFileOrderWithLargestRemainderShares) {
  struct Case {
    const char* what;
    // In file order, which decides between equal counts. In the low byte case 1, 257 and -255 all
    // have the low byte 1, so a comparison of that byte alone would take them for equal.
    ActivityTable table;
    // The sum of the counts above 0: -5, 3, 0 and 1 give 4. It is wider than a count, since two
    // full counts and 1 make 65535, which no int16_t holds.
    int64_t total;
    std::vector<Expected> rows;
  } cases[] = {
      {"most first", {{"A", 1}, {"B", 3}, {"C", 2}}, 6,
       {{"B", 3, 500}, {"C", 2, 333}, {"A", 1, 167}}},
      {"equal counts keep the file's order", {{"X", 2}, {"A", 5}, {"Y", 2}, {"B", 5}}, 14,
       {{"A", 5, 357}, {"B", 5, 357}, {"X", 2, 143}, {"Y", 2, 143}}},
      // 33.33 each: the tenth left over goes to the first of equal remainders.
      {"thirds add up to 100.0", {{"A", 1}, {"B", 1}, {"C", 1}}, 3,
       {{"A", 1, 334}, {"B", 1, 333}, {"C", 1, 333}}},
      // 6.25 rounds down here: 9.375 has the larger remainder.
      {"the largest remainders get the tenths", {{"A", 12}, {"B", 7}, {"C", 7}, {"D", 3},
                                                  {"E", 2}, {"F", 1}}, 32,
       {{"A", 12, 375}, {"B", 7, 219}, {"C", 7, 219}, {"D", 3, 94}, {"E", 2, 62}, {"F", 1, 31}}},
      {"one module", {{"Only", 9}}, 9, {{"Only", 9, 1000}}},
      {"a total of 0 gives 0.0 each", {{"A", 0}, {"B", 0}}, 0, {{"A", 0, 0}, {"B", 0, 0}}},
      {"a negative count sorts last and counts as no use",
       {{"Neg", -5}, {"A", 3}, {"Zero", 0}, {"B", 1}}, 4,
       {{"A", 3, 750}, {"B", 1, 250}, {"Zero", 0, 0}, {"Neg", -5, 0}}},
      {"only negative counts", {{"Neg", -1}, {"Low", -32768}}, 0,
       {{"Neg", -1, 0}, {"Low", -32768, 0}}},
      {"counts that differ only above their low byte",
       {{"A", 1}, {"B", 257}, {"C", -255}, {"D", 256}}, 514,
       {{"B", 257, 500}, {"D", 256, 498}, {"A", 1, 2}, {"C", -255, 0}}},
      {"full counts do not overflow", {{"A", 32767}, {"B", 32767}, {"C", 1}}, 65535,
       {{"A", 32767, 500}, {"B", 32767, 500}, {"C", 1, 0}}},
      {"no records", {}, 0, {}},
  };
  for (const Case& c : cases) {
    const Report report = BuildReport(c.table);
    EXPECT_EQ(report.total, c.total) << c.what;
    EXPECT_EQ(Rows(report), c.rows) << c.what;
    // Ranks run from 1 without gaps, and rows with equal counts do not share one.
    for (size_t i = 0; i < report.size(); ++i) EXPECT_EQ(report.Row(i).rank, i + 1);
  }
}

// The windows are counted back from here, so 30 days reach back to 2024-03-01 12:00:00.
const LocalTime kNow = HistoryTime("2024-03-31 12:00:00");

// In the first case B has two lines in the window, C, D and E have one and A has none. E leads the
// three with its 4 uses, and C stands before D because both have 3 and C comes first in the table.
TEST(ReportRows, ByRecentUsesTiesGoByUsesThenFileOrderAndTheSharesStay) {
  struct Case {
    const char* what;
    ActivityTable table;
    std::string history;
    std::vector<std::string> by_uses, by_recent;
  } cases[] = {
      {"most in 30 days first, equal ones by uses, then in file order",
       {{"A", 5}, {"B", 2}, {"C", 3}, {"D", 3}, {"E", 4}},
       HistoryLines({{"2024-03-30 10:00:00", "B"},
                     {"2024-03-30 11:00:00", "B"},
                     {"2024-03-20 10:00:00", "D"},
                     {"2024-03-29 10:00:00", "C"},
                     {"2024-03-29 10:00:00", "E"}}),
       {"A", "E", "C", "D", "B"},
       {"B", "E", "C", "D", "A"}},
      // Only the last 30 days count: older lines, and lines of names no
      // record has, sort nothing.
      {"lines older than 30 days or of other names",
       {{"Old", 1}, {"New", 1}},
       HistoryLines({{"2024-02-01 10:00:00", "Old"},
                     {"2024-02-02 10:00:00", "Old"},
                     {"2024-03-30 10:00:00", "New"},
                     {"2024-03-30 10:00:00", "Gone"},
                     {"2024-03-30 10:00:00", "new"}}),
       {"Old", "New"},
       {"New", "Old"}},
      {"no history: as by uses",
       {{"A", 1}, {"B", 3}, {"C", 3}},
       "",
       {"B", "C", "A"},
       {"B", "C", "A"}},
  };
  for (const Case& c : cases) {
    // Both reports are built from one summary, so they can differ only through the sort order.
    const HistorySummary history = SummarizeHistory(c.history, kNow);
    const Report by_uses = BuildReport(c.table, history, ReportSort::kUses);
    const Report by_recent = BuildReport(c.table, history, ReportSort::kRecent);
    auto names = [](const Report& report) {
      std::vector<std::string> names;
      for (const ReportRow& row : report.Rows()) names.emplace_back(row.name);
      return names;
    };
    EXPECT_EQ(names(by_uses), c.by_uses) << c.what;
    EXPECT_EQ(names(by_recent), c.by_recent) << c.what;
    const std::vector<ReportRow> recent_rows = by_recent.Rows(), uses_rows = by_uses.Rows();
    for (size_t i = 0; i < recent_rows.size(); ++i) {
      const ReportRow& row = recent_rows[i];
      EXPECT_EQ(row.rank, i + 1) << c.what;
      // The names within a table are distinct, so the first match is the same module.
      const auto same = std::find_if(uses_rows.begin(), uses_rows.end(),
                                     [&](const ReportRow& r) { return r.name == row.name; });
      // A module's share and history do not depend on where it is listed.
      EXPECT_EQ(row.tenths, same->tenths) << c.what << ": " << row.name;
      EXPECT_EQ(row.uses_30d, same->uses_30d) << c.what << ": " << row.name;
    }
  }
}

// A format reads every row into one row object; nothing of the row before
// may stay in it: a longer plain name, a last use, figures of the history.
TEST(ReportRows, ARowReadOverTheOneBeforeIsAsItsOwn) {
  // The counts fall from 9 to 4, so the rows are read in this order. A name of 57 letters is
  // followed by one of two, and the row after each module with history has none, so anything left
  // over would show.
  const ActivityTable table = {{"`4" + std::string(57, 'L'), 9}, {"`2Ok", 8}, {"Plain", 7},
                               {"", 6},                          {"`", 5},    {"Tick`", 4}};
  const std::string history = HistoryLines({{"2024-03-30 10:00:00", "`4" + std::string(57, 'L')},
                                            {"2024-03-30 11:00:00", "Plain"}});
  const Report report = BuildReport(table, SummarizeHistory(history, kNow));
  std::vector<std::string> read;
  // The text is put together inside the callback, while the row still holds this module.
  ForEachRow(report, [&](const ReportRow& row) {
    read.push_back(std::string(row.name) + "|" + std::string(row.plain_name()) + "|" +
                   (row.last_used ? LocalTimeText(*row.last_used) : "none") + "|" +
                   std::to_string(row.uses_7d) + "|" + std::to_string(row.uses_30d));
  });
  const std::vector<std::string> expected = {
      "`4" + std::string(57, 'L') + "|" + std::string(57, 'L') + "|2024-03-30 10:00:00|1|1",
      "`2Ok|Ok|none|0|0",
      "Plain|Plain|2024-03-30 11:00:00|1|1",
      "||none|0|0",
      "`||none|0|0",
      "Tick`|Tick|none|0|0",
  };
  EXPECT_EQ(read, expected);
}

TEST(ReportRows, SharesAlwaysAddUpAndStayWithinATenthOfTheExactShare) {
  // The fixed seed gives the same tables on each run, so a failure can be repeated.
  std::mt19937 random(15);
  for (int round = 0; round < 300; ++round) {
    ActivityTable table(1 + random() % 40);
    for (ActivityRecord& record : table) {
      record.Name = "m";
      // Mostly small counts with many ties, now and then a large one.
      record.Uses = static_cast<int16_t>(random() % 7 == 0 ? random() % 32768 : random() % 5);
    }
    const Report report = BuildReport(table);
    // All counts of a table can be 0; then there is no quotient to compare with, and the shares
    // add up to 0 and not 1000.
    if (report.total == 0) continue;
    int sum = 0;
    for (const ReportRow& row : report.Rows()) {
      const double exact = 1000.0 * row.uses / static_cast<double>(report.total);
      // Rounding down takes away less than one tenth, and a row with a remainder gets at most one
      // back, so the difference stays below 1 on either side.
      EXPECT_LT(std::fabs(row.tenths - exact), 1.0) << row.uses << " of " << report.total;
      sum += row.tenths;
    }
    EXPECT_EQ(sum, 1000);
  }
}

// The argument is in tenths of a percent; below 10 of them a 0 still stands before the point.
TEST(ReportRows, PercentTextHasOneDecimal) {
  EXPECT_EQ(PercentText(0), "0.0");
  EXPECT_EQ(PercentText(5), "0.5");
  EXPECT_EQ(PercentText(456), "45.6");
  EXPECT_EQ(PercentText(1000), "100.0");
}

// The line of the report's one row, or the one part of it, in each form.
}  // namespace
}  // namespace ventar
