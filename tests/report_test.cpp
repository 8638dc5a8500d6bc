// The report mode run in-process over a program directory: its options,
// the lock, the history, damaged and missing files.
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
using testing::ListDir;
using testing::MakeTestPlatform;
using testing::TempDir;
using testing::TerminalConsole;
using testing::WriteBytes;

// Runs the report mode through RunProgram over a temporary program directory at a fixed time,
// after checking the option parser on its own. The other tests write ventar.dat and, where needed,
// ventar.his, call RunWith and compare the output, the exit status and the files touched. RunWith
// stacks two platforms on the test host: ReportHost catches standard output and error and notes
// whether the lock was held at each read, and FaultyPlatform above it lists the file steps and can
// make one fail. The expected dates and windows depend on this time, so moving it changes many of
// the results below.
const LocalTime kNow = HistoryTime("2024-03-31 12:00:00");

// A value may follow an equals sign or be the next word, and the last of repeated options counts.
// Format and sort values are matched without regard to case, but option names are not:
// --format=Json is taken and --FORMAT=json is refused.
TEST(ReportOptions, FormatsSortsAndMistakes) {
  using F = ReportFormat;
  using S = ReportSort;
  // Builds the options a case should give. An end of the range passed as null keeps its default,
  // which is what the parser must leave when the option is absent.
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
  // The end of the messages about unknown options. A bad value of a known option gets a shorter
  // message that names the values of that option.
  const std::string takes =
      "; it takes --format=text|csv|json|html, --sort=uses|recent, --since=YYYY-MM-DD, "
      "--until=YYYY-MM-DD and --title=TEXT";
  struct Case {
    std::vector<std::string> options;
    // Empty when the words are refused. A range of one day is accepted, since both ends count, but
    // an end before the start is not. 2023-02-29 fails because 2023 is no leap year, and 2024-3-1
    // because month and day need two digits.
    std::optional<ReportOptions> chosen;
    // Empty exactly when options are chosen. The escape byte in the case with Pond shows as a
    // question mark, so a message does not pass control bytes on to the terminal.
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
    // New for each case, so a message left by the case before cannot pass for this one's.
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

  // Runs `make` at once against a writer that appends to `out`. The base is not called, so nothing
  // reaches the real standard output.
  void WriteStandardOutput(const std::function<void(FileWriter&)>& make) override {
    struct Out : FileWriter {
      // In the initializer the outer `to` is the member and the inner one the parameter, so the
      // member refers to the host's `out` and not to a copy.
      explicit Out(std::string& to) : to(to) {}
      void Write(std::string_view bytes) override { to.append(bytes.data(), bytes.size()); }
      std::string& to;
    } writer(out);
    make(writer);
  }
  // The order matters: `while_waiting` runs before Held sets the flag, so what it changes happens
  // before the report has the lock, and the reads that follow must see it.
  std::unique_ptr<FileLock> LockShared(const std::string& name) override {
    std::unique_ptr<FileLock> lock = ClockedPlatform::LockShared(name);
    if (while_waiting) while_waiting();
    return std::make_unique<Held>(std::move(lock), held);
  }
  // Noted before the base is called, so a read that fails is listed too. ReadFileContent does the
  // same, so either way of reading a file leaves an entry.
  std::string ReadFile(const std::string& name) override {
    reads.push_back((held ? "locked: " : "unlocked: ") + name);
    return ClockedPlatform::ReadFile(name);
  }
  std::unique_ptr<FileContent> ReadFileContent(const std::string& name) override {
    reads.push_back((held ? "locked: " : "unlocked: ") + name);
    return ClockedPlatform::ReadFileContent(name);
  }

  // Ends the line with a plain line feed on every host, so the tests can compare the text as it
  // stands.
  void WriteStandardErrorLine(std::string_view line) override {
    errors.append(line.data(), line.size());
    errors += '\n';
  }

  // Nothing here clears it; RunWith makes a new host, so it holds the output of one run.
  std::string out;
  std::string errors;  // standard error
  std::vector<std::string> reads;
  std::function<void()> while_waiting;

 private:
  // Ties the flag to the life of the lock. The destructor's body runs before its members are
  // destroyed, so the flag falls just before the wrapped lock is let go, and a read after that
  // counts as unlocked.
  class Held : public FileLock {
   public:
    Held(std::unique_ptr<FileLock> lock, bool& held) : lock_(std::move(lock)), held_(held) {
      held_ = true;
    }
    ~Held() override { held_ = false; }

   private:
    std::unique_ptr<FileLock> lock_;
    // Refers to the host's own flag, so the lock must be gone before the host is.
    bool& held_;
  };
  bool held = false;
};

// The host's platform in a program directory at kNow, every file step
// counted.
class ReportRun : public ::testing::Test {
 protected:
  // Builds the platforms anew for each run, so the steps, reads and caught output start empty.
  // `while_waiting` and `fail_at` are handed over here and must be set before the call. The
  // console is not renewed: a test that runs more than once and compares its output has to clear
  // it.
  int RunWith(std::vector<std::string> arguments) {
    host = MakeTestPlatform(dir / "VENTAR.EXE", console);
    clocked = std::make_unique<ReportHost>(*host, kNow);
    clocked->while_waiting = while_waiting;
    platform = std::make_unique<testing::FaultyPlatform>(*clocked);
    // Steps count from 1, and the default of 0 makes none fail.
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
  // The three platforms are declared from the bottom up, because each uses the one before it.
  // Members are destroyed in reverse, so the top one goes first, and the console and the directory
  // outlast them all.
  std::unique_ptr<Platform> host;
  std::unique_ptr<ReportHost> clocked;
  std::unique_ptr<testing::FaultyPlatform> platform;
};

TEST_F(ReportRun, ReadsUnderTheLockAndChangesNothing) {
  WriteCounts({{"`2Old `0Mill", 3}, {"`0Pond", 1}});
  // Made beforehand, so the directory can be compared before and after a run that takes the lock.
  WriteBytes(dir / "ventar.lck", "");
  const std::vector<std::string> before = ListDir(dir.path());
  ASSERT_EQ(RunWith({"--report"}), 0) << console.output;
  // The comparison starts at the first row and leaves the heading out. Colours show as numbers in
  // angle brackets: the code `2 becomes <2> and `0 becomes <10>. The shares are 3 of 4 and 1 of 4.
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
// A window leaves out its far edge: a line exactly 30 or 7 days old is no longer in it. The two
// damaged lines are the first and the last, which has no line end. The first good line, of
// 2024-02-20, is both the start of the history and Old Mill's last use, though it lies in neither
// window.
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
  // The counts 3, 2, 1 and 1 of 7 are 428.57, 285.71, 142.86 and 142.86 tenths. Rounded down they
  // add up to 997, and the three missing tenths go to the larger remainders, so Old Mill stays at
  // 42.8 and not 42.9. By recent uses Tick stands before Pond because Pond's two lines are held to
  // its count of 1; with 2 it would lead.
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
  // Without a terminal the text report goes to standard output, where ReportHost catches it, and
  // not in colour to the console.
  console.terminal = false;
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--report"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunWith(arguments), 0) << console.output;
    // The text's lines end as the host's text files do (CR LF on Windows).
    std::string expected = c.out;
    // Of the forms compared here, the text alone begins with this word. CSV ends its lines with CR
    // LF and JSON with LF on every host, so those stay as written.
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
  // A reference into the current ReportHost, which the next RunWith replaces.
  const std::string& html = clocked->out;
  EXPECT_NE(html.find("<p>7 uses of 4 modules.</p>\n"
                      "<p>History since 2024-02-20 08:00:00 (2 damaged lines skipped).</p>\n"),
            std::string::npos);
  // The class carries the number of the colour: `0 gives k10 here, and `@ gives k12 for Arena
  // below.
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
  // Bars are scaled to the largest count and not to the total, so 1 use beside Old Mill's 3 gets a
  // third of the width and not a seventh.
  EXPECT_NE(html.find("<rect class=\"bar\" x=\"0\" y=\"0\" width=\"333\" height=\"16\">"
                      "<title>Pond: "),
            std::string::npos);
  // Lines of names that no record has must leave no trace in the page. The search minds case, so
  // the lower-case parts do not match Old Mill, and the angle brackets tie them to the start or
  // end of an element's text.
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
    // The function is stored before RunWith has made the host and looks at `clocked` only when it
    // is called. A report that took its time before waiting would still say 12:00:00 and count
    // Pond's lines at the edges.
    clocked->now = HistoryTime("2024-03-31 12:05:00");
    testing::WriteBytes(
        dir / "ventar.dat",
        EncodeActivityTable({{"`2Old `0Mill", 3}, {"`@Arena", 3}, {"Tick`", 1}, {"`0Pond", 1}}));
    // The line feed ends the line that was cut short, so the new one stands by itself and does not
    // run on from the damaged text.
    testing::WriteBytes(dir / "ventar.his",
                        kHistory + "\n" + HistoryLines({{"2024-03-31 12:05:00", "`@Arena"}}));
  };
  console.terminal = false;
  // Arena, Tick and Pond each have one use in the 30 days, so Arena leads by its 3 uses. Old Mill
  // has 3 as well but none of them recent, and comes last. The total is now 8, which gives 37.5
  // and 12.5 without a remainder.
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
  // Comparing the whole list also rules out a second read of either file, and a read before the
  // lock would show as unlocked.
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
  // The counts had been read by the time the history failed, yet no part of the JSON was written:
  // output must not begin before both files are in.
  EXPECT_EQ(clocked->out, "");
}

// A missing ventar.dat and one of 0 bytes both mean no records, which is a success with a total of
// 0 and not an error.
TEST_F(ReportRun, MissingOrEmptyCountsGiveAnEmptyReportAndNoLockFile) {
  for (bool empty_file : {false, true}) {
    if (empty_file) WriteBytes(dir / "ventar.dat", "");
    // The console lives through both rounds, and the whole output is compared.
    console.output.clear();
    ASSERT_EQ(RunWith({"--report", "--format=TEXT"}), 0) << console.output;
    // With no names to fit, the module column is as wide as its heading, 6 characters, where Old
    // Mill widens it to 8 in the tables above.
    EXPECT_EQ(console.output,
              "<15>Made 2024-03-31T12:00:00\n"
              "No history yet\n"
              "\n"
              "Rank  Module  Uses   Share  Last used   30 days\n"
              "<2>----  ------  ----  ------  ----------  -------\n"
              "<2>----  ------  ----  ------  ----------  -------\n"
              "<15>      Total      0    0.0%\n");
    // A directory that was empty stays empty: taking the lock makes no ventar.lck, and neither
    // data file is created.
    EXPECT_EQ(ListDir(dir.path()),
              empty_file ? std::vector<std::string>{"ventar.dat"} : std::vector<std::string>{});
  }
}

TEST_F(ReportRun, DamagedCountsAreARuntimeError) {
  // One record of 62 bytes and 3 bytes over. The file is refused as a whole; the record that would
  // fit is not reported.
  WriteBytes(dir / "ventar.dat", std::string(65, 'x'));
  EXPECT_EQ(RunWith({"--report", "--format=json"}), kDiskReadError);
  EXPECT_EQ(clocked->errors, "Runtime error 100: reading " + (dir / "ventar.dat") +
                                 ": disk read error (size 65 is not a whole number of 62-byte "
                                 "records)\n");
  EXPECT_EQ(console.output, "");
}

// The options are checked before the first file step, so a wrong word ends the run with the usage
// status even though there are counts to report.
TEST_F(ReportRun, AWordItDoesNotTakeTouchesNothing) {
  WriteCounts({{"Pond", 1}});
  EXPECT_EQ(RunWith({"--report", "--format=pdf"}), kUsageStatus);
  EXPECT_EQ(clocked->errors, "--report: unknown format \"pdf\" (text, csv, json or html)\n");
  EXPECT_EQ(console.output, "");
  EXPECT_TRUE(platform->steps().empty());  // not even the lock
}

}  // namespace
}  // namespace ventar
