// The report's four forms: escaping, the worked example, ranges and titles,
// the page's colours, eighty columns, colours at a terminal.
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
using testing::Occurrences;
using testing::TerminalConsole;

// A fixed time of making keeps the expected reports the same on any day, and it is also the moment
// from which the 7 and 30 days are counted back.
const LocalTime kNow = HistoryTime("2024-03-31 12:00:00");

// Gives all that follows the header line, not just one record, because a quoted name may itself
// hold a CRLF. The text must have a header that ends with CRLF.
std::string CsvRow(const std::string& csv) {
  size_t start = csv.find("\r\n") + 2;
  return csv.substr(start);
}

// Takes the text from the first match of one marker to the next match of the other. A missing
// start marker gives a message that fails the comparison and names what was sought; a missing end
// marker gives the rest of the text.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  size_t start = text.find(from);
  if (start == std::string::npos) return "<" + from + " not found>";
  start += from.size();
  return text.substr(start, text.find(to, start) - start);
}

TEST(ReportForms, NamesAreEscapedInEachForm) {
  // The forms treat the same bytes differently. CSV quotes a name with a comma, a quote, a control
  // character or a space at its edge and leaves control characters raw. JSON escapes them, 0x7F
  // too. HTML shows them as the code page's pictures, so a CR becomes a note, and text before the
  // first colour code gets class k2.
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
    // One module with one use fixes the other columns: rank 1, 1 use, 100.0 percent.
    const Report report = BuildReport({{c.name, 1}});
    std::string csv = c.csv;  // the fields after the history's are the same for each
    // Stepping back 2 puts the fields before the closing CRLF. They are the full mark, the zero
    // time of a frame that was given none, and two empty fields because no range was asked for.
    csv.insert(csv.size() - 2, ",false,0000-00-00T00:00:00,,");
    EXPECT_EQ(CsvRow(ReportText(ReportFormat::kCsv, report)), csv) << c.name;
    const std::string json = ReportText(ReportFormat::kJson, report);
    // The key that comes next serves as the end marker, so these checks also hold the order of the
    // keys.
    EXPECT_EQ(Between(json, "\"name\": ", ", \"plain_name\""), c.json_name) << c.name;
    EXPECT_EQ(Between(json, "\"plain_name\": ", ", \"uses\""), c.json_plain) << c.name;
    const std::string html = ReportText(ReportFormat::kHtml, report);
    EXPECT_EQ(Between(html, "<tr><td class=\"n\">1</td><td>", "</td>"), c.html_cell) << c.name;
    // The bar's title: the cell's text without its colour spans.
    std::string title = c.html_cell;
    // Erases each opening tag up to and including its closing bracket, whatever the colour number,
    // until none is left. The escapes such as &lt; stay, as the title needs them too.
    for (size_t at; (at = title.find("<span class=\"k")) != std::string::npos;) {
      title.erase(at, title.find('>', at) + 1 - at);
    }
    for (size_t at; (at = title.find("</span>")) != std::string::npos;) title.erase(at, 7);
    // The title goes on with the count and the share, so the name ends where \": 1 (\" begins.
    EXPECT_EQ(Between(html, "height=\"16\"><title>", ": 1 ("), title) << c.name;
  }
}

TEST(ReportForms, WorkedExampleInEachForm) {
  ReportFrame frame;
  frame.made = kNow;
  // Counts 3, 1 and 1 of 5 give 60, 20 and 20 percent. Tick and Pond are equal and keep the order
  // of the table, which is not that of the alphabet.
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
  // CSV lines end with CRLF, whereas the text and JSON forms of the same report end theirs with
  // LF.
  EXPECT_EQ(ReportText(ReportFormat::kCsv, report),
            "rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,"
            "uses_in_range,range_complete\r\n"
            "1,`2Old `0Mill,Old Mill,3,60.0,,0,0,false,2024-03-31T12:00:00,,\r\n"
            "2,Tick`,Tick,1,20.0,,0,0,false,2024-03-31T12:00:00,,\r\n"
            "3,`0Pond,Pond,1,20.0,,0,0,false,2024-03-31T12:00:00,,\r\n");
  // Null and 0 mean different things here: without a history the uses of the last days are 0,
  // while the last use and the uses in a range nobody asked for are null.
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
  // Searching backwards from position 0 can match only at the start, so this asks whether the page
  // begins with the doctype.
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
  // The times lie at the edges of 2 March: 23:59:59 is the last second inside a range of that day,
  // and midnight of 3 March is the first one outside. Pond therefore has 1 use in the range,
  // although it has 3 in the history.
  const std::string lines = HistoryLines({{"2024-03-01 09:00:00", "`0Pond"},
                                          {"2024-03-02 23:59:59", "`0Pond"},
                                          {"2024-03-03 00:00:00", "`0Pond"},
                                          {"2024-03-02 10:00:00", "Mill"}});
  ReportFrame frame;
  frame.made = kNow;
  // The title may carry a colour code, which text and JSON drop, and characters that HTML has to
  // escape.
  frame.title = "`%The <Den>";
  frame.since = ParseDate("2024-03-02");
  frame.until = ParseDate("2024-03-02");
  // 32767 is the largest value of a signed 16-bit count, so it gets the star. The total of 32768
  // no longer fits 16 bits and has to be summed in a wider type. Mill's share, about 0.003
  // percent, rounds to 0.0.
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
  // Pond's use of 1 March at 09:00 is more than 30 days before noon of 31 March, so the 30 days
  // hold 2 of its 3 uses.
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
  // This use is of 1 March and the one below of 3 March, both outside the range: the pictures are
  // not limited to it.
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
  // The count is still given for such a range, and this flag tells a reader of the data that it
  // may be too low.
  EXPECT_NE(ReportText(ReportFormat::kJson, early).find("\"complete\": false"), std::string::npos);
}

TEST(ReportForms, HtmlPageHasOneBarPerModuleAndNothingFromOutside) {
  ActivityTable table;
  // Twelve names, each starting with a different colour code, so that bars of many colours are on
  // one page.
  for (int i = 0; i < 12; ++i) table.push_back({"`" + std::string(1, "123456789!@#"[i]) + "M", 1});
  table.push_back({"`1Dark`4Red", -2});
  const std::string html = ReportText(ReportFormat::kHtml, BuildReport(table));
  EXPECT_EQ(Occurrences(html, "<rect class=\"bar\""), table.size());
  // The plain search finds the bars and no other rectangle, because a report without a history has
  // no day or hour columns.
  EXPECT_EQ(Occurrences(html, "<rect"), table.size());
  // The negative count draws no bar.
  EXPECT_NE(html.find("width=\"0\" height=\"16\"><title>DarkRed: -2 (0.0%)</title>"),
            std::string::npos);
  // Each of these would make a browser fetch or run something, and the page has to show complete
  // from its one file.
  for (const char* outside : {"<script", "<link", "<img", "src=", "href=", "url(http", "@import"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}

TEST(ReportForms, NoModulesGivesTheHeaderOnly) {
  // A history of names no record has still tells from when it runs.
  ReportFrame frame;
  frame.made = kNow;
  const Report report =
      BuildReport(ActivityTable{}, SummarizeHistory(HistoryLines({{"2024-03-01 09:05:00", "Gone"}}), kNow),
                  ReportSort::kUses, frame);
  EXPECT_EQ(ReportText(ReportFormat::kCsv, report),
            "rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,"
            "uses_in_range,range_complete\r\n");
  EXPECT_EQ(ReportText(ReportFormat::kJson, report),
            "{\"total\": 0, \"history_since\": \"2024-03-01 09:05:00\", "
            "\"history_damaged_lines\": 0, \"made\": \"2024-03-31T12:00:00\", \"title\": null, "
            "\"range\": null, \"modules\": []}\n");
  // With a total of 0 the share must come out as 0.0 and not as a division by zero.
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
  // Without modules there is no picture at all, even though the history holds a use that could be
  // drawn.
  EXPECT_EQ(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("<tbody>\n</tbody>"), std::string::npos);
}

// WCAG's contrast ratio of two "#RRGGBB" colours.
double Contrast(const std::string& a, const std::string& b) {
  // Relative luminance runs from 0 for black to 1 for white, as the three weights add up to 1. The
  // argument must be a hash sign and six hex digits.
  auto luminance = [](const std::string& rgb) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      // Skips the hash sign and takes two digits for each channel: \"#7D7DD4\" gives 125, 125 and
      // 212, each then scaled to the range 0 to 1.
      double c = std::stoi(rgb.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
      // Undoes the sRGB curve, since luminance is a sum of linear light and not of the stored
      // values.
      c = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      sum += weights[i] * c;
    }
    return sum;
  };
  double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
  // give 1, and white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ReportForms, EveryColourOfThePageIsReadableOnItsPanelWithoutABacking) {
  for (int colour = 1; colour < 16; ++colour) {
    // 4.5 is the ratio WCAG asks of normal-sized text at level AA. Colour 0 is left out of the
    // loop.
    EXPECT_GE(Contrast(PaletteRgb(colour), kPanelRgb), 4.5) << colour;
    EXPECT_GE(Contrast(PaletteRgb(colour), kPageBackground), 4.5) << colour;
  }
  // The light colours are the game's own; a dark one keeps its hue.
  EXPECT_EQ(std::string(PaletteRgb(ColourNumber('0'))), "#55FF55");
  EXPECT_EQ(std::string(PaletteRgb(ColourNumber('%'))), "#FFFFFF");
  // Lightened for contrast, but red and green are still equal and blue is still the strongest, so
  // it reads as the same blue.
  EXPECT_EQ(std::string(PaletteRgb(ColourNumber('1'))), "#7D7DD4");
  const std::string html = ReportText(ReportFormat::kHtml, BuildReport(ActivityTable{{"`1Dark`4Red", 2}}));
  EXPECT_EQ(html.find("background:#FFFFFF"), std::string::npos);
  EXPECT_EQ(html.find("filter"), std::string::npos);
}

// Splits at each LF and keeps empty lines. Text after the last LF is dropped, so the number of
// lines is the number of LFs.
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
      // The gaps narrow, then the names are cut. With its code a name of
      // 57 fills the 59 bytes a record holds.
      {"long names", 5, 57, 12, 41},
      // Rank 5 digits, total 9; the 30 days no more than the count.
      {"long names and large numbers", 20000, 57, 123456789012, 37},
  };
  for (const Case& c : cases) {
    // The colour code takes two bytes of the record but no column, which is why name_length and
    // shown count only the letters.
    const std::string name = "`4" + std::string(c.name_length, 'N');
    // The summary is filled in by hand, because a 30-day count of twelve digits could not be had
    // from real history lines.
    HistorySummary history;
    history.since = HistoryTime("2024-03-01 09:05:00");
    history.names[name] = {HistoryTime("2024-03-30 21:15:07"), 3, c.uses_30d};
    // All records are alike, so any row can stand for the others, and the count of 32767 brings in
    // the star and its note.
    const ActivityTable table(c.records, {name, 32767});
    const std::vector<std::string> lines =
        TextLines(ReportText(ReportFormat::kText, BuildReport(table, history)));
    // The time of making and the note of the full counts add three lines.
    ASSERT_EQ(lines.size(), c.records + 9) << c.what;
    // 79 leaves the last of the eighty columns free.
    for (const std::string& line : lines) ASSERT_LE(line.size(), 79u) << c.what << ": " << line;
    const std::string& row = lines[5];
    EXPECT_NE(row.find(std::string(c.shown, 'N') + " "), std::string::npos) << c.what;
    // Together with the check above, this fixes the cut exactly: as many letters as shown and not
    // one more.
    EXPECT_EQ(row.find(std::string(c.shown + 1, 'N')), std::string::npos) << c.what;
    EXPECT_NE(row.find(" 2024-03-30 "), std::string::npos) << c.what << ": " << row;
    // The last column is what follows the row's last space. A 30-day count above the module's own
    // is shown as that count, 123456789012 as 32767.
    EXPECT_EQ(row.substr(row.rfind(' ') + 1), std::to_string(std::min<int64_t>(c.uses_30d, 32767)))
        << c.what;
  }
}


TEST(ReportForms, OnATerminalTheNamesShowInTheirColours) {
  TerminalConsole console;
  ReportFrame frame;
  frame.made = kNow;
  // The title is written in one colour, its own codes dropped, and the bell becomes a question
  // mark so that the terminal does not act on it.
  frame.title = "`%Dragon\x07s `4Den";
  WriteTextReport(console,
                  BuildReport({{"`4Red`", 2}, {"Bell\x07`%W", 1}}, {}, ReportSort::kUses, frame));
  // The console marks each change of colour as a number in angle brackets. A name starts in the
  // row's colour 2, changes at its own codes, and the row goes back to 2 for the columns after it:
  // Bell? is still in 2, and only the W is in 15.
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
  // 20000 records make the rank and the total wide, which leaves 37 columns for a name of 59
  // letters.
  WriteTextReport(console, BuildReport(ActivityTable(20000, {"`4" + std::string(29, 'R') + "`9" +
                                                                 std::string(30, 'B'),
                                                             32767})));
  // Ranks are set right in five columns, so this finds the row of rank 1 and not one such as 11.
  const std::string row = console.output.substr(console.output.find("<2>    1 "));
  // The cut counts letters and not code bytes: 29 in colour 4 and 8 in colour 9 make the 37. The
  // second code has to survive the cut, or the last eight letters would show in the first colour.
  EXPECT_EQ(row.substr(0, row.find('\n')),
            "<2>    1 <4>" + std::string(29, 'R') + "<9>" + std::string(8, 'B') +
                "<2>    32767* <11>  0.1%<2>            <11>      0");
}

}  // namespace
}  // namespace ventar
