// Every mode run over a file layer that fails: each step of each file
// operation in turn, a disk that goes away at that step, and a disk that
// fills after so many bytes. The program must report the failure, end with
// its code, and leave every file as it was or completely new.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "app/dispatch.h"
#include "data/paths.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/hook.h"
#include "history/history.h"
#include "support/faulty_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::FakeConsole;
using testing::FaultyPlatform;
using testing::TempDir;
using testing::WriteBytes;

// A missing file is simply not there.
using testing::Files;
using testing::Snapshot;

void Clear(const std::string& root) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
}

std::optional<std::string> Find(const Files& files, const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

// Each file is as it was before the run or as a run without faults leaves
// it, or else in the state `between` allows it (e.g. a file appended to
// whose trim failed).
void ExpectOldOrNew(const Files& before, const Files& after, const Files& now,
                    const std::string& context, const Files& between = {}) {
  std::set<std::string> names;
  for (const Files* files : {&before, &after, &now}) {
    for (const auto& [name, bytes] : *files) names.insert(name);
  }
  for (const std::string& name : names) {
    std::optional<std::string> state = Find(now, name);
    EXPECT_TRUE(state == Find(before, name) || state == Find(after, name) ||
                (state && state == Find(between, name)))
        << context << ": " << name << " is neither the old nor the new file"
        << (state ? ", " + std::to_string(state->size()) + " bytes" : ", missing");
  }
}

struct Scenario {
  std::string name;
  std::vector<std::string> args;
  std::function<void(const TempDir&)> setup;
  std::string keys = "";  // for the configuration menu
  Files between = {};     // a further state a file may be left in
};

// The clock of every run, so that the history lines of runs are alike.
const LocalTime kNow{2024, 3, 9, 21, 15, 7};

class FileFaults : public ::testing::Test {
 protected:
  std::string prog(const std::string& name) const { return install.prog(name); }
  std::string game(const std::string& name) const { return install.game(name); }

  void Populate(const Scenario& scenario) {
    Clear(dir.path());
    fs::create_directory(install.program_dir().path());
    fs::create_directory(install.game_dir().path());
    scenario.setup(dir);
  }

  struct Outcome {
    int status;
    std::string console;
    int faults;
    int first_code;
    size_t steps;
    uint64_t bytes;
  };

  Outcome RunOnce(const Scenario& scenario, const std::function<void(FaultyPlatform&)>& arm) {
    Populate(scenario);
    FakeConsole console(scenario.keys);
    auto host = install.MakePlatform(console);
    testing::ClockedPlatform clocked(*host, kNow);
    FaultyPlatform faulty(clocked);
    arm(faulty);
    int status = RunProgram(faulty, scenario.args);
    return {status,           console.output,         faulty.faults(),
            faulty.first_code(), faulty.steps().size(), faulty.bytes_written()};
  }

  void ExpectReported(const Outcome& outcome, const std::string& context) {
    // With several failures the status is that of one of the reported lines:
    // the first bulletin that failed, or the failure that ended the run.
    EXPECT_GE(outcome.faults, 1) << context;
    EXPECT_NE(outcome.status, 0) << context << "\n" << outcome.console;
    EXPECT_NE(outcome.console.find("Runtime error " + std::to_string(outcome.status) + ": "),
              std::string::npos)
        << context << "\n" << outcome.console;
    if (outcome.faults == 1) {
      EXPECT_EQ(outcome.status, outcome.first_code) << context;
    }
  }

  // Every step failing once, every step as the first of a dead disk, and a
  // full disk after every byte count up to what the run writes.
  void Sweep(const Scenario& scenario) {
    Populate(scenario);
    const Files before = Snapshot(dir.path());
    const Outcome clean = RunOnce(scenario, [](FaultyPlatform&) {});
    ASSERT_EQ(clean.status, 0) << scenario.name << "\n" << clean.console;
    const Files after = Snapshot(dir.path());
    ASSERT_NE(before, after) << scenario.name << " changes nothing";

    int runs = 0, faults = 0;
    for (size_t n = 1; n <= clean.steps; ++n) {
      for (bool sticky : {false, true}) {
        Outcome outcome = RunOnce(scenario, [&](FaultyPlatform& f) { f.FailAt(int(n), sticky); });
        std::string context = scenario.name + ", step " + std::to_string(n) +
                              (sticky ? " and every later one" : "") + " fails";
        ExpectReported(outcome, context);
        ExpectOldOrNew(before, after, Snapshot(dir.path()), context, scenario.between);
        ++runs;
        faults += outcome.faults;
      }
    }
    std::set<uint64_t> budgets;
    for (uint64_t k = 0; k <= std::min<uint64_t>(clean.bytes, 160); ++k) budgets.insert(k);
    for (uint64_t k = 0; k < clean.bytes; k += std::max<uint64_t>(1, clean.bytes / 64)) {
      budgets.insert(k);
    }
    for (uint64_t k : budgets) {
      Outcome outcome = RunOnce(scenario, [&](FaultyPlatform& f) { f.DiskFullAfter(k); });
      std::string context = scenario.name + ", disk full after " + std::to_string(k) + " bytes";
      if (outcome.faults == 0) {
        EXPECT_EQ(outcome.status, 0) << context;
        EXPECT_EQ(Snapshot(dir.path()), after) << context;
      } else {
        ExpectReported(outcome, context);
        ExpectOldOrNew(before, after, Snapshot(dir.path()), context, scenario.between);
      }
      ++runs;
      faults += outcome.faults;
    }
    std::cout << "[ faults ] " << scenario.name << ": " << clean.steps << " steps, " << runs
              << " runs, " << faults << " faults injected\n";
  }

  void WriteConfig(const ConfigRecord& config) { install.Configure(config); }
  ConfigRecord Config() const { return install.Config(); }

  void WriteOldBulletins() {
    for (const char* name : {"graph.ans", "graph.asc", "text.ans", "text.asc"}) {
      WriteBytes(prog(name), std::string("old ") + name + "\r\n");
    }
  }

  testing::Installation install{testing::Layout::kApart};
  const TempDir& dir = install.root();
};

TEST_F(FileFaults, RecordingPass) {
  const std::string data = EncodeActivityTable({{"Pond", 4}, {"Mill", 2}});
  Sweep({"first use", {"Pond"}, [&](const TempDir&) { WriteConfig(Config()); }});
  Sweep({"count in place", {"Pond"}, [&](const TempDir&) {
           WriteConfig(Config());
           WriteBytes(prog("ventar.dat"), data);
           WriteOldBulletins();
         }});
  Sweep({"new module", {"Tavern"}, [&](const TempDir&) {
           WriteConfig(Config());
           WriteBytes(prog("ventar.dat"), data);
           WriteOldBulletins();
         }});
  // 66 records end 4 bytes short of a page: the new one cannot be appended
  // whole, so the file is replaced.
  ActivityTable full_page;
  for (int i = 0; i < 66; ++i) full_page.push_back({"Module" + std::to_string(i), 1});
  Sweep({"new module across a page", {"Tavern"}, [&](const TempDir&) {
           WriteConfig({dir.path(), "", "---", "---", "---", prog("text.asc")});
           WriteBytes(prog("ventar.dat"), EncodeActivityTable(full_page));
           WriteOldBulletins();
         }});
  // One line more takes the history past its bound: the pass trims it. A
  // trim that fails leaves the history with the line, untrimmed.
  std::string history;
  for (int i = 0; history.size() + 40 <= kHistoryBound; ++i) {
    history += HistoryLine({2024, 1, 1 + i % 28, 12, 0, i % 60}, "Mill" + std::to_string(i % 7));
  }
  Scenario trim{"trim", {"Pond"}, [&](const TempDir&) {
                  WriteConfig({dir.path(), "", "---", "---", "---", prog("text.asc")});
                  WriteBytes(prog("ventar.dat"), data);
                  WriteBytes(prog("ventar.his"), history);
                }};
  trim.between["prog/ventar.his"] = history + HistoryLine(kNow, "Pond");
  Sweep(trim);
}

TEST_F(FileFaults, MaintenancePass) {
  Sweep({"maintenance pass", {"MAINT", "1"}, [&](const TempDir&) {
           WriteConfig(Config());
           WriteBytes(game("3RDPARTY.DAT"), "`2The Pond\r\nPond\r\nOld Mill\r\nMill\r\n");
           WriteBytes(game("LSS1.BAT"), "@echo off\r\n:PROC1\r\npond.exe\r\n:PROC2\r\nmill.exe\r\n");
         }});
}

// Beneath the fault layer: the replacements that a fault broke off while
// the host was writing them, its temporary made.
class BrokenOffReplacements : public testing::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  using Platform::ReplaceFile;
  void ReplaceFile(const std::string& name, ReplaceCare care,
                   const std::function<void(FileWriter&)>& make) override {
    ForwardingPlatform::ReplaceFile(name, care, [&](FileWriter& writer) {
      try {
        make(writer);
      } catch (const RuntimeError&) {
        broken_off.push_back(name);
        throw;
      }
    });
  }
  // The bulletins' replacements run step by step: one broken off is discarded.
  std::unique_ptr<Replacement> PrepareReplacement(const std::string& name) override {
    return std::make_unique<Watched>(ForwardingPlatform::PrepareReplacement(name), name,
                                     broken_off);
  }
  std::vector<std::string> broken_off;

 private:
  class Watched : public Replacement {
   public:
    Watched(std::unique_ptr<Replacement> inner, std::string name, std::vector<std::string>& seen)
        : inner_(std::move(inner)), name_(std::move(name)), seen_(seen) {}
    const std::string& TemporaryPath() const override { return inner_->TemporaryPath(); }
    const std::string& TargetPath() const override { return inner_->TargetPath(); }
    bool Replacing() const override { return inner_->Replacing(); }
    void TakeTurn() override { inner_->TakeTurn(); }
    void Create() override { inner_->Create(); }
    void Write(std::string_view bytes) override { inner_->Write(bytes); }
    void StartSync() override { inner_->StartSync(); }
    void Sync() override { inner_->Sync(); }
    void Close() override { inner_->Close(); }
    void RenameOver() override { inner_->RenameOver(); }
    bool ExchangeOver() override { return inner_->ExchangeOver(); }
    void SyncDirectory() override { inner_->SyncDirectory(); }
    void Discard() noexcept override {
      seen_.push_back(name_);
      inner_->Discard();
    }

   private:
    std::unique_ptr<Replacement> inner_;
    std::string name_;
    std::vector<std::string>& seen_;
  };
};

TEST_F(FileFaults, ABulletinAndTheNodeBatchFileFailInsideTheHostsOwnReplacement) {
  const Scenario recording{"count in place", {"Pond"}, [&](const TempDir&) {
                             WriteConfig(Config());
                             WriteBytes(prog("ventar.dat"), EncodeActivityTable({{"Pond", 4}}));
                             WriteOldBulletins();
                           }};
  const Scenario maintenance{"maintenance pass", {"MAINT", "1"}, [&](const TempDir&) {
                               WriteConfig(Config());
                               WriteBytes(game("3RDPARTY.DAT"), "`2The Pond\r\nPond\r\n");
                               WriteBytes(game("LSS1.BAT"), "@echo off\r\n:PROC1\r\npond.exe\r\n");
                             }};
  struct Case {
    const Scenario& scenario;
    std::string name;     // as the program names the file
    std::string on_disk;  // as it is named on disk
  } cases[] = {
      {recording, prog("text.ans"), prog("text.ans")},
      {maintenance, game("lss1.bat"), game("LSS1.BAT")},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> steps = [&] {
      Populate(c.scenario);
      FakeConsole console;
      auto host = install.MakePlatform(console);
      FaultyPlatform faulty(*host);
      EXPECT_EQ(RunProgram(faulty, c.scenario.args), 0) << console.output;
      return faulty.steps();
    }();
    for (const char* step : {"writing", "closing", "replacing"}) {
      const auto at = std::find(steps.begin(), steps.end(), step + (" " + c.name));
      ASSERT_NE(at, steps.end()) << step << " " << c.name;
      Populate(c.scenario);
      const std::string old = testing::ReadBytes(c.on_disk);
      FakeConsole console;
      auto host = install.MakePlatform(console);
      BrokenOffReplacements watched(*host);
      FaultyPlatform faulty(watched);
      faulty.FailAt(static_cast<int>(at - steps.begin()) + 1);
      EXPECT_EQ(RunProgram(faulty, c.scenario.args), kDiskWriteError) << console.output;
      EXPECT_EQ(watched.broken_off, std::vector<std::string>{c.name}) << step;
      EXPECT_EQ(testing::ReadBytes(c.on_disk), old) << step << " " << c.name;
      for (const std::string& entry : testing::ListDir(DirectoryOf(c.on_disk))) {
        EXPECT_FALSE(IsReplacementTemporary(entry)) << entry;
      }
    }
  }
}

TEST_F(FileFaults, ConfigurationMenu) {
  const std::string start = "@echo off\r\ncd \\lord\r\ncall lss%1.bat\r\nexit\r\n";
  Sweep({"install", {}, [&](const TempDir&) {
           WriteConfig(Config());
           WriteBytes(game("START.BAT"), start);
           WriteBytes(game("zolt.sos"), "old hand-off\r\n");
         },
         "IN Q"});
  Sweep({"uninstall", {}, [&](const TempDir&) {
           WriteConfig(Config());
           WriteBytes(game("START.BAT"),
                      "@echo off\r\ncd /prog\r\nVENTAR.EXE MAINT %1\r\ncd /lord\r\ncall lss%1.bat\r\n");
         },
         "UQ"});
  Sweep({"first-time setup", {}, [&](const TempDir&) {
           WriteBytes(game("LORD.EXE"), "");
           WriteBytes(game("START.BAT"), start);
         },
         std::string(prog("").size(), '\b') + game("") + "\rY---\r---\r---\r---\rQ"});
  Sweep({"crucial values", {}, [&](const TempDir&) { WriteConfig(Config()); }, "C2---\rQQ"});
  Sweep({"deleting from the listing", {}, [&](const TempDir&) {
           WriteConfig(Config());
           WriteBytes(prog("ventar.dat"), EncodeActivityTable({{"Pond", 4}, {"Mill", 2}}));
         },
         "ED1\rQQ"});
}

}  // namespace
}  // namespace ventar
