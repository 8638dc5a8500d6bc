// The real program's --check over sample installations: one that shows
// each finding, and one that is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/dispatch.h"
#include "config/installation_check.h"
#include "data/paths.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/hook.h"
#include "history/history.h"
#include "support/forwarding_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// The lines of the output, but for the warning of a run as root (the
// tests may run as root), which the summary then counts one warning less.
std::vector<std::string> OutputLines(const std::string& output) {
  // Blank lines are dropped, so the last kept line is the summary, which the subtraction below
  // relies on.
  std::vector<std::string> lines;
  bool root = false;
  for (const std::string& line : SplitLines(output)) {
    if (line.rfind("warn this run: runs as root", 0) == 0) {
      root = true;
    } else if (!line.empty()) {
      lines.push_back(line);
    }
  }
  if (root && !lines.empty()) {
    // With "8 ok, 12 warn, 3 fail", warn is 8, the space before the number is at 5 and start is 6.
    // stoi reads 12 and stops at the next space, giving "8 ok, 11 warn, 3 fail".
    std::string& summary = lines.back();
    const size_t warn = summary.find(" warn");
    const size_t start = summary.rfind(' ', warn - 1) + 1;
    summary = summary.substr(0, start) + std::to_string(std::stoi(summary.substr(start)) - 1) +
              summary.substr(warn);
  }
  return lines;
}

// Each test gets its own installation, configured before the test body runs. Game files have to be
// written before Check is called, since the report describes the files as that run finds them.
class CheckProcessTest : public ::testing::Test {
 protected:
  CheckProcessTest() { install.Configure(); }
  testing::RunResult Check() { return testing::Run(install.program(), {"--check"}); }
  testing::Installation install{testing::Layout::kApart, testing::Binary::kCopied};
};

TEST_F(CheckProcessTest, EachFindingOfAnInstallationWithFaults) {
  // The missing hook gives one warning. The same file is set as the ANSI graph path below, which
  // the check must refuse.
  WriteBytes(install.game("START.BAT"), "@echo off\r\ncall lss%1.bat\r\n");
  // After the comment line the list is read in pairs: a title, then the line naming the module.
  // The stray line of blanks becomes the title of entry 4 and takes the first Mill as its second
  // line, so whatever follows is out of step.
  WriteBytes(install.game("3RDPARTY.DAT"),
             "; the board's modules\r\n"
             "The Pond\r\n`0Pond\r\n"
             "Nameless\r\n   \r\n"
             "ZOLT's own\r\nzolt\r\n"
             "   \r\n"  // a line of blanks where an entry begins
             "Mill\r\nMill\r\n");
  WriteBytes(install.game("LSS1.BAT"),
             ":PROC1\r\nrem\r\n:PROC9\r\n:proc2\r\n  :PROC3\r\n");
  // Starting from the current record leaves AsciiTextFile usable, so one bulletin still reports
  // that it can be written. The changed fields give a forbidden file, a missing directory and,
  // with "---", a bulletin that is off.
  ConfigRecord config = install.Config();
  config.AnsiGraphFile = install.game("START.BAT");
  config.AsciiGraphFile = install.prog("nowhere" + std::string(1, '/') + "graph.asc");
  config.AnsiTextFile = "---";
  install.Configure(config);
  // Pond's count sits at the ceiling of 32767 and draws the warning; Mill's 3 is far below it.
  WriteBytes(install.prog("ventar.dat"),
             EncodeActivityTable({{"`0Pond", 32767}, {"Mill", 3}}));
  // The last use must still be taken from the whole line while the other is counted as damaged.
  WriteBytes(install.prog("ventar.his"),
             HistoryLine({2024, 3, 1, 9, 0, 0}, "Mill") + "damaged\r\n");
  // Taken after the setup, so a difference in the later comparison comes from the run of the
  // check.
  const std::vector<std::string> before = testing::ListDir(install.game_dir().path());

  const testing::RunResult result = Check();
  EXPECT_EQ(result.status, 1) << result.output;
  const std::vector<std::string> lines = OutputLines(result.output);
  const std::string lss = install.game("LSS1.BAT");
  const std::string no_label =
      " looks like a start label but is none, so it gets no call line; write it \":PROC\" and "
      "the entry's number at the start of the line";
  const std::string expected[] = {
      "fail " + install.game_dir().path() + ": no lord.exe in the game directory; set it with C",
      "warn " + install.game("START.BAT") + ": no hook: install it with I in the configuration",
      "ok   entry 1 \"The Pond\": counted as \"`0Pond\"",
      "warn entry 2 \"Nameless\": no call line: its second line names no module, or its first "
      "word (CONFIG, MAINT, an option) would start another mode",
      "ok   entry 3 \"ZOLT's own\": the companion's own entry: no call line",
      "warn " + install.game("3rdparty.dat") +
          ": entry 4 begins with a line of blanks, which shifts every later entry; delete the line",
      "warn " + lss + " line 3: \":PROC9\" is a label without an entry in the module list",
      "warn " + lss + " line 4: \":proc2\"" + no_label,
      "warn " + lss + " line 5: \"  :PROC3\"" + no_label,
      // The shifted entry 4 is counted, but the game finds no label to jump to.
      "warn " + lss + ": no label \":PROC4\" for entry 4 \"   \", so its uses are not counted "
          "on this node; add the line :PROC4 where that module starts",
      "warn " + lss + ": its call lines are not current; the next maintenance pass rewrites them",
      "fail ANSI graph bulletin " + config.AnsiGraphFile +
          ": is one of the program's or the game's own files; choose another path with C",
      "fail ASCII graph bulletin " + config.AsciiGraphFile +
          ": its directory is not there; make it or choose another path with C",
      "ok   ANSI numbers bulletin: off",
      "ok   ASCII numbers bulletin " + config.AsciiTextFile + ": can be written",
      "warn " + install.prog("ventar.dat") +
          " \"`0Pond\": 32767, the most a count holds: later uses are not counted; --reset "
          "starts the counts again",
      "warn " + install.prog("ventar.his") + ": " +
          std::to_string(ReadBytes(install.prog("ventar.his")).size()) +
          " bytes, last use 2024-03-01 09:00:00, 1 damaged line (the report skips them)",
  };
  // Only presence is tested here, so the order of the expected lines does not matter.
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << line << "\nin:\n" << result.output;
  }
  // The list above holds 4 ok, 10 warn and 3 fail lines. The remaining four ok findings and one
  // warning are held by these totals alone, so adding a check to the program is likely to change
  // this line.
  EXPECT_EQ(lines.back(), "8 ok, 11 warn, 3 fail") << result.output;
  // It changes nothing.
  EXPECT_EQ(testing::ListDir(install.game_dir().path()), before);
  // A bulletin is reported as writable above, yet finding that out must leave no text.asc behind.
  EXPECT_FALSE(testing::PathExists(install.prog("text.asc")));
}

TEST_F(CheckProcessTest, ARightInstallationIsAllOk) {
  WriteBytes(install.game("LORD.EXE"), "");
  WriteBytes(install.game("3RDPARTY.DAT"), "The Pond\r\n`0Pond\r\n");
  WriteBytes(install.game("LSS1.BAT"), "@echo off\r\n:PROC1\r\ncall pond.bat\r\n");
  const std::string path = install.program();
  testing::FakeConsole console;
  std::unique_ptr<Platform> platform = install.MakePlatform(console);
  // The hook has to fit this installation's program and directories for START.BAT to be reported
  // as hooked. The bare file name is used where programs are found in the current directory, the
  // full path elsewhere.
  const HookBlock hook = MakeHookBlock(
      platform->ChangeDirectoryCommand(), install.program_dir().path(),
      platform->FindsProgramsInCurrentDirectory() ? FileNameOf(path) : path,
      install.game_dir().path());
  WriteBytes(install.game("START.BAT"),
             JoinLines(InstallHookLines({"@echo off", "call lss%1.bat"}, hook).lines));
  // Both runs belong to the setup and need the files above in place. The maintenance pass brings
  // the call lines up to date; otherwise the check would warn that they are not current. ASSERT
  // stops the test if either run fails, as the report would then describe a half-made
  // installation.
  ASSERT_EQ(testing::Run(path, {"MAINT", "1"}, "", install.program_dir().path()).status, 0);
  ASSERT_EQ(testing::Run(path, {"Pond"}).status, 0);

  const testing::RunResult result = Check();
  EXPECT_EQ(result.status, 0) << result.output;
  // An empty output would pass this loop, but the search for the hooked line below would then
  // fail. For a run as root, OutputLines has already turned "1 warn" in the summary into "0 warn".
  for (const std::string& line : OutputLines(result.output)) {
    EXPECT_TRUE(line.rfind("ok   ", 0) == 0 || line == "12 ok, 0 warn, 0 fail") << line;
  }
  EXPECT_NE(result.output.find("ok   " + install.game("START.BAT") + ": hooked"), std::string::npos)
      << result.output;
}

// The dosemu2 form: its hook is told, and an entry whose name DOS cannot
// pass gets no call line; a name whose first word would start another mode
// gets none in either form; labels are numbers past nine too.
TEST_F(CheckProcessTest, TheDosemuFormAndWhichEntriesGetNoCallLine) {
  WriteBytes(install.game("LORD.EXE"), "");
  std::string list;
  for (int i = 1; i <= 10; ++i)
    list += "Module " + std::to_string(i) + "\r\nMod" + std::to_string(i) + "\r\n";
  // The loop made entries 1 to 10, so Piped is 11 and Setup is 12. The lower-case "config" must be
  // recognised as the mode word CONFIG, and :PROC13 below lies one past the last entry.
  list += "Piped\r\nA|B\r\nSetup\r\nconfig now\r\n";
  WriteBytes(install.game("3RDPARTY.DAT"), list);
  WriteBytes(install.game("LSS1.BAT"), ":PROC10\r\n:PROC13\r\n");
  testing::FakeConsole console;
  std::unique_ptr<Platform> platform = install.MakePlatform(console);
  const std::string path = install.program();
  const HookBlock hook = MakeHookBlock(
      platform->ChangeDirectoryCommand(), install.program_dir().path(),
      platform->FindsProgramsInCurrentDirectory() ? FileNameOf(path) : path,
      install.game_dir().path(), path);
  WriteBytes(install.game("START.BAT"),
             JoinLines(InstallHookLines({"@echo off", "call lss%1.bat"}, hook, HookForm::kDosemu)
                           .lines));
  const testing::RunResult result = Check();
  const std::vector<std::string> lines = OutputLines(result.output);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The result depends on the program's path. Where DosemuCanRun says no, the hooked line is not
  // demanded and the check must end with status 1 instead.
  EXPECT_TRUE(DosemuCanRun(path) ? has("ok   " + install.game("START.BAT") +
                                       ": hooked, in the dosemu2 form (UNIX)")
                                 : result.status == 1)
      << result.output;
  EXPECT_TRUE(has("ok   entry 10 \"Module 10\": counted as \"Mod10\"")) << result.output;
  EXPECT_TRUE(has("warn entry 11 \"Piped\": no call line: the dosemu2 form cannot pass a name "
                  "with < > or |"))
      << result.output;
  EXPECT_TRUE(has("warn entry 12 \"Setup\": no call line: its second line names no module, or "
                  "its first word (CONFIG, MAINT, an option) would start another mode"))
      << result.output;
  EXPECT_TRUE(has("warn " + install.game("LSS1.BAT") +
                  " line 2: \":PROC13\" is a label without an entry in the module list"))
      << result.output;
  // Entry 10 exists, so its label must not be reported. The wording has to stay the same as in the
  // expectation just above, or this absence would prove nothing.
  EXPECT_FALSE(has("warn " + install.game("LSS1.BAT") +
                   " line 1: \":PROC10\" is a label without an entry in the module list"));
}

// A bulletin the BBS's user may not write: the finding says what to do.
TEST_F(CheckProcessTest, ABulletinThatCannotBeWrittenSaysWhatToDo) {
  // Both probes answer 5 and other calls go to the real platform. File permissions would not stop
  // root, so faking the refusal gives the same result for any user.
  class Denying : public testing::ForwardingPlatform {
   public:
    using ForwardingPlatform::ForwardingPlatform;
    int ProbeWrite(const std::string&) override { return 5; }
    int ProbeDirectoryWrite(const std::string&) override { return 5; }
  };
  testing::FakeConsole console;
  std::unique_ptr<Platform> real = install.MakePlatform(console);
  Denying platform(*real);
  const ConfigRecord config = install.Config();
  bool seen = false;
  for (const Finding& finding : CheckInstallation(platform, ProgramFilesOf(platform))) {
    if (finding.subject != "ASCII numbers bulletin " + config.AsciiTextFile) continue;
    seen = true;
    EXPECT_EQ(FindingLine(finding),
              "fail ASCII numbers bulletin " + config.AsciiTextFile +
                  ": cannot be written (DOS code 5); let the BBS's user write it and its "
                  "directory, or choose another path with C");
  }
  // Without this the test would pass when no finding has the wanted subject, because the loop
  // would skip them all.
  EXPECT_TRUE(seen);
}

TEST_F(CheckProcessTest, WithoutConfigurationItSaysHowToSetUp) {
  // The fixture has already configured the installation, so the record is taken away again.
  std::remove(install.prog(kConfigFileName).c_str());
  const testing::RunResult result = Check();
  EXPECT_EQ(result.status, 1);
  // The whole list is compared, so order counts and nothing may be added: without a configuration
  // there is no finding on the game directory, the hook or the bulletins.
  EXPECT_EQ(
      OutputLines(result.output),
      (std::vector<std::string>{"fail " + install.prog(kConfigFileName) +
                                    ": not there: run the program without arguments to set it up",
                                "ok   " + install.prog("ventar.dat") + ": no counts yet",
                                "ok   " + install.prog("ventar.his") + ": no history yet",
                                "2 ok, 0 warn, 1 fail"}));
}

class TerminalConsole : public testing::FakeConsole {
 public:
  bool IsTerminal() const override { return true; }
};

TEST_F(CheckProcessTest, ColoursOnlyAtATerminal) {
  for (bool terminal : {true, false}) {
    TerminalConsole at_terminal;
    testing::FakeConsole piped;
    // Binding a reference keeps the overridden IsTerminal in force; copying into a FakeConsole
    // would slice it off and make both rounds piped.
    testing::FakeConsole& console = terminal ? at_terminal : piped;
    std::unique_ptr<Platform> platform = install.MakePlatform(console);
    EXPECT_EQ(RunProgram(*platform, {"--check"}), 1);
    const std::string ok = "ok   " + install.prog("ventar.dat") + ": no counts yet";
    // Both forms are equally wide: "ok  " in colour 10 plus one space in colour 7 replace the five
    // characters that substr(5) drops.
    EXPECT_NE(console.output.find(terminal ? "<10>ok  <7> " + ok.substr(5) : ok), std::string::npos)
        << console.output;
    // A '<' must be present at a terminal and absent otherwise, so one stray colour code in piped
    // output fails the test.
    EXPECT_EQ(console.output.find('<') == std::string::npos, !terminal) << console.output;
  }
}

}  // namespace
}  // namespace ventar
