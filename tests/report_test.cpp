// The report: its rows and shares, its four forms, and the mode run
// in-process over a program directory.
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

using testing::Occurrences;
using testing::FakeConsole;
using testing::HistoryLines;
using testing::HistoryTime;
using testing::ListDir;
using testing::MakeTestPlatform;
using testing::TempDir;
using testing::WriteBytes;

struct Expected {
  std::string name;
  int16_t uses;
  int tenths;
};

std::vector<Expected> Rows(const Report& report) {
  std::vector<Expected> rows;
  for (const ReportRow& row : report.rows) rows.push_back({row.name, row.uses, row.tenths});
  return rows;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.name == b.name && a.uses == b.uses && a.tenths == b.tenths;
}

void PrintTo(const Expected& row, std::ostream* out) {
  *out << "{" << row.name << ", " << row.uses << ", " << row.tenths << "}";
}

TEST(ReportRows, SortedByUsesTiesInFileOrderWithLargestRemainderShares) {
  struct Case {
    const char* what;
    ActivityTable table;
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
      {"full counts do not overflow", {{"A", 32767}, {"B", 32767}, {"C", 1}}, 65535,
       {{"A", 32767, 500}, {"B", 32767, 500}, {"C", 1, 0}}},
      {"no records", {}, 0, {}},
  };
  for (const Case& c : cases) {
    const Report report = BuildReport(c.table);
    EXPECT_EQ(report.total, c.total) << c.what;
    EXPECT_EQ(Rows(report), c.rows) << c.what;
    for (size_t i = 0; i < report.rows.size(); ++i) EXPECT_EQ(report.rows[i].rank, i + 1);
  }
}

const LocalTime kNow = HistoryTime("2024-03-31 12:00:00");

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
    const HistorySummary history = SummarizeHistory(c.history, kNow);
    const Report by_uses = BuildReport(c.table, history, ReportSort::kUses);
    const Report by_recent = BuildReport(c.table, history, ReportSort::kRecent);
    auto names = [](const Report& report) {
      std::vector<std::string> names;
      for (const ReportRow& row : report.rows) names.push_back(row.name);
      return names;
    };
    EXPECT_EQ(names(by_uses), c.by_uses) << c.what;
    EXPECT_EQ(names(by_recent), c.by_recent) << c.what;
    for (size_t i = 0; i < by_recent.rows.size(); ++i) {
      const ReportRow& row = by_recent.rows[i];
      EXPECT_EQ(row.rank, i + 1) << c.what;
      const auto same = std::find_if(by_uses.rows.begin(), by_uses.rows.end(),
                                     [&](const ReportRow& r) { return r.name == row.name; });
      // A module's share and history do not depend on where it is listed.
      EXPECT_EQ(row.tenths, same->tenths) << c.what << ": " << row.name;
      EXPECT_EQ(row.uses_30d, same->uses_30d) << c.what << ": " << row.name;
    }
  }
}

TEST(ReportRows, SharesAlwaysAddUpAndStayWithinATenthOfTheExactShare) {
  std::mt19937 random(15);
  for (int round = 0; round < 300; ++round) {
    ActivityTable table(1 + random() % 40);
    for (ActivityRecord& record : table) {
      record.Name = "m";
      // Mostly small counts with many ties, now and then a large one.
      record.Uses = static_cast<int16_t>(random() % 7 == 0 ? random() % 32768 : random() % 5);
    }
    const Report report = BuildReport(table);
    if (report.total == 0) continue;
    int sum = 0;
    for (const ReportRow& row : report.rows) {
      const double exact = 1000.0 * row.uses / static_cast<double>(report.total);
      EXPECT_LT(std::fabs(row.tenths - exact), 1.0) << row.uses << " of " << report.total;
      sum += row.tenths;
    }
    EXPECT_EQ(sum, 1000);
  }
}

TEST(ReportRows, PercentTextHasOneDecimal) {
  EXPECT_EQ(PercentText(0), "0.0");
  EXPECT_EQ(PercentText(5), "0.5");
  EXPECT_EQ(PercentText(456), "45.6");
  EXPECT_EQ(PercentText(1000), "100.0");
}

// The line of the report's one row, or the one part of it, in each form.
std::string CsvRow(const std::string& csv) {
  size_t start = csv.find("\r\n") + 2;
  return csv.substr(start);
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  size_t start = text.find(from);
  if (start == std::string::npos) return "<" + from + " not found>";
  start += from.size();
  return text.substr(start, text.find(to, start) - start);
}

TEST(ReportForms, NamesAreEscapedInEachForm) {
  struct Case {
    std::string name;  // code page 437 bytes as stored
    std::string csv;   // the whole record line
    std::string json_name;
    std::string json_plain;
    std::string html_cell;
  } cases[] = {
      {"`2Old `0Mill", "1,`2Old `0Mill,Old Mill,1,100.0,,0,0\r\n", "\"`2Old `0Mill\"",
       "\"Old Mill\"", "<span class=\"k2\">Old </span><span class=\"k10\">Mill</span>"},
      {"Say \"hi\"", "1,\"Say \"\"hi\"\"\",\"Say \"\"hi\"\"\",1,100.0,,0,0\r\n",
       "\"Say \\\"hi\\\"\"", "\"Say \\\"hi\\\"\"", "<span class=\"k2\">Say &quot;hi&quot;</span>"},
      {"Bread, Butter", "1,\"Bread, Butter\",\"Bread, Butter\",1,100.0,,0,0\r\n",
       "\"Bread, Butter\"", "\"Bread, Butter\"", "<span class=\"k2\">Bread, Butter</span>"},
      {"<b>&amp;'", "1,<b>&amp;',<b>&amp;',1,100.0,,0,0\r\n", "\"<b>&amp;'\"", "\"<b>&amp;'\"",
       "<span class=\"k2\">&lt;b&gt;&amp;amp;&#39;</span>"},
      // A backquote at the end is a code of its own, removed with nothing.
      {"Mill`", "1,Mill`,Mill,1,100.0,,0,0\r\n", "\"Mill`\"", "\"Mill\"",
       "<span class=\"k2\">Mill</span>"},
      {"`4Red`x`%White", "1,`4Red`x`%White,RedWhite,1,100.0,,0,0\r\n", "\"`4Red`x`%White\"",
       "\"RedWhite\"", "<span class=\"k4\">Red</span><span class=\"k15\">White</span>"},
      {"Bell\x07\x1b[2J\x7f", "1,\"Bell\x07\x1b[2J\x7f\",\"Bell\x07\x1b[2J\x7f\",1,100.0,,0,0\r\n",
       "\"Bell\\u0007\\u001b[2J\\u007f\"", "\"Bell\\u0007\\u001b[2J\\u007f\"",
       "<span class=\"k2\">Bell\u2022\u2190[2J\u2302</span>"},
      {"Two\r\nLines\t", "1,\"Two\r\nLines\t\",\"Two\r\nLines\t\",1,100.0,,0,0\r\n",
       "\"Two\\r\\nLines\\t\"", "\"Two\\r\\nLines\\t\"",
       "<span class=\"k2\">Two\u266A\u25D9Lines\u25CB</span>"},
      {std::string("Nul\0", 4), std::string("1,\"Nul\0\",\"Nul\0\",1,100.0,,0,0\r\n", 30),
       "\"Nul\\u0000\"", "\"Nul\\u0000\"", "<span class=\"k2\">Nul </span>"},
      {"C:\\Doors", "1,C:\\Doors,C:\\Doors,1,100.0,,0,0\r\n", "\"C:\\\\Doors\"", "\"C:\\\\Doors\"",
       "<span class=\"k2\">C:\\Doors</span>"},
      {" padded ", "1,\" padded \",\" padded \",1,100.0,,0,0\r\n", "\" padded \"", "\" padded \"",
       "<span class=\"k2\"> padded </span>"},
      // Code page 437: box, block and accented characters become UTF-8.
      {"`9\xB3\xC4\xDB\xB0 Caf\x82",
       "1,`9\u2502\u2500\u2588\u2591 Caf\u00E9,\u2502\u2500\u2588\u2591 Caf\u00E9,1,100.0,,0,0\r\n",
       "\"`9\u2502\u2500\u2588\u2591 Caf\u00E9\"", "\"\u2502\u2500\u2588\u2591 Caf\u00E9\"",
       "<span class=\"k9\">\u2502\u2500\u2588\u2591 Caf\u00E9</span>"},
  };
  for (const Case& c : cases) {
    const Report report = BuildReport({{c.name, 1}});
    std::string csv = c.csv;  // the fields after the history's are the same for each
    csv.insert(csv.size() - 2, ",false,0000-00-00T00:00:00,,");
    EXPECT_EQ(CsvRow(ReportText(ReportFormat::kCsv, report)), csv) << c.name;
    const std::string json = ReportText(ReportFormat::kJson, report);
    EXPECT_EQ(Between(json, "\"name\": ", ", \"plain_name\""), c.json_name) << c.name;
    EXPECT_EQ(Between(json, "\"plain_name\": ", ", \"uses\""), c.json_plain) << c.name;
    const std::string html = ReportText(ReportFormat::kHtml, report);
    EXPECT_EQ(Between(html, "<tr><td class=\"n\">1</td><td>", "</td>"), c.html_cell) << c.name;
  }
}

TEST(ReportForms, WorkedExampleInEachForm) {
  ReportFrame frame;
  frame.made = kNow;
  const Report report =
      BuildReport({{"`2Old `0Mill", 3}, {"Tick`", 1}, {"`0Pond", 1}}, {}, ReportSort::kUses, frame);
  EXPECT_EQ(ReportText(ReportFormat::kText, report),
            "Made 2024-03-31T12:00:00\n"
            "No history yet\n"
            "\n"
            "Rank  Module    Uses   Share  Last used   30 days\n"
            "----  --------  ----  ------  ----------  -------\n"
            "   1  Old Mill     3   60.0%                    0\n"
            "   2  Tick         1   20.0%                    0\n"
            "   3  Pond         1   20.0%                    0\n"
            "----  --------  ----  ------  ----------  -------\n"
            "      Total        5  100.0%\n");
  EXPECT_EQ(ReportText(ReportFormat::kCsv, report),
            "rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,"
            "uses_in_range,range_complete\r\n"
            "1,`2Old `0Mill,Old Mill,3,60.0,,0,0,false,2024-03-31T12:00:00,,\r\n"
            "2,Tick`,Tick,1,20.0,,0,0,false,2024-03-31T12:00:00,,\r\n"
            "3,`0Pond,Pond,1,20.0,,0,0,false,2024-03-31T12:00:00,,\r\n");
  EXPECT_EQ(
      ReportText(ReportFormat::kJson, report),
      "{\"total\": 5, \"history_since\": null, \"history_damaged_lines\": 0, "
      "\"made\": \"2024-03-31T12:00:00\", \"title\": null, \"range\": null, \"modules\": [\n"
      "  {\"rank\": 1, \"name\": \"`2Old `0Mill\", \"plain_name\": \"Old Mill\", "
      "\"uses\": 3, \"percent\": 60.0, \"last_used\": null, \"uses_7d\": 0, \"uses_30d\": 0, "
      "\"full\": false, \"uses_in_range\": null},\n"
      "  {\"rank\": 2, \"name\": \"Tick`\", \"plain_name\": \"Tick\", \"uses\": 1, "
      "\"percent\": 20.0, \"last_used\": null, \"uses_7d\": 0, \"uses_30d\": 0, "
      "\"full\": false, \"uses_in_range\": null},\n"
      "  {\"rank\": 3, \"name\": \"`0Pond\", \"plain_name\": \"Pond\", \"uses\": 1, "
      "\"percent\": 20.0, \"last_used\": null, \"uses_7d\": 0, \"uses_30d\": 0, "
      "\"full\": false, \"uses_in_range\": null}\n"
      "]}\n");
  const std::string html = ReportText(ReportFormat::kHtml, report);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<title>Ventar - In-Game Module Uses</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Ventar - In-Game Module Uses</h1>\n<p>Made 2024-03-31T12:00:00.</p>\n"
                      "<p>5 uses of 3 modules.</p>\n<p>No history yet.</p>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">60.0%</td><td></td><td class=\"n\">0</td>"
                      "<td class=\"n\">0</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>Total</td><td class=\"n\">5</td><td class=\"n\">100.0%</td>"),
            std::string::npos);
}

// A range of dates, a title and a full count in each form.
TEST(ReportForms, ARangeATitleAndAFullCountInEachForm) {
  const std::string lines = HistoryLines({{"2024-03-01 09:00:00", "`0Pond"},
                                          {"2024-03-02 23:59:59", "`0Pond"},
                                          {"2024-03-03 00:00:00", "`0Pond"},
                                          {"2024-03-02 10:00:00", "Mill"}});
  ReportFrame frame;
  frame.made = kNow;
  frame.title = "`%The <Den>";
  frame.since = ParseDate("2024-03-02");
  frame.until = ParseDate("2024-03-02");
  const ActivityTable table = {{"`0Pond", 32767}, {"Mill", 1}};
  const Report report =
      BuildReport(table, SummarizeHistory(lines, kNow, frame.Days()), ReportSort::kUses, frame);
  EXPECT_FALSE(report.range_before_history);
  EXPECT_EQ(ReportText(ReportFormat::kText, report),
            "The <Den>\n"
            "Made 2024-03-31T12:00:00\n"
            "History since 2024-03-01 09:00:00\n"
            "Range: uses from 2024-03-02 to 2024-03-02\n"
            "\n"
            "Rank  Module    Uses   Share  Last used   30 days  Range\n"
            "----  ------  ------  ------  ----------  -------  -----\n"
            "   1  Pond    32767*  100.0%  2024-03-03        2      1\n"
            "   2  Mill         1    0.0%  2024-03-02        1      1\n"
            "----  ------  ------  ------  ----------  -------  -----\n"
            "      Total    32768  100.0%\n"
            "\n"
            "* 32767 is the most a count holds: later uses are not counted\n");
  EXPECT_EQ(CsvRow(ReportText(ReportFormat::kCsv, report)),
            "1,`0Pond,Pond,32767,100.0,2024-03-03 00:00:00,0,2,true,2024-03-31T12:00:00,1,true\r\n"
            "2,Mill,Mill,1,0.0,2024-03-02 10:00:00,0,1,false,2024-03-31T12:00:00,1,true\r\n");
  const std::string json = ReportText(ReportFormat::kJson, report);
  EXPECT_NE(json.find("\"made\": \"2024-03-31T12:00:00\", \"title\": \"The <Den>\", "
                      "\"range\": {\"since\": \"2024-03-02\", \"until\": \"2024-03-02\", "
                      "\"complete\": true}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"uses_30d\": 2, \"full\": true, \"uses_in_range\": 1}"),
            std::string::npos);
  const std::string html = ReportText(ReportFormat::kHtml, report);
  EXPECT_NE(html.find("<title>The &lt;Den&gt; - In-Game Module Uses</title>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">32767<abbr title=\"the most a count holds\">*</abbr>"),
            std::string::npos);
  EXPECT_NE(html.find("<th class=\"n\">Range</th>"), std::string::npos);
  // Both pictures: a column a day and an hour, each with its count.
  EXPECT_EQ(Occurrences(html, "<rect class=\"day\""), kHistoryDays);
  EXPECT_EQ(Occurrences(html, "<rect class=\"hour\""), 24u);
  EXPECT_NE(html.find("<title>09:00: 1 use</title>"), std::string::npos);
  EXPECT_NE(html.find("<title>2024-03-03: 1 use</title>"), std::string::npos);

  // A range that begins before the history says so.
  frame.since = ParseDate("2024-02-29");
  const Report early =
      BuildReport(table, SummarizeHistory(lines, kNow, frame.Days()), ReportSort::kUses, frame);
  EXPECT_TRUE(early.range_before_history);
  EXPECT_EQ(RangeNote(early),
            "Range: uses from 2024-02-29 to 2024-03-02 (the history begins 2024-03-01; uses "
            "before it are not known)");
  EXPECT_NE(ReportText(ReportFormat::kJson, early).find("\"complete\": false"), std::string::npos);
}

TEST(ReportForms, HtmlPageHasOneBarPerModuleAndNothingFromOutside) {
  ActivityTable table;
  for (int i = 0; i < 12; ++i) table.push_back({"`" + std::string(1, "123456789!@#"[i]) + "M", 1});
  table.push_back({"`1Dark`4Red", -2});
  const std::string html = ReportText(ReportFormat::kHtml, BuildReport(table));
  EXPECT_EQ(Occurrences(html, "<rect class=\"bar\""), table.size());
  EXPECT_EQ(Occurrences(html, "<rect"), table.size());
  // The negative count draws no bar.
  EXPECT_NE(html.find("width=\"0\" height=\"16\"><title>DarkRed: -2 (0.0%)</title>"),
            std::string::npos);
  for (const char* outside : {"<script", "<link", "<img", "src=", "href=", "url(http", "@import"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}

TEST(ReportForms, NoModulesGivesTheHeaderOnly) {
  // A history of names no record has still tells from when it runs.
  ReportFrame frame;
  frame.made = kNow;
  const Report report =
      BuildReport({}, SummarizeHistory(HistoryLines({{"2024-03-01 09:05:00", "Gone"}}), kNow),
                  ReportSort::kUses, frame);
  EXPECT_EQ(ReportText(ReportFormat::kCsv, report),
            "rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,"
            "uses_in_range,range_complete\r\n");
  EXPECT_EQ(ReportText(ReportFormat::kJson, report),
            "{\"total\": 0, \"history_since\": \"2024-03-01 09:05:00\", "
            "\"history_damaged_lines\": 0, \"made\": \"2024-03-31T12:00:00\", \"title\": null, "
            "\"range\": null, \"modules\": []}\n");
  EXPECT_EQ(ReportText(ReportFormat::kText, report),
            "Made 2024-03-31T12:00:00\n"
            "History since 2024-03-01 09:05:00\n"
            "\n"
            "Rank  Module  Uses   Share  Last used   30 days\n"
            "----  ------  ----  ------  ----------  -------\n"
            "----  ------  ----  ------  ----------  -------\n"
            "      Total      0    0.0%\n");
  const std::string html = ReportText(ReportFormat::kHtml, report);
  EXPECT_NE(html.find("<p>No module has been recorded yet.</p>\n"
                      "<p>History since 2024-03-01 09:05:00.</p>"),
            std::string::npos);
  EXPECT_EQ(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("<tbody>\n</tbody>"), std::string::npos);
}

// WCAG's contrast ratio of two "#RRGGBB" colours.
double Contrast(const std::string& a, const std::string& b) {
  auto luminance = [](const std::string& rgb) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      double c = std::stoi(rgb.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
      c = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      sum += weights[i] * c;
    }
    return sum;
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ReportForms, EveryColourOfThePageIsReadableOnItsPanelWithoutABacking) {
  for (int colour = 1; colour < 16; ++colour) {
    EXPECT_GE(Contrast(PaletteRgb(colour), kPanelRgb), 4.5) << colour;
    EXPECT_GE(Contrast(PaletteRgb(colour), kPageBackground), 4.5) << colour;
  }
  // The light colours are the game's own; a dark one keeps its hue.
  EXPECT_EQ(std::string(PaletteRgb(ColourNumber('0'))), "#55FF55");
  EXPECT_EQ(std::string(PaletteRgb(ColourNumber('%'))), "#FFFFFF");
  EXPECT_EQ(std::string(PaletteRgb(ColourNumber('1'))), "#7D7DD4");
  const std::string html = ReportText(ReportFormat::kHtml, BuildReport({{"`1Dark`4Red", 2}}));
  EXPECT_EQ(html.find("background:#FFFFFF"), std::string::npos);
  EXPECT_EQ(html.find("filter"), std::string::npos);
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(ReportForms, TextFitsEightyColumnsWhateverTheNamesAndNumbers) {
  struct Case {
    const char* what;
    size_t records;
    size_t name_length;
    int64_t uses_30d;
    size_t shown;  // of the name
  } cases[] = {
      {"names that fit", 5, 30, 12, 30},
      // The gaps narrow, then the names are cut.
      {"long names", 5, 59, 12, 41},
      // Rank 5 digits, total 9; the 30 days no more than the count.
      {"long names and large numbers", 20000, 59, 123456789012, 37},
  };
  for (const Case& c : cases) {
    const std::string name = "`4" + std::string(c.name_length, 'N');
    HistorySummary history;
    history.since = HistoryTime("2024-03-01 09:05:00");
    history.names[name] = {HistoryTime("2024-03-30 21:15:07"), 3, c.uses_30d};
    const ActivityTable table(c.records, {name, 32767});
    const std::vector<std::string> lines =
        TextLines(ReportText(ReportFormat::kText, BuildReport(table, history)));
    // The time of making and the note of the full counts add three lines.
    ASSERT_EQ(lines.size(), c.records + 9) << c.what;
    for (const std::string& line : lines) ASSERT_LE(line.size(), 79u) << c.what << ": " << line;
    const std::string& row = lines[5];
    EXPECT_NE(row.find(std::string(c.shown, 'N') + " "), std::string::npos) << c.what;
    EXPECT_EQ(row.find(std::string(c.shown + 1, 'N')), std::string::npos) << c.what;
    EXPECT_NE(row.find(" 2024-03-30 "), std::string::npos) << c.what << ": " << row;
    EXPECT_EQ(row.substr(row.rfind(' ') + 1), std::to_string(std::min<int64_t>(c.uses_30d, 32767)))
        << c.what;
  }
}

class TerminalConsole : public FakeConsole {
 public:
  bool IsTerminal() const override { return terminal; }
  bool terminal = true;
};

TEST(ReportForms, OnATerminalTheNamesShowInTheirColours) {
  TerminalConsole console;
  ReportFrame frame;
  frame.made = kNow;
  frame.title = "`%Dragon\x07s `4Den";
  WriteTextReport(console,
                  BuildReport({{"`4Red`", 2}, {"Bell\x07`%W", 1}}, {}, ReportSort::kUses, frame));
  EXPECT_EQ(console.output,
            "<15>Dragon?s Den\n"
            "Made 2024-03-31T12:00:00\n"
            "No history yet\n"
            "\n"
            "Rank  Module  Uses   Share  Last used   30 days\n"
            "<2>----  ------  ----  ------  ----------  -------\n"
            // A lone backquote at the end takes nothing of the gap after it.
            "<2>   1  <4>Red   <2>     2  <11> 66.7%<2>              <11>      0\n"
            "<2>   2  Bell?<15>W<2>     1  <11> 33.3%<2>              <11>      0\n"
            "<2>----  ------  ----  ------  ----------  -------\n"
            "<15>      Total      3  100.0%\n");
}

TEST(ReportForms, OnANarrowTerminalACutNameKeepsItsColours) {
  TerminalConsole console;
  WriteTextReport(console, BuildReport(ActivityTable(20000, {"`4" + std::string(29, 'R') + "`9" +
                                                                 std::string(30, 'B'),
                                                             32767})));
  const std::string row = console.output.substr(console.output.find("<2>    1 "));
  EXPECT_EQ(row.substr(0, row.find('\n')),
            "<2>    1 <4>" + std::string(29, 'R') + "<9>" + std::string(8, 'B') +
                "<2>    32767* <11>  0.1%<2>            <11>      0");
}

TEST(ReportOptions, FormatsSortsAndMistakes) {
  using F = ReportFormat;
  using S = ReportSort;
  auto Chosen = [](F format, S sort, const char* since = nullptr, const char* until = nullptr,
                   const char* title = "") {
    ReportOptions options;
    options.format = format;
    options.sort = sort;
    if (since) options.since = ParseDate(since);
    if (until) options.until = ParseDate(until);
    options.title = title;
    return options;
  };
  const std::string takes =
      "; it takes --format=text|csv|json|html, --sort=uses|recent, --since=YYYY-MM-DD, "
      "--until=YYYY-MM-DD and --title=TEXT";
  struct Case {
    std::vector<std::string> options;
    std::optional<ReportOptions> chosen;
    std::string problem;
  } cases[] = {
      {{}, Chosen(F::kText, S::kUses), ""},
      {{"--format=csv"}, Chosen(F::kCsv, S::kUses), ""},
      {{"--format=Json"}, Chosen(F::kJson, S::kUses), ""},
      {{"--FORMAT=json"}, std::nullopt, "unknown option \"--FORMAT=json\"" + takes},
      {{"--format", "html"}, Chosen(F::kHtml, S::kUses), ""},
      {{"--format=csv", "--format=text"}, Chosen(F::kText, S::kUses), ""},
      {{"--format=xml"}, std::nullopt, "unknown format \"xml\" (text, csv, json or html)"},
      {{"--format="}, std::nullopt, "unknown format \"\" (text, csv, json or html)"},
      {{"--format"}, std::nullopt, "--format needs a format (text, csv, json or html)"},
      {{"--formats=csv"}, std::nullopt, "unknown option \"--formats=csv\"" + takes},
      {{"--format=csv", "Pond\x1b"}, std::nullopt, "unknown option \"Pond?\"" + takes},
      {{"--sort=recent"}, Chosen(F::kText, S::kRecent), ""},
      {{"--sort", "RECENT", "--format=json"}, Chosen(F::kJson, S::kRecent), ""},
      {{"--format=csv", "--sort=Uses"}, Chosen(F::kCsv, S::kUses), ""},
      {{"--sort=recent", "--sort=uses"}, Chosen(F::kText, S::kUses), ""},
      {{"--sort=name"}, std::nullopt, "unknown sort order \"name\" (uses or recent)"},
      {{"--sort=csv"}, std::nullopt, "unknown sort order \"csv\" (uses or recent)"},
      {{"--format=recent"}, std::nullopt, "unknown format \"recent\" (text, csv, json or html)"},
      {{"--format=csv", "--sort"}, std::nullopt, "--sort needs an order (uses or recent)"},
      {{"--sorted=recent"}, std::nullopt, "unknown option \"--sorted=recent\"" + takes},
      // Dates of the calendar, both ends counted; the board's name as given.
      {{"--since=2024-02-29", "--until", "2024-03-31"},
       Chosen(F::kText, S::kUses, "2024-02-29", "2024-03-31"), ""},
      {{"--since=2024-03-01", "--until=2024-03-01", "--format=csv"},
       Chosen(F::kCsv, S::kUses, "2024-03-01", "2024-03-01"), ""},
      {{"--until=2024-03-01"}, Chosen(F::kText, S::kUses, nullptr, "2024-03-01"), ""},
      {{"--title=The Den", "--title", "`%Dragon's Den"},
       Chosen(F::kText, S::kUses, nullptr, nullptr, "`%Dragon's Den"), ""},
      {{"--since=2023-02-29"}, std::nullopt, "not a date \"2023-02-29\" for --since (YYYY-MM-DD)"},
      {{"--until=2024-3-1"}, std::nullopt, "not a date \"2024-3-1\" for --until (YYYY-MM-DD)"},
      {{"--since"}, std::nullopt, "--since needs a date (YYYY-MM-DD)"},
      {{"--title"}, std::nullopt, "--title needs a text"},
      {{"--since=2024-03-02", "--until=2024-03-01"}, std::nullopt,
       "--until 2024-03-01 is before --since 2024-03-02"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(ParseReportOptions(c.options, problem), c.chosen) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
}

// The host at the test's clock, standard output kept in `out`, and for
// each file read whether the report's lock was held. Getting the lock
// takes as long as `while_waiting`: a recording pass that held it.
class ReportHost : public testing::ClockedPlatform {
 public:
  using ClockedPlatform::ClockedPlatform;

  void WriteStandardOutput(const std::function<void(FileWriter&)>& make) override {
    struct Out : FileWriter {
      explicit Out(std::string& to) : to(to) {}
      void Write(std::string_view bytes) override { to.append(bytes.data(), bytes.size()); }
      std::string& to;
    } writer(out);
    make(writer);
  }
  std::unique_ptr<FileLock> LockShared(const std::string& name) override {
    std::unique_ptr<FileLock> lock = ClockedPlatform::LockShared(name);
    if (while_waiting) while_waiting();
    return std::make_unique<Held>(std::move(lock), held);
  }
  std::string ReadFile(const std::string& name) override {
    reads.push_back((held ? "locked: " : "unlocked: ") + name);
    return ClockedPlatform::ReadFile(name);
  }
  std::unique_ptr<FileContent> ReadFileContent(const std::string& name) override {
    reads.push_back((held ? "locked: " : "unlocked: ") + name);
    return ClockedPlatform::ReadFileContent(name);
  }

  void WriteStandardErrorLine(std::string_view line) override {
    errors.append(line.data(), line.size());
    errors += '\n';
  }

  std::string out;
  std::string errors;  // standard error
  std::vector<std::string> reads;
  std::function<void()> while_waiting;

 private:
  class Held : public FileLock {
   public:
    Held(std::unique_ptr<FileLock> lock, bool& held) : lock_(std::move(lock)), held_(held) {
      held_ = true;
    }
    ~Held() override { held_ = false; }

   private:
    std::unique_ptr<FileLock> lock_;
    bool& held_;
  };
  bool held = false;
};

// The host's platform in a program directory at kNow, every file step
// counted.
class ReportRun : public ::testing::Test {
 protected:
  int RunWith(std::vector<std::string> arguments) {
    host = MakeTestPlatform(dir / "VENTAR.EXE", console);
    clocked = std::make_unique<ReportHost>(*host, kNow);
    clocked->while_waiting = while_waiting;
    platform = std::make_unique<testing::FaultyPlatform>(*clocked);
    platform->FailAt(fail_at);
    return RunProgram(*platform, arguments);
  }
  void WriteCounts(const ActivityTable& table) {
    WriteBytes(dir / "ventar.dat", EncodeActivityTable(table));
  }

  TempDir dir;
  TerminalConsole console;
  std::function<void()> while_waiting;
  int fail_at = 0;
  std::unique_ptr<Platform> host;
  std::unique_ptr<ReportHost> clocked;
  std::unique_ptr<testing::FaultyPlatform> platform;
};

TEST_F(ReportRun, ReadsUnderTheLockAndChangesNothing) {
  WriteCounts({{"`2Old `0Mill", 3}, {"`0Pond", 1}});
  WriteBytes(dir / "ventar.lck", "");
  const std::vector<std::string> before = ListDir(dir.path());
  ASSERT_EQ(RunWith({"--report"}), 0) << console.output;
  EXPECT_EQ(console.output.substr(console.output.find("<2>   1  ")),
            "<2>   1  <2>Old <10>Mill<2>     3  <11> 75.0%<2>              <11>      0\n"
            "<2>   2  <10>Pond    <2>     1  <11> 25.0%<2>              <11>      0\n"
            "<2>----  --------  ----  ------  ----------  -------\n"
            "<15>      Total        4  100.0%\n");
  const std::string lock = dir / "ventar.lck", data = dir / "ventar.dat";
  // No ventar.his: none is read, and none is made.
  EXPECT_EQ(platform->steps(),
            (std::vector<std::string>{"locking " + lock, "opening " + data, "reading " + data}));
  EXPECT_EQ(ListDir(dir.path()), before);
}

// ventar.dat and a ventar.his made by hand: a damaged line, lines of names
// that no record has (one deleted, one that differs in its colour code or
// its case), a last line cut short, and lines at the edges of the windows.
const ActivityTable kCounts = {{"`2Old `0Mill", 3}, {"`@Arena", 2}, {"Tick`", 1}, {"`0Pond", 1}};
const std::string kHistory =
    "damaged by hand\r\n" +
    HistoryLines({{"2024-02-20 08:00:00", "`2Old `0Mill"},
                  {"2024-03-01 12:00:00", "`0Pond"},  // 30 days old: in no count
                  {"2024-03-01 12:00:01", "`0Pond"},  // a second younger: in the 30 days
                  {"2024-03-24 12:00:00", "Tick`"},   // 7 days old: in the 30 days only
                  {"2024-03-24 12:00:01", "`0Pond"},  // in the 7 days
                  {"2024-03-30 09:15:00", "Gone"},
                  {"2024-03-31 11:59:59", "Pond"},
                  {"2024-03-31 10:00:00", "`2old `0mill"}}) +
    "2024-03-31 11:00:00\tTi";

// Pond's two lines in the 30 days outnumber its count of 1 (a module
// deleted and counted anew, or a ventar.dat deleted by hand): its figures
// stop at its count.
TEST_F(ReportRun, AHandMadeHistoryInEachFormatAndOrder) {
  struct Case {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{"--format=text"},
       "Made 2024-03-31T12:00:00\n"
       "History since 2024-02-20 08:00:00 (2 damaged lines skipped)\n"
       "\n"
       "Rank  Module    Uses   Share  Last used   30 days\n"
       "----  --------  ----  ------  ----------  -------\n"
       "   1  Old Mill     3   42.8%  2024-02-20        0\n"
       "   2  Arena        2   28.6%                    0\n"
       "   3  Tick         1   14.3%  2024-03-24        1\n"
       "   4  Pond         1   14.3%  2024-03-24        1\n"
       "----  --------  ----  ------  ----------  -------\n"
       "      Total        7  100.0%\n"},
      // Equal recent counts by uses, then in file order; the shares stay
      // as by uses.
      {{"--sort=recent"},
       "Made 2024-03-31T12:00:00\n"
       "History since 2024-02-20 08:00:00 (2 damaged lines skipped)\n"
       "\n"
       "Rank  Module    Uses   Share  Last used   30 days\n"
       "----  --------  ----  ------  ----------  -------\n"
       "   1  Tick         1   14.3%  2024-03-24        1\n"
       "   2  Pond         1   14.3%  2024-03-24        1\n"
       "   3  Old Mill     3   42.8%  2024-02-20        0\n"
       "   4  Arena        2   28.6%                    0\n"
       "----  --------  ----  ------  ----------  -------\n"
       "      Total        7  100.0%\n"},
      {{"--format=csv"},
       "rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,uses_in_range,"
       "range_complete\r\n"
       "1,`2Old `0Mill,Old Mill,3,42.8,2024-02-20 08:00:00,0,0,false,2024-03-31T12:00:00,,\r\n"
       "2,`@Arena,Arena,2,28.6,,0,0,false,2024-03-31T12:00:00,,\r\n"
       "3,Tick`,Tick,1,14.3,2024-03-24 12:00:00,0,1,false,2024-03-31T12:00:00,,\r\n"
       "4,`0Pond,Pond,1,14.3,2024-03-24 12:00:01,1,1,false,2024-03-31T12:00:00,,\r\n"},
      {{"--format=json", "--sort=recent"},
       "{\"total\": 7, \"history_since\": \"2024-02-20 08:00:00\", \"history_damaged_lines\": 2, "
       "\"made\": \"2024-03-31T12:00:00\", \"title\": null, \"range\": null, \"modules\": [\n"
       "  {\"rank\": 1, \"name\": \"Tick`\", \"plain_name\": \"Tick\", \"uses\": 1, \"percent\": "
       "14.3, \"last_used\": \"2024-03-24 12:00:00\", \"uses_7d\": 0, \"uses_30d\": 1, \"full\": "
       "false, "
       "\"uses_in_range\": null},\n"
       "  {\"rank\": 2, \"name\": \"`0Pond\", \"plain_name\": \"Pond\", \"uses\": 1, \"percent\": "
       "14.3, \"last_used\": \"2024-03-24 12:00:01\", \"uses_7d\": 1, \"uses_30d\": 1, \"full\": "
       "false, "
       "\"uses_in_range\": null},\n"
       "  {\"rank\": 3, \"name\": \"`2Old `0Mill\", \"plain_name\": \"Old Mill\", \"uses\": 3, "
       "\"percent\": 42.8, \"last_used\": \"2024-02-20 08:00:00\", \"uses_7d\": 0, \"uses_30d\": "
       "0, \"full\": false, \"uses_in_range\": null},\n"
       "  {\"rank\": 4, \"name\": \"`@Arena\", \"plain_name\": \"Arena\", \"uses\": 2, "
       "\"percent\": "
       "28.6, \"last_used\": null, \"uses_7d\": 0, \"uses_30d\": 0, \"full\": false, "
       "\"uses_in_range\": null}\n"
       "]}\n"},
  };
  WriteCounts(kCounts);
  WriteBytes(dir / "ventar.his", kHistory);
  const std::vector<std::string> before = ListDir(dir.path());
  console.terminal = false;
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--report"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunWith(arguments), 0) << console.output;
    // The text's lines end as the host's text files do (CR LF on Windows).
    std::string expected = c.out;
    if (expected.rfind("Made", 0) == 0) {
      std::string lines;
      for (char ch : expected) {
        if (ch == '\n') {
          lines += host->TextLineEnd();
        } else {
          lines += ch;
        }
      }
      expected = lines;
    }
    EXPECT_EQ(clocked->out, expected) << c.options[0];
  }

  ASSERT_EQ(RunWith({"--report", "--format=html"}), 0) << console.output;
  const std::string& html = clocked->out;
  EXPECT_NE(html.find("<p>7 uses of 4 modules.</p>\n"
                      "<p>History since 2024-02-20 08:00:00 (2 damaged lines skipped).</p>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<span class=\"k10\">Pond</span></td><td class=\"n\">1</td>"
                      "<td class=\"n\">14.3%</td><td>2024-03-24 12:00:01</td>"
                      "<td class=\"n\">1</td><td class=\"n\">1</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<span class=\"k12\">Arena</span></td><td class=\"n\">2</td>"
                      "<td class=\"n\">28.6%</td><td></td>"
                      "<td class=\"n\">0</td><td class=\"n\">0</td></tr>"),
            std::string::npos);
  // Pond's bar, the last of the four, in proportion to Old Mill's.
  const std::string pond_bar = html.substr(html.find("<title>Pond: "));
  EXPECT_EQ(pond_bar.substr(0, pond_bar.find('\n')),
            "<title>Pond: 1 (14.3%)</title></rect></svg><div class=\"figures\">1 (14.3%)</div>");
  EXPECT_NE(html.find("<rect class=\"bar\" x=\"0\" y=\"0\" width=\"333\" height=\"16\">"
                      "<title>Pond: "),
            std::string::npos);
  for (const char* name : {"Gone", ">old ", ">mill<", ">Ti<"}) {
    EXPECT_EQ(html.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(ListDir(dir.path()), before);
}

TEST_F(ReportRun, TheHistoryIsReadUnderTheLockToTheMomentItWasHad) {
  WriteCounts(kCounts);
  WriteBytes(dir / "ventar.his", kHistory);
  WriteBytes(dir / "ventar.lck", "");
  // A pass held the lock for five minutes, and counted Arena meanwhile.
  while_waiting = [&] {
    clocked->now = HistoryTime("2024-03-31 12:05:00");
    testing::WriteBytes(
        dir / "ventar.dat",
        EncodeActivityTable({{"`2Old `0Mill", 3}, {"`@Arena", 3}, {"Tick`", 1}, {"`0Pond", 1}}));
    testing::WriteBytes(dir / "ventar.his",
                        kHistory + "\n" + HistoryLines({{"2024-03-31 12:05:00", "`@Arena"}}));
  };
  console.terminal = false;
  ASSERT_EQ(RunWith({"--report", "--format=csv", "--sort=recent"}), 0) << console.output;
  // The pass's counts and line, and the days counted back from 12:05: each
  // of Pond's lines of the edges is now out of its window.
  EXPECT_EQ(
      clocked->out,
      "rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,uses_in_range,"
      "range_complete\r\n"
      "1,`@Arena,Arena,3,37.5,2024-03-31 12:05:00,1,1,false,2024-03-31T12:05:00,,\r\n"
      "2,Tick`,Tick,1,12.5,2024-03-24 12:00:00,0,1,false,2024-03-31T12:05:00,,\r\n"
      "3,`0Pond,Pond,1,12.5,2024-03-24 12:00:01,0,1,false,2024-03-31T12:05:00,,\r\n"
      "4,`2Old `0Mill,Old Mill,3,37.5,2024-02-20 08:00:00,0,0,false,2024-03-31T12:05:00,,\r\n");
  EXPECT_EQ(clocked->reads, (std::vector<std::string>{"locked: " + (dir / "ventar.dat"),
                                                      "locked: " + (dir / "ventar.his")}));
}

TEST_F(ReportRun, AHistoryThatCannotBeReadIsARuntimeErrorAndNothingIsWritten) {
  WriteCounts(kCounts);
  WriteBytes(dir / "ventar.his", kHistory);
  fail_at = 5;  // locking, opening and reading ventar.dat, opening and reading ventar.his
  console.terminal = false;
  EXPECT_EQ(RunWith({"--report", "--format=json"}), kDiskReadError);
  // On standard error: standard output is the page or the data.
  EXPECT_EQ(clocked->errors, "Runtime error 100: reading " + (dir / "ventar.his") +
                                 ": disk read error (injected fault)\n");
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(clocked->out, "");
}

TEST_F(ReportRun, MissingOrEmptyCountsGiveAnEmptyReportAndNoLockFile) {
  for (bool empty_file : {false, true}) {
    if (empty_file) WriteBytes(dir / "ventar.dat", "");
    console.output.clear();
    ASSERT_EQ(RunWith({"--report", "--format=TEXT"}), 0) << console.output;
    EXPECT_EQ(console.output,
              "<15>Made 2024-03-31T12:00:00\n"
              "No history yet\n"
              "\n"
              "Rank  Module  Uses   Share  Last used   30 days\n"
              "<2>----  ------  ----  ------  ----------  -------\n"
              "<2>----  ------  ----  ------  ----------  -------\n"
              "<15>      Total      0    0.0%\n");
    EXPECT_EQ(ListDir(dir.path()),
              empty_file ? std::vector<std::string>{"ventar.dat"} : std::vector<std::string>{});
  }
}

TEST_F(ReportRun, DamagedCountsAreARuntimeError) {
  WriteBytes(dir / "ventar.dat", std::string(65, 'x'));
  EXPECT_EQ(RunWith({"--report", "--format=json"}), kDiskReadError);
  EXPECT_EQ(clocked->errors, "Runtime error 100: reading " + (dir / "ventar.dat") +
                                 ": disk read error (size 65 is not a whole number of 62-byte "
                                 "records)\n");
  EXPECT_EQ(console.output, "");
}

TEST_F(ReportRun, AWordItDoesNotTakeTouchesNothing) {
  WriteCounts({{"Pond", 1}});
  EXPECT_EQ(RunWith({"--report", "--format=pdf"}), kUsageStatus);
  EXPECT_EQ(clocked->errors, "--report: unknown format \"pdf\" (text, csv, json or html)\n");
  EXPECT_EQ(console.output, "");
  EXPECT_TRUE(platform->steps().empty());  // not even the lock
}

}  // namespace
}  // namespace ventar
