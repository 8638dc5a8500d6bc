// The power cut at every step of each operation that rewrites a file, under
// every model of what the disk kept: each file the program promises is old
// or new, and the next pass runs on what is left.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "app/dispatch.h"
#include "config/crucial_values.h"
#include "data/records.h"
#include "gamebatch/hook.h"
#include "history/history.h"
#include "support/forwarding_platform.h"
#include "support/installation.h"
#include "support/power_cut_platform.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::Files;
using testing::Installation;
using testing::PowerCutPlatform;
using testing::ReadBytes;
using testing::WriteBytes;

// Every run under test goes by this one time, so the whole run and the cut run write the same
// bytes, and OldOrNew can build the expected history line again.
const LocalTime kNow{2026, 12, 25, 3, 0, 0};

// Encodes `count` modules and then Pond, so the table has count + 1 records of 62 bytes each.
std::string Records(int count) {
  ActivityTable table;
  for (int i = 0; i < count; ++i) table.push_back({"Module " + std::to_string(i), 7});
  table.push_back({"Pond", 40});
  return EncodeActivityTable(table);
}

// Each promised file must differ before and after a whole run; the test checks this first, since a
// file that never changes would pass as old or new at any cut.
struct Scenario {
  const char* what;
  std::function<void(const Installation&)> setup;
  // The operation, run in-process on `platform`.
  std::function<void(Platform&, const Installation&, FakeConsole&,
                     const std::vector<std::string>& args)>
      run;
  // Below the installation's root.
  std::vector<std::string> promised;
};

// The status is dropped on purpose: a cut run is judged by the files it leaves and by whether the
// disk reports the cut.
void Pass(Platform& platform, const Installation&, FakeConsole&,
          const std::vector<std::string>& args) {
  RunProgram(platform, args);
}

// The common start: Pond is already counted, the history is empty, and the bulletins hold a text
// that no pass writes, so a rewritten one can be told from an old one.
void Plain(const Installation& install) {
  install.Configure();
  WriteBytes(install.game("START.BAT"), "@echo off\r\ncall lss%1.bat\r\n");
  WriteBytes(install.game("lord.exe"), "");
  WriteBytes(install.prog(kDataFileName), Records(3));
  WriteBytes(install.prog(kHistoryFileName), "");
  for (const char* bulletin : {"graph.ans", "graph.asc", "text.ans", "text.asc"}) {
    WriteBytes(install.prog(bulletin), "old bulletin\r\n");
  }
}

const std::vector<std::string> kPassFiles = {"prog/ventar.dat", "prog/graph.ans",
                                             "prog/graph.asc", "prog/text.ans", "prog/text.asc"};

std::vector<Scenario> Scenarios() {
  return {
      {"a pass for a known module", Plain, Pass, kPassFiles},
      {"a pass for a new module", Plain, Pass, kPassFiles},
      {"a pass whose new record crosses a page",
       [](const Installation& install) {
         Plain(install);
         // One more record takes the file from 4092 to 4154 bytes, past 4096, so the new record
         // lies on both sides of the page's edge.
         WriteBytes(install.prog(kDataFileName), Records(65));  // 66 records, 4092 bytes
       },
       Pass, kPassFiles},
      {"a pass that trims the history",
       [](const Installation& install) {
         Plain(install);
         // The line is 25 bytes long, and the loop stops when one more would pass the bound. Fewer
         // than 25 bytes are then free, so the pass's own line takes the history over it and makes
         // it trim.
         std::string line = "2026-12-24 10:00:00 Pond\n";
         std::string history;
         while (history.size() + line.size() <= kHistoryBound) history += line;
         WriteBytes(install.prog(kHistoryFileName), history);
       },
       Pass,
       {"prog/ventar.dat", "prog/graph.ans", "prog/graph.asc", "prog/text.ans", "prog/text.asc",
        "prog/ventar.his"}},
      {"a maintenance pass",
       [](const Installation& install) {
         Plain(install);
         WriteBytes(install.game("3RDPARTY.DAT"), "The Pond\r\npond\r\nThe Mill\r\nmill\r\n");
         WriteBytes(install.game("LSS1.BAT"), "@echo off\r\n:PROC1\r\n:PROC2\r\n");
       },
       Pass, {"LORD/LSS1.BAT"}},
      {"I", Plain,
       [](Platform& platform, const Installation& install, FakeConsole& console,
          const std::vector<std::string>&) {
         console.AddKeys(" ");  // past the <MORE>
         InstallHook(platform, install.files());
       },
       {"LORD/START.BAT", "LORD/zolt.sos"}},
      {"U",
       [](const Installation& install) {
         Plain(install);
         FakeConsole console(" ");
         try {
           // Installed on an ordinary platform, so the steps counted and cut later are those of
           // the uninstalling alone. ProgramEnd is how a successful installation ends.
           InstallHook(*install.MakePlatform(console), install.files());
         } catch (const ProgramEnd&) {  // "Installed!"
         }
       },
       [](Platform& platform, const Installation& install, FakeConsole& console,
          const std::vector<std::string>&) {
         console.AddKeys(" ");
         UninstallHook(platform, install.files());
       },
       {"LORD/START.BAT"}},
      {"a save in the crucial values editor", Plain,
       [](Platform& platform, const Installation& install, FakeConsole& console,
          const std::vector<std::string>&) {
         // The keys are queued before the editor starts. They enter a new path, so the saved
         // ventar.cfg differs from the old one, as a promised file must.
         console.AddKeys("2" + install.prog("new.ans") + "\rQ");
         EditCrucialValues(platform, install.files());
       },
       {"prog/ventar.cfg"}},
  };
}

// Matches the names given in Scenarios() letter for letter; any other name gets Pond. Fishing is
// not among the records, so it adds one, while Pond only raises a count.
std::vector<std::string> ArgumentsOf(const std::string& what) {
  if (what == "a pass for a new module" || what == "a pass whose new record crosses a page") {
    return {"Fishing"};
  }
  if (what == "a maintenance pass") return {"MAINT", "1"};
  return {"Pond"};
}

// Runs the scenario on a fresh installation: once whole, then, the files
// put back, with the power cut before `step` (0: never) and the disk left
// as `model` says. `then` looks at the installation last.
struct Outcome {
  Files before;
  Files made;   // by the whole run
  Files after;  // as the disk holds them after the cut
  // Counted in the whole run and left alone by the cut run, so it gives the test the last step at
  // which to cut.
  int steps = 0;
  bool cut = false;
  std::string output;
};

// Stacks the fixed clock on the real platform and the power cut on both, so each call of the
// operation meets the disk model first. Returns the number of steps taken. Both exceptions are
// expected ends: one is the cut itself, the other a hook operation finishing.
int RunOnce(const Scenario& scenario, const Installation& install, int step,
            const PowerCutPlatform::Model& model, bool& cut, std::string& output) {
  FakeConsole console;
  auto host = install.MakePlatform(console);
  testing::ClockedPlatform clocked(*host, kNow);
  PowerCutPlatform disk(clocked, {install.program_dir().path(), install.game_dir().path()});
  disk.CutAt(step);
  try {
    scenario.run(disk, install, console, ArgumentsOf(scenario.what));
  } catch (const testing::PowerCut&) {
  } catch (const ProgramEnd& end) {  // the hook's operations end so
    console.output += end.message + " (status " + std::to_string(end.status) + ")";
  }
  cut = disk.cut();
  // Leaves the directories as the model says the disk kept them, so a caller takes its snapshot
  // only after this function returns.
  disk.Restore(model);
  output = console.output;
  return disk.steps();
}

// Removes what the whole run added and then writes every old file again, so the cut run starts
// from the same names and bytes.
void PutBack(const Installation& install, const Files& files) {
  const std::string& root = install.root().path();
  for (const auto& [name, bytes] : testing::Snapshot(root)) {
    if (!files.count(name)) std::filesystem::remove(root + name);
  }
  for (const auto& [name, bytes] : files) WriteBytes(root + name, bytes);
}

// Each call has an installation of its own, so no cut sees what another left. With step 0 there is
// no second run, and `after` equals `made`.
Outcome RunScenario(const Scenario& scenario, int step, const PowerCutPlatform::Model& model,
                    const std::function<void(const Installation&)>& then = nullptr) {
  Installation install(testing::Layout::kApart);
  scenario.setup(install);
  Outcome outcome;
  const std::string& root = install.root().path();
  outcome.before = testing::Snapshot(root);
  const PowerCutPlatform::Model whole{PowerCutPlatform::Names::kAll,
                                      PowerCutPlatform::Data::kKept};
  outcome.steps = RunOnce(scenario, install, 0, whole, outcome.cut, outcome.output);
  outcome.made = testing::Snapshot(root);
  if (step != 0) {
    PutBack(install, outcome.before);
    RunOnce(scenario, install, step, model, outcome.cut, outcome.output);
  }
  // Taken before `then` is called, because that runs another pass, which changes the files.
  outcome.after = testing::Snapshot(root);
  if (then) then(install);
  return outcome;
}

// A missing file gives nullopt, which is not the same as an empty one. A file that did not exist
// before may therefore be missing after a cut and still count as old.
std::optional<std::string> In(const Files& files, const std::string& name) {
  auto found = files.find(name);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

bool AllZero(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == std::string_view::npos;
}

// What was there, or what the pass makes, or for ventar.dat what was there
// and a record of zero bytes that a reader takes as no record.
bool OldOrNew(const std::string& name, const std::optional<std::string>& state,
              const std::optional<std::string>& old, const std::optional<std::string>& made) {
  if (state == old || state == made) return true;
  // The pass's line appended, not yet trimmed: whole, or as zero bytes
  // where its data had not reached the disk.
  if (name == "prog/ventar.his" && state && old) {
    // Pond is right here because the one scenario that promises the history runs its pass with
    // that name.
    const std::string line = HistoryLine(kNow, "Pond");
    return *state == *old + line || *state == *old + std::string(line.size(), '\0');
  }
  // Exactly one record longer: with 4092 old bytes, a state of 4154 is accepted if the first 4092
  // are unchanged and the last 62 are all zero.
  if (name == "prog/ventar.dat" && state && old && state->size() == old->size() + 62) {
    return state->compare(0, old->size(), *old) == 0 && AllZero(state->substr(old->size()));
  }
  return false;
}

// The next pass succeeds, and counts in a ventar.dat without a nameless record.
void NextPassSucceeds(const Installation& install, const std::string& context) {
  // Runs on the plain platform, with no cut, over the files the disk model left.
  FakeConsole console;
  auto host = install.MakePlatform(console);
  EXPECT_EQ(RunProgram(*host, {"Pond"}), 0) << context << "\n" << console.output;
  const ActivityTable table =
      DecodeActivityTable(ReadBytes(install.prog(kDataFileName)), kDataFileName);
  for (const ActivityRecord& record : table) EXPECT_FALSE(record.Name.empty()) << context;
  // One line each in the text bulletin: no blank row.
  const std::string text = ReadBytes(install.prog("text.asc"));
  // The bulletin has four line ends besides one for each record: a table of 4 records must give 8.
  EXPECT_EQ(testing::Occurrences(text, "\r\n"), table.size() + 4) << context;
}

// The parameter is an index into Scenarios().
class PowerCut : public ::testing::TestWithParam<size_t> {};

TEST_P(PowerCut, EveryPromisedFileIsOldOrNewAfterACutAtEveryStep) {
  {
    const Scenario scenario = Scenarios()[GetParam()];
    const Outcome whole = RunScenario(scenario, 0, {PowerCutPlatform::Names::kAll,
                                                    PowerCutPlatform::Data::kKept});
    // With no steps the loop below would not run at all, and the test would pass without one cut.
    ASSERT_GT(whole.steps, 0) << scenario.what;
    for (const std::string& name : scenario.promised) {
      EXPECT_NE(In(whole.before, name), In(whole.made, name))
          << scenario.what << ": " << name << "\n" << whole.output;
    }
    for (int step = 1; step <= whole.steps; ++step) {
      for (const PowerCutPlatform::Model& model : PowerCutPlatform::EveryModel()) {
        const std::string context = std::string(scenario.what) + ", cut before step " +
                                    std::to_string(step) + ", " +
                                    PowerCutPlatform::Describe(model);
        const Outcome cut = RunScenario(scenario, step, model, [&](const Installation& install) {
          NextPassSucceeds(install, context);
        });
        // Without a cut the files would simply be the finished ones, and the comparison would
        // prove nothing.
        ASSERT_TRUE(cut.cut) << context;
        for (const std::string& name : scenario.promised) {
          EXPECT_TRUE(OldOrNew(name, In(cut.after, name), In(cut.before, name),
                               In(cut.made, name)))
              << context << ": " << name << " is neither old nor new ("
              << In(cut.after, name).value_or("<missing>").size() << " bytes)";
        }
      }
    }
  }
}

// The range follows the list, so a new scenario is tested without a change here. Test names may
// hold no spaces or commas, so "a maintenance pass" becomes "amaintenancepass"; names must still
// differ after that.
INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCut, ::testing::Range<size_t>(0, Scenarios().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (char c : std::string(Scenarios()[info.param].what)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace ventar
