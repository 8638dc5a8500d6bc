// The real program's report beside a recording pass, on standard output
// and error apart, and read back by real parsers.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "data/records.h"
#include "platform/posix_platform.h"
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
  int Report(const std::string& option, const std::string& out) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Child child(program, {"--report", option}, dir.path(), fd);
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
  PosixPlatform pass(dir / "ventar", {}, console);
  std::unique_ptr<FileLock> lock = pass.LockExclusive(dir / "ventar.lck");

  const std::string out = dir / "report.csv";
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Child report(program, {"--report", "--format=csv"}, dir.path(), fd);
  close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(report.pid(), &status, WNOHANG), 0) << "the report did not wait";
  // What the pass writes while it holds the lock is what the report reads.
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(after));
  lock.reset();
  EXPECT_EQ(report.Wait(), 0);
  EXPECT_EQ(ReadBytes(out), ReportText(ReportFormat::kCsv, BuildReport(after)));
}

TEST_F(ReportPosixTest, TheLockIsSharedWithOtherReadersOnly) {
  WriteBytes(dir / "ventar.lck", "");
  FakeConsole console;
  PosixPlatform platform(dir / "ventar", {}, console);
  auto try_lock = [&](int kind) {
    int fd = open((dir / "ventar.lck").c_str(), O_RDONLY | O_CLOEXEC);
    bool had = flock(fd, kind | LOCK_NB) == 0;
    close(fd);
    return had;
  };
  {
    std::unique_ptr<FileLock> lock = platform.LockShared(dir.path() + "VENTAR.LCK");
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(try_lock(LOCK_EX));
    EXPECT_TRUE(try_lock(LOCK_SH));
  }
  EXPECT_TRUE(try_lock(LOCK_EX));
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
  EXPECT_EQ(to_error.status, kReportUsageStatus);
  EXPECT_EQ(to_error.output, "");
  EXPECT_EQ(to_output.output, "--report: unknown format \"xml\" (text, csv, json or html)\n");
  EXPECT_EQ(testing::Run("/bin/sh", {"-c", "'" + program + "' --report 2>/dev/null"}).output,
            ReportText(ReportFormat::kText, BuildReport({})));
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

TEST_F(ReportPosixTest, JsonAndCsvReadBackByPythonMatchTheRecords) {
  const std::string python = FindPython("json, csv");
  if (python.empty()) GTEST_SKIP() << "needs python3 (Debian: python3); skipped";
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(Fixture()));
  ASSERT_EQ(Report("--format=json", dir / "report.json"), 0);
  ASSERT_EQ(Report("--format=csv", dir / "report.csv"), 0);
  testing::RunResult check = testing::Run(python, {Checker(), dir / "ventar.dat", "--json",
                                                   dir / "report.json", "--csv", dir / "report.csv"});
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(ReportPosixTest, HtmlPassesAStrictParserWithOneBarPerModule) {
  const std::string python = FindPython("html5lib");
  if (python.empty()) {
    GTEST_SKIP() << "needs python3 with html5lib (Debian: python3 python3-html5lib); skipped";
  }
  for (const ActivityTable& table : {Fixture(), ActivityTable{}}) {
    WriteBytes(dir / "ventar.dat", EncodeActivityTable(table));
    ASSERT_EQ(Report("--format=html", dir / "report.html"), 0);
    testing::RunResult check =
        testing::Run(python, {Checker(), dir / "ventar.dat", "--html", dir / "report.html"});
    EXPECT_EQ(check.status, 0) << table.size() << " records: " << check.output;
  }
}

}  // namespace
}  // namespace ventar
