// Passes that trim the history, killed with SIGKILL at random moments: the
// history is the old one, the old one with the pass's line, or the trimmed
// one, never torn, and the next pass trims what a killed one left.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "data/records.h"
#include "history/history.h"
#include "posix/kill_clock.h"
#include "posix/process_kit.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::kKilled;
using testing::KillClock;
using testing::TimeOf;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Clock = std::chrono::steady_clock;

TEST(HistoryCrash, AKilledTrimLeavesTheHistoryOldOrNewNeverTorn) {
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
  install.Configure({dir.path(), "", "---", "---", "---", "---"});
  const std::string data = EncodeActivityTable({{"Mill", 3}, {"Pond", 5}});
  // Any line more takes it past the bound.
  std::string base;
  for (int i = 0; base.size() < kHistoryBound; ++i) {
    base += HistoryLine({2024, 5, 1 + i % 30, i % 24, i % 60, 0}, i % 3 ? "Mill" : "`2Old");
  }
  base.resize(kHistoryBound - 12);
  base += "\r\n";
  const std::string his = dir / "ventar.his";
  const std::string temporary = dir / ".ventar.his.ventar-new";

  double pass_seconds = TimeOf([&] {
    WriteBytes(his, base);
    Child pass(program, {"Pond"}, dir.path());
    auto started = Clock::now();
    EXPECT_EQ(pass.Wait(), 0);
    return testing::SecondsSince(started);
  });
  KillClock clock("trimming", pass_seconds, 200, 420);
  int appended = 0, trimmed = 0, cut = 0;
  for (int i = 0; !clock.Done(); ++i) {
    ASSERT_TRUE(clock.InTime()) << clock.Progress();
    WriteBytes(his, base);
    WriteBytes(dir / "ventar.dat", data);
    Child pass(program, {"Pond"}, dir.path());
    clock.SleepSome();
    pass.Kill();
    int status = pass.Wait();
    clock.Ended(status);
    ASSERT_TRUE(status == 0 || status == kKilled) << "status " << status;

    const std::string counted = EncodeActivityTable({{"Mill", 3}, {"Pond", 6}});
    const std::string data_now = ReadBytes(dir / "ventar.dat");
    ASSERT_TRUE(data_now == data || data_now == counted) << "after start " << i;
    const std::string now = ReadBytes(his);
    if (now == base) {
      ASSERT_EQ(status, kKilled);
      continue;
    }
    // The pass's own line is the last one, whatever else is there.
    const size_t last = now.rfind('\n', now.size() - 2);
    const std::string line = now.substr(last == std::string::npos ? 0 : last + 1);
    std::optional<HistoryEntry> entry;
    if (line.size() > 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
      entry = ParseHistoryLine(std::string_view(line).substr(0, line.size() - 2));
    }
    if (status == kKilled && now.size() > base.size() && now.compare(0, base.size(), base) == 0) {
      const std::string rest = now.substr(base.size());
      if (rest.find('\n') == std::string::npos) {
        // A kill between the pages of the write; the next pass's line
        // starts a line of its own after it.
        ASSERT_LT(rest.size(), HistoryLine({}, "Pond").size()) << "after start " << i;
        ++cut;
        continue;
      }
      ASSERT_TRUE(entry && entry->name == "Pond" && rest == line) << "after start " << i;
      ++appended;
      continue;
    }
    ASSERT_TRUE(entry && entry->name == "Pond") << "torn after start " << i;
    ASSERT_EQ(data_now, counted) << "a history line without its count";
    ASSERT_TRUE(now == NewestLines(base + line, kHistoryKept)) << "torn after start " << i;
    ++trimmed;
    if (status == 0) {
      EXPECT_FALSE(PathExists(temporary));
    }
  }
  // A pass that is left alone trims what a killed one left, temporary and all.
  WriteBytes(his, base + HistoryLine({2024, 6, 1, 0, 0, 0}, "Mill"));
  ASSERT_EQ(Child(program, {"Pond"}, dir.path()).Wait(), 0);
  EXPECT_LE(ReadBytes(his).size(), kHistoryKept);
  EXPECT_FALSE(PathExists(temporary));
  std::cout << "[ crashes ] " << clock.Progress() << "; killed with the line appended " << appended
            << " times, trimmed " << trimmed << " times, in the line " << cut << " times\n";
}

}  // namespace
}  // namespace ventar
