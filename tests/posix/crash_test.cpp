// Passes killed with SIGKILL at random moments: every file stays the old one
// or becomes the new one, whole, and the next pass goes on from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "activity/bulletins.h"
#include "activity/record_use.h"
#include "data/records.h"
#include "posix/kill_clock.h"
#include "posix/process_kit.h"
#include "support/bulletin_bytes.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::BulletinBytes;
using testing::Child;
using testing::FakeConsole;
using testing::kKilled;
using testing::KillClock;
using testing::TimeOf;
using Clock = std::chrono::steady_clock;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::optional<std::string> Contents(const std::string& path) {
  if (!PathExists(path)) return std::nullopt;
  return ReadBytes(path);
}

// Temporaries of interrupted replacements in a directory.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 11 && name.compare(name.size() - 11, 11, ".ventar-new") == 0) {
      found.push_back(name);
    }
  }
  return found;
}

class RecordingCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    install.Configure({dir.path(), "", dir / "graph.ans", dir / "graph.asc", dir / "text.ans",
                       dir / "text.asc"});
  }
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
};

TEST_F(RecordingCrash, KilledPassesLoseNothingAndTearNothing) {
  const char* kBulletins[] = {"text.ans", "text.asc", "graph.ans", "graph.asc"};
  const std::vector<std::string> names = {"Pond", "Mill", "Forest", "Tavern", "Bank"};

  double pass_seconds = TimeOf([&] {
    Child pass(program, {"Pond"}, dir.path());
    auto started = Clock::now();
    EXPECT_EQ(pass.Wait(), 0);
    return testing::SecondsSince(started);
  });
  KillClock clock("recording", pass_seconds, 500, 420);
  int leftovers = 0;
  for (int i = 0; !clock.Done(); ++i) {
    ASSERT_TRUE(clock.InTime()) << clock.Progress();
    // Now and then a module never seen before, so appends get killed too.
    std::string name = i % 7 == 3 ? "New" + std::to_string(i) : names[i % names.size()];
    // Now and then the very first use, when the pass creates ventar.dat.
    if (i % 100 == 50) fs::remove(dir / "ventar.dat");
    const std::optional<std::string> data_before = Contents(dir / "ventar.dat");
    std::optional<std::string> bulletins_before[4];
    for (int b = 0; b < 4; ++b) bulletins_before[b] = Contents(dir / kBulletins[b]);

    const std::string records_before = data_before.value_or("");
    ActivityTable expected = DecodeActivityTable(records_before, "before");
    size_t match = MatchingRecord(StoredActivity(records_before), name);
    if (match != 0) {
      ++expected[match - 1].Uses;
    } else {
      expected.push_back({name, 1});
    }
    const std::string data_expected = EncodeActivityTable(expected);

    const std::vector<std::string> left_before = Leftovers(dir.path());
    Child pass(program, {name}, dir.path());
    clock.SleepSome();
    pass.Kill();
    int status = pass.Wait();
    clock.Ended(status);
    ASSERT_TRUE(status == 0 || status == kKilled) << "status " << status;

    const std::optional<std::string> data_now = Contents(dir / "ventar.dat");
    ASSERT_TRUE(data_now || (status == kKilled && !data_before)) << "after start " << i;
    const std::string data = data_now.value_or("");
    ASSERT_EQ(data.size() % kActivityRecordSize, 0u) << "after start " << i;
    if (status == 0) {
      ASSERT_EQ(data, data_expected) << "a finished pass is counted";
    } else {
      ASSERT_TRUE(data_now == data_before || data == data_expected) << "after start " << i;
    }
    ActivityTable table = DecodeActivityTable(data, "after");
    int64_t total = 0;
    for (const ActivityRecord& record : table) total += record.Uses;
    for (int b = 0; b < 4; ++b) {
      std::optional<std::string> now = Contents(dir / kBulletins[b]);
      bool is_new = now && *now == BulletinBytes(kBulletinForms[b].bulletin, table, total);
      ASSERT_TRUE(is_new || (status == kKilled && now == bulletins_before[b]))
          << kBulletins[b] << " is torn after start " << i;
    }
    std::vector<std::string> left = Leftovers(dir.path());
    leftovers += left.size() > left_before.size() ? 1 : 0;
    if (status == 0) {
      // The pass rewrote all four bulletins: their temporaries are gone.
      for (const std::string& l : left) EXPECT_EQ(l, ".ventar.dat.ventar-new");
    }
  }
  // A new record that crosses a page replaces ventar.dat, and clears what
  // a killed replacement left; the ones before it are appended in place.
  for (int k = 0;; ++k) {
    ASSERT_LT(k, 70);
    const size_t size = ReadBytes(dir / "ventar.dat").size();
    ASSERT_EQ(Child(program, {"Last" + std::to_string(100 + k)}, dir.path()).Wait(), 0);
    if (size % 4096 + kActivityRecordSize > 4096) break;
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
  std::cout << "[ crashes ] " << clock.Progress() << ", " << leftovers
            << " times a temporary was left behind\n";
}

TEST_F(RecordingCrash, MaintenancePassIsOldOrNewNeverTorn) {
  fs::create_directory(dir / "LORD");
  const std::string sep(1, fs::path::preferred_separator);
  install.Configure({dir.path() + "LORD" + sep, "", "---", "---", "---", "---"});
  WriteBytes(dir / "LORD/3RDPARTY.DAT", "The Pond\r\nPond\r\nThe Mill\r\nMill\r\n");
  std::string original = "@echo off\r\n";
  for (int i = 0; i < 200; ++i) original += ":PROC" + std::to_string(i % 3 + 1) + "\r\nrun\r\n";
  const std::string node = dir / "LORD/LSS1.BAT";
  WriteBytes(node, original);
  ASSERT_EQ(Child(program, {"MAINT", "1"}, dir.path()).Wait(), 0);
  const std::string rewritten = ReadBytes(node);
  ASSERT_NE(rewritten, original);

  double pass_seconds = TimeOf([&] {
    WriteBytes(node, original);
    Child pass(program, {"MAINT", "1"}, dir.path());
    auto started = Clock::now();
    pass.Wait();
    return testing::SecondsSince(started);
  });
  KillClock clock("maintenance", pass_seconds, 200, 420);
  int leftovers = 0;
  for (int i = 0; !clock.Done(); ++i) {
    ASSERT_TRUE(clock.InTime()) << clock.Progress();
    WriteBytes(node, original);
    Child pass(program, {"MAINT", "1"}, dir.path());
    clock.SleepSome();
    pass.Kill();
    int status = pass.Wait();
    clock.Ended(status);
    std::string now = ReadBytes(node);
    ASSERT_TRUE(now == original || now == rewritten) << "torn after start " << i;
    if (status == 0) {
      ASSERT_EQ(now, rewritten);
      EXPECT_TRUE(Leftovers(dir / "LORD").empty());
    }
    leftovers += Leftovers(dir / "LORD").empty() ? 0 : 1;
  }
  std::cout << "[ crashes ] " << clock.Progress() << ", " << leftovers
            << " times a temporary was left behind\n";
}

// Install and uninstall as the sysop runs them from the menu of the real
// program, the keys coming from a file.
class HookCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    config = {dir.path(), dir / "START.BAT", "---", "---", "---", "---"};
    install.Configure(config);
    for (int i = 0; i < 300; ++i) original += "rem line " + std::to_string(i) + "\r\n";
    original += "call lss%1.bat\r\nexit\r\n";
    WriteBytes(keys / "install", "IN Q");
    WriteBytes(keys / "uninstall", "UQ");
  }

  std::unique_ptr<Child> Start(const char* operation) {
    return std::make_unique<Child>(program, std::vector<std::string>{}, dir.path(), -1,
                                   keys / operation);
  }

  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
  TempDir keys;
  ConfigRecord config;
  std::string original;
};

TEST_F(HookCrash, InstallAndUninstallAreOldOrNewNeverTorn) {
  const std::string start = dir / "START.BAT";
  const std::string hand_off = dir / "zolt.sos";
  WriteBytes(start, original);
  ASSERT_EQ(Start("install")->Wait(), 0);
  const std::string installed = ReadBytes(start);
  const std::string hand_off_new = ReadBytes(hand_off);
  ASSERT_NE(installed, original);

  struct Way {
    const char* name;
    const std::string& from;
    const std::string& to;
  } ways[] = {{"install", original, installed}, {"uninstall", installed, original}};
  for (const Way& way : ways) {
    double seconds = TimeOf([&] {
      WriteBytes(start, way.from);
      std::unique_ptr<Child> run = Start(way.name);
      auto started = Clock::now();
      run->Wait();
      return testing::SecondsSince(started);
    });
    KillClock clock(way.name, seconds, 150, 200);
    int leftovers = 0;
    for (int i = 0; !clock.Done(); ++i) {
      ASSERT_TRUE(clock.InTime()) << clock.Progress();
      WriteBytes(start, way.from);
      WriteBytes(hand_off, "old\r\n");
      std::unique_ptr<Child> run = Start(way.name);
      clock.SleepSome();
      run->Kill();
      int status = run->Wait();
      clock.Ended(status);
      std::string now = ReadBytes(start);
      ASSERT_TRUE(now == way.from || now == way.to) << way.name << " torn after start " << i;
      std::string off = ReadBytes(hand_off);
      ASSERT_TRUE(off == "old\r\n" || off == hand_off_new) << way.name << " start " << i;
      const bool left = PathExists(dir / ".START.BAT.ventar-new");
      if (status == 0) {
        ASSERT_EQ(now, way.to) << way.name;
        EXPECT_FALSE(left) << way.name << ": the rewrite leaves no temporary";
      }
      leftovers += left ? 1 : 0;
    }
    std::cout << "[ crashes ] " << clock.Progress() << ", " << leftovers
              << " times a temporary was left behind\n";
  }
}

TEST_F(HookCrash, ALeftTemporaryIsNoBatchFileAndGoesWithTheNextRewrite) {
  WriteBytes(dir / "START.BAT", original);
  WriteBytes(dir / ".START.BAT.ventar-new", "half a fi");
  FakeConsole console;
  auto platform = testing::MakeTestPlatform(dir / "ventar", console);
  std::vector<std::string> found;
  for (const DirEntry& entry : platform->FindFiles(dir.path(), "*.BAT", kAttrArchive)) {
    found.push_back(entry.name);
  }
  EXPECT_EQ(found, std::vector<std::string>{"START.BAT"});
  ASSERT_EQ(Start("install")->Wait(), 0);
  EXPECT_TRUE(Leftovers(dir.path()).empty());
  EXPECT_NE(ReadBytes(dir / "START.BAT").find("\n" + program + " MAINT %1\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace ventar

namespace ventar {
namespace {

TEST(BrokenOutput, AReaderThatHasGoneEndsNothingEarly) {
  // Standard output, where the progress lines go, whose reader has gone:
  // the use and every bulletin are still written.
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
  install.Configure(
      {dir.path(), "", dir / "graph.ans", dir / "graph.asc", dir / "text.ans", dir / "text.asc"});
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  Child pass(program, {"Pond"}, dir.path(), pipe_fds[1]);
  close(pipe_fds[1]);
  EXPECT_EQ(pass.Wait(), 0);
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivity({"Pond", 1}));
  for (const char* name : {"text.ans", "text.asc", "graph.ans", "graph.asc"}) {
    EXPECT_TRUE(PathExists(dir / name)) << name;
  }
}

}  // namespace
}  // namespace ventar
