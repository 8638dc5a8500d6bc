// The real program's report beside a recording pass, on standard output
// and error apart, and read back by real parsers.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "data/records.h"
#include "history/history.h"
#include "platform/posix/platform.h"
#include "posix/process_kit.h"
#include "report/report.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::Child;
using testing::FakeConsole;
using testing::InstallBinary;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class ReportPosixTest : public ::testing::Test {
 protected:
  void SetUp() override { program = InstallBinary(dir.path()); }

  // Runs the report with standard output into `out`; returns the status.
  int Report(std::vector<std::string> options, const std::string& out) {
    options.insert(options.begin(), "--report");
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Child child(program, options, dir.path(), fd);
    close(fd);
    return child.Wait();
  }

  TempDir dir;
  std::string program;
};

TEST_F(ReportPosixTest, WaitsWhileAPassHoldsTheLock) {
  const ActivityTable before = {{"Pond", 1}}, after = {{"Pond", 2}, {"Mill", 5}};
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(before));
  FakeConsole console;
  PosixPlatform pass(dir / "ventar", console);
  std::unique_ptr<FileLock> lock = pass.LockExclusive(dir / "ventar.lck");

  const std::string out = dir / "report.csv";
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Child report(program, {"--report", "--format=csv"}, dir.path(), fd);
  close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(report.pid(), &status, WNOHANG), 0) << "the report did not wait";
  // What the pass writes while it holds the lock is what the report reads,
  // its line in the history too.
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(after));
  const LocalTime now = pass.LocalNow();
  const std::string history = HistoryLine(now, "Mill");
  WriteBytes(dir / "ventar.his", history);
  lock.reset();
  EXPECT_EQ(report.Wait(), 0);
  ReportFrame frame;
  frame.made = testing::MadeTime(ReadBytes(out));
  EXPECT_EQ(ReadBytes(out), ReportText(ReportFormat::kCsv,
                                       BuildReport(after, SummarizeHistory(history, now),
                                                   ReportSort::kUses, frame)));
  EXPECT_NE(ReadBytes(out).find(",Mill,5,71.4," + LocalTimeText(now) + ",1,1,false,"),
            std::string::npos)
      << ReadBytes(out);
}

TEST_F(ReportPosixTest, TheLockIsSharedWithOtherReadersOnly) {
  WriteBytes(dir / "ventar.lck", "");
  FakeConsole console;
  PosixPlatform platform(dir / "ventar", console);
  auto try_lock = [&](bool exclusive) { return testing::CouldLock(dir / "ventar.lck", exclusive); };
  {
    std::unique_ptr<FileLock> lock = platform.LockShared(dir.path() + "VENTAR.LCK");
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(try_lock(true));
    EXPECT_TRUE(try_lock(false));
  }
  EXPECT_TRUE(try_lock(true));
  // No lock file: nothing to wait for, and none is made.
  std::filesystem::remove(dir / "ventar.lck");
  EXPECT_EQ(platform.LockShared(dir / "ventar.lck"), nullptr);
  EXPECT_FALSE(testing::PathExists(dir / "ventar.lck"));
}

TEST_F(ReportPosixTest, AMistakeGoesToStandardErrorAndTheReportToStandardOutput) {
  auto run = [&](const std::string& redirect) {
    return testing::Run("/bin/sh", {"-c", "'" + program + "' --report --format=xml " + redirect});
  };
  testing::RunResult to_error = run("2>/dev/null"), to_output = run(">/dev/null");
  EXPECT_EQ(to_error.status, kUsageStatus);
  EXPECT_EQ(to_error.output, "");
  EXPECT_EQ(to_output.output, "--report: unknown format \"xml\" (text, csv, json or html)\n");
  const std::string text =
      testing::Run("/bin/sh", {"-c", "'" + program + "' --report 2>/dev/null"}).output;
  ReportFrame frame;
  frame.made = testing::MadeTime(text);
  EXPECT_EQ(text, ReportText(ReportFormat::kText, BuildReport(ActivityTable{}, {}, ReportSort::kUses, frame)));
}

// A python3 on the PATH, or Debian's own, that can import `modules`.
std::string FindPython(const std::string& modules) {
  std::vector<std::string> candidates;
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(path, dir, ':');) {
    if (!dir.empty()) candidates.push_back(dir + "/python3");
  }
  candidates.push_back("/usr/bin/python3");
  for (const std::string& python : candidates) {
    if (access(python.c_str(), X_OK) != 0) continue;
    if (testing::Run(python, {"-c", "import " + modules}).status == 0) return python;
  }
  return "";
}

std::string Checker() {
  return (std::filesystem::path(__FILE__).parent_path() / "report_check.py").string();
}

// Names that need escaping in every form, then many of random bytes.
ActivityTable Fixture() {
  ActivityTable table = {{"`2Old `0Mill", 3},
                         {"Say \"hi\", <b>&amp;'`", 3},
                         {"`9\xB3\xC4\xDB\xB0 Caf\x82", 7},
                         {"Bell\x07\x1b[2J\x7f\r\n\t", 1},
                         {std::string("Nul\0", 4), 1},
                         {"", 2},
                         {"`", 0},
                         {"Neg", -3},
                         {std::string(59, 'W'), 32767}};
  std::mt19937 random(15);
  for (int i = 0; i < 300; ++i) {
    std::string name(random() % 60, '\0');
    for (char& c : name) c = static_cast<char>(random() % 7 == 0 ? '`' : random() % 256);
    table.push_back({name, static_cast<int16_t>(random() % 9 == 0 ? random() : random() % 20)});
  }
  return table;
}

// The local time `seconds` before now, as a history line gives it.
std::string TimeBefore(time_t now, int64_t seconds) {
  const time_t then = now - static_cast<time_t>(seconds);
  struct tm local;
  localtime_r(&then, &local);
  return LocalTimeText({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59});
}

// A history for the fixture's names, made up to `now`: lines of the
// records' names and of names no record has, from 60 days ago to a day
// ahead but never within two hours of a window's edge (a day's change of
// clock is an hour), damaged lines among them and a last line cut short.
std::string FixtureHistory(const ActivityTable& table, time_t now) {
  constexpr int64_t kHour = 3600, kDay = 24 * kHour;
  std::vector<std::string> names;
  for (const ActivityRecord& record : table) {
    const bool recordable =
        !record.Name.empty() && std::none_of(record.Name.begin(), record.Name.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20;
        });
    if (recordable) names.push_back(record.Name);
  }
  names.resize(names.size() * 2 / 3);  // the rest have no line
  for (const char* gone : {"Gone", "`2old `0mill", "Pond"}) names.push_back(gone);
  std::mt19937 random(16);
  std::string history;
  for (int i = 0; i < 2000; ++i) {
    int64_t age = static_cast<int64_t>(random() % (61 * kDay)) - kDay;
    for (int64_t edge : {int64_t{0}, 7 * kDay, 30 * kDay}) {
      if (age > edge - 2 * kHour && age < edge + 2 * kHour) age = edge + 3 * kHour;
    }
    if (i % 97 == 0) history += "a line edited by hand\r\n";
    if (i % 89 == 0) history += TimeBefore(now, age) + "\tno CR\n";
    history += TimeBefore(now, age) + "\t" + names[random() % names.size()] + "\r\n";
  }
  return history + TimeBefore(now, 0).substr(0, 13);
}

TEST_F(ReportPosixTest, JsonAndCsvReadBackByPythonMatchTheRecords) {
  const std::string python = FindPython("json, csv");
  if (python.empty()) GTEST_SKIP() << "needs python3 (Debian: python3); skipped";
  const ActivityTable table = Fixture();
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(table));
  ASSERT_EQ(Report({"--format=json"}, dir / "report.json"), 0);
  ASSERT_EQ(Report({"--format=csv"}, dir / "report.csv"), 0);
  testing::RunResult check = testing::Run(
      python, {Checker(), dir / "ventar.dat", "--json", dir / "report.json", "--csv",
               dir / "report.csv"});
  EXPECT_EQ(check.status, 0) << "no history: " << check.output;

  const time_t now = time(nullptr);
  WriteBytes(dir / "ventar.his", FixtureHistory(table, now));
  for (const char* sort : {"uses", "recent"}) {
    ASSERT_EQ(Report({"--format=json", std::string("--sort=") + sort}, dir / "report.json"), 0);
    ASSERT_EQ(Report({"--format=csv", std::string("--sort=") + sort}, dir / "report.csv"), 0);
    check = testing::Run(python, {Checker(), dir / "ventar.dat", "--history", dir / "ventar.his",
                                  "--now", TimeBefore(now, 0), "--sort", sort, "--json",
                                  dir / "report.json", "--csv", dir / "report.csv"});
    EXPECT_EQ(check.status, 0) << sort << ": " << check.output;
  }
}

TEST_F(ReportPosixTest, HtmlPassesAStrictParserWithOneBarPerModule) {
  const std::string python = FindPython("html5lib");
  if (python.empty()) {
    GTEST_SKIP() << "needs python3 with html5lib (Debian: python3 python3-html5lib); skipped";
  }
  const time_t now = time(nullptr);
  for (const ActivityTable& table : {Fixture(), ActivityTable{}}) {
    WriteBytes(dir / "ventar.dat", EncodeActivityTable(table));
    WriteBytes(dir / "ventar.his", FixtureHistory(Fixture(), now));
    for (const char* sort : {"uses", "recent"}) {
      // By recent uses also with a range, a Range column, and a title of markup.
      std::vector<std::string> options = {"--format=html", std::string("--sort=") + sort};
      if (sort[0] == 'r') options.insert(options.end(), {"--since=2000-01-01", "--title=<b>&\"x"});
      ASSERT_EQ(Report(options, dir / "report.html"), 0);
      testing::RunResult check = testing::Run(
          python, {Checker(), dir / "ventar.dat", "--history", dir / "ventar.his", "--now",
                   TimeBefore(now, 0), "--sort", sort, "--html", dir / "report.html"});
      EXPECT_EQ(check.status, 0) << table.size() << " records, by " << sort << ": " << check.output;
    }
  }
}

}  // namespace
}  // namespace ventar

namespace ventar {
namespace {

// A program on the PATH, or "" when there is none.
std::string OnPath(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(path, dir, ':');) {
    const std::string program = dir + "/" + name;
    if (!dir.empty() && access(program.c_str(), X_OK) == 0) return program;
  }
  return "";
}

// The page in a frame of 420 pixels, as a phone shows it (Chromium's own
// window is at least 500 wide): a script of the frame's host page, run by
// a headless Chromium once the page is laid out, tells the frame's width,
// how wide the page can be scrolled, and the elements that reach past an
// edge or whose content overflows them.
TEST_F(ReportPosixTest, AtFourHundredTwentyPixelsNothingIsWiderThanTheWindow) {
  const std::string chromium = OnPath("chromium");
  if (chromium.empty()) GTEST_SKIP() << "needs chromium (Debian: chromium); skipped";
  const time_t now = time(nullptr);
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(Fixture()));
  WriteBytes(dir / "ventar.his", FixtureHistory(Fixture(), now));
  ASSERT_EQ(Report({"--format=html", "--since=2000-01-01", "--title=" + std::string(80, 'T')},
                   dir / "report.html"),
            0);
  std::string page;
  for (char c : ReadBytes(dir / "report.html")) {
    if (c == '&') {
      page += "&amp;";
    } else if (c == '"') {
      page += "&quot;";
    } else {
      page += c;
    }
  }
  WriteBytes(dir / "measured.html",
             "<!DOCTYPE html><html><head><title>unmeasured</title></head><body>"
             "<iframe id=\"page\" width=\"420\" height=\"900\" style=\"border:0\" srcdoc=\"" +
                 page +
                 "\"></iframe><script>"
                 "document.getElementById('page').onload = () => {"
                 "  const d = document.getElementById('page').contentDocument;"
                 "  const w = d.documentElement.clientWidth; const past = [];"
                 "  for (const e of d.querySelectorAll('body *')) {"
                 "    const r = e.getBoundingClientRect();"
                 "    if ((r.width > 0 && (r.right > w + 0.5 || r.left < -0.5)) ||"
                 "        e.scrollWidth > e.clientWidth + 1)"
                 "      past.push(e.tagName + '.' + e.getAttribute('class') + ' ' +"
                 "                Math.round(r.left) + '..' + Math.round(r.right));"
                 "  }"
                 "  document.title = 'window ' + w + ' scroll ' + d.documentElement.scrollWidth +"
                 "    ' past ' + past.length + ' ' + past.slice(0, 5).join('; ');"
                 "};</script></body></html>\n");
  std::vector<std::string> args = {"--headless=new", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--user-data-dir=" + (dir / "chromium"),
                                   "--hide-scrollbars", "--virtual-time-budget=10000", "--dump-dom",
                                   "file://" + (dir / "measured.html")};
  // Chromium's sandbox refuses to start as root.
  if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  const testing::RunResult shown = testing::RunKeepingErrorsApart(chromium, args);
  ASSERT_EQ(shown.status, 0) << shown.errors;
  const size_t at = shown.output.find("<title>");
  ASSERT_NE(at, std::string::npos) << shown.output.substr(0, 2000);
  const std::string measured = shown.output.substr(at + 7, shown.output.find("</title>") - at - 7);
  EXPECT_EQ(measured.rfind("window 420 scroll 420 past 0 ", 0), 0u) << measured;
}

}  // namespace
}  // namespace ventar
