// A whole installation on Windows, everything run by cmd.exe as on a board:
// the first-time setup and the install from piped keys, then the game's
// start batch file for node 1, twice, then the uninstall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "activity/bulletins.h"
#include "data/paths.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"
#include "history/history.h"
#include "support/bulletin_bytes.h"
#include "support/test_support.h"

#include "platform/windows/win32.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::BulletinBytes;
using testing::ListDir;
using testing::ReadBytes;
using testing::RunResult;
using testing::TempDir;
using testing::WriteBytes;
using Names = std::vector<std::string>;

const char kModuleList[] =
    "; Modules of the sample board\r\n"
    ";\r\n"
    "`2The Pond\r\n"
    "`0The`2P\x93nd&100% `0--> & more\r\n"
    "\r\n"
    "ZOLT, the companion\r\n"
    "zolt\r\n"
    "`6The Old Mill\r\n"
    "`6Mill\r\n";

const char kStartBatch[] =
    "@echo off\r\n"
    "rem The sample board's start batch file\r\n"
    "lord.exe %1\r\n"
    "call lss%1.bat\r\n";

// The game would write this for the module the player picked; here the
// pick comes from the environment.
const char kNodeBatch[] =
    "@echo off\r\n"
    "goto PROC%LORD_IGM%\r\n"
    ":PROC1\r\n"
    "echo In the Pond\r\n"
    "goto done\r\n"
    ":PROC2\r\n"
    "echo In ZOLT\r\n"
    "goto done\r\n"
    ":PROC3\r\n"
    "echo In the Mill\r\n"
    "goto done\r\n"
    ":done\r\n";

std::string CommandInterpreter() {
  char buffer[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("ComSpec", buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : "C:\\windows\\system32\\cmd.exe";
}

// The same directory seen through another drive, where Wine shows the host's
// files (Z:); empty elsewhere.
std::string OnAnotherDrive(const std::string& dir) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                             "wine_get_unix_file_name")));
  if (unix_name == nullptr) return "";
  char* name = unix_name(fs::path(dir).wstring().c_str());
  if (name == nullptr) return "";
  std::string path = name;
  HeapFree(GetProcessHeap(), 0, name);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

std::string WithoutFinalSeparator(const std::string& dir) { return dir.substr(0, dir.size() - 1); }

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"Ventar Prog", "LORD", "BULL"}) fs::create_directory(dir / sub);
    program_dir = dir / "Ventar Prog\\";
    bull_dir = dir / "BULL\\";
    // The game on another drive where there is one, so the hook has to
    // change drives too.
    game_dir = OnAnotherDrive(dir / "LORD");
    if (game_dir.empty() || !fs::is_directory(game_dir)) game_dir = dir / "LORD";
    game_dir += '\\';

    testing::InstallBinary(program_dir);
    fs::copy_file(LORD_PLACEHOLDER, game_dir + "LORD.EXE");
    WriteBytes(game_dir + "3RDPARTY.DAT", kModuleList);
    WriteBytes(game_dir + "START.BAT", kStartBatch);
    WriteBytes(game_dir + "LSS1.BAT", kNodeBatch);
    SetEnvironmentVariableA("LORD_IGM", "1");
  }
  void TearDown() override { SetEnvironmentVariableA("LORD_IGM", nullptr); }

  RunResult Cmd(const std::vector<std::string>& command, const std::string& keys,
                const std::string& cwd) {
    std::vector<std::string> args = {"/c"};
    args.insert(args.end(), command.begin(), command.end());
    return testing::Run(CommandInterpreter(), args, keys, cwd);
  }
  // The menu's operations read ventar.cfg from the current directory: the
  // sysop starts the program in its own.
  RunResult Configure(const std::string& keys) { return Cmd({"VENTAR.EXE"}, keys, program_dir); }

  // The first-time setup and the install, from piped keys.
  RunResult SetUpAndInstall() {
    // The game-directory question starts from the program's directory,
    // which the sysop erases first.
    std::string keys(program_dir.size(), '\b');
    keys += game_dir.substr(0, game_dir.size() - 1) + "\r\n";  // the setup adds the separator
    keys += "Y";                                              // START.BAT
    for (const char* bulletin : {"text.ans", "text.asc", "graph.ans", "graph.asc"}) {
      keys += bull_dir + bulletin + "\r\n";
    }
    keys += "I";  // install; then a key for <MORE>, then quit
    keys += " Q";
    return Configure(keys);
  }
  // The program's own path as it knows it, from the hand-off file.
  std::string ProgramAsItKnowsItself() {
    return SplitLines(ReadBytes(game_dir + "zolt.sos")).at(0);
  }
  ActivityTable Counts() {
    return DecodeActivityTable(ReadBytes(program_dir + "ventar.dat"), "ventar.dat");
  }

  TempDir dir;
  std::string program_dir, game_dir, bull_dir;
};

std::string LowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return text;
}

// How many lines right after the label run the program (any path, any case).
int CallLinesAfter(const std::string& node_batch, const std::string& label) {
  const std::vector<std::string> lines = SplitLines(node_batch);
  auto at = std::find(lines.begin(), lines.end(), label);
  if (at == lines.end()) return -1;
  int count = 0;
  for (++at; at != lines.end() && UpperCased(*at).find("VENTAR.EXE") != std::string::npos; ++at) {
    ++count;
  }
  return count;
}

TEST_F(Installation, SetupInstallTwoVisitsAndUninstallUnderCmd) {
  RunResult setup = SetUpAndInstall();
  ASSERT_EQ(setup.status, 0) << setup.output;
  EXPECT_NE(setup.output.find("VERIFIED!"), std::string::npos) << setup.output;
  EXPECT_NE(setup.output.find("Installed!"), std::string::npos) << setup.output;

  ConfigRecord config = DecodeConfig(ReadBytes(program_dir + "ventar.cfg"));
  EXPECT_EQ(config.LordPath, game_dir);
  EXPECT_EQ(config.BatchFile, game_dir + "START.BAT");
  EXPECT_EQ(config.AnsiTextFile, bull_dir + "text.ans");
  EXPECT_EQ(config.AsciiGraphFile, bull_dir + "graph.asc");

  const std::string program = ProgramAsItKnowsItself();
  ASSERT_EQ(UpperCased(program), UpperCased(program_dir + "VENTAR.EXE"));
  const std::string quoted_dir = "\"" + WithoutFinalSeparator(DirectoryOf(program)) + "\"";
  EXPECT_EQ(ReadBytes(game_dir + "START.BAT"),
            "@echo off\r\n"
            "rem The sample board's start batch file\r\n"
            "lord.exe %1\r\n"
            "cd /d " + quoted_dir + "\r\n"
            "VENTAR.EXE MAINT %1\r\n"
            "cd /d " + WithoutFinalSeparator(game_dir) + "\r\n"
            "call lss%1.bat\r\n");

  // Two visits of the Pond on node 1.
  for (int visit = 1; visit <= 2; ++visit) {
    // By its full path, as a board runs it (Wine's cmd takes a bare "START.BAT"
    // for its own START command).
    RunResult node = Cmd({game_dir + "START.BAT", "1"}, "", game_dir);
    ASSERT_EQ(node.status, 0) << node.output;
    EXPECT_NE(node.output.find("In the Pond"), std::string::npos) << node.output;
    EXPECT_EQ(node.output.find("In the Mill"), std::string::npos) << node.output;
  }

  // The module's whole first word arrived, "&", "%" and a letter of code
  // page 437 included; nothing after it ran as a command or a redirection.
  ActivityTable table = Counts();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].Name, "`0The`2P\x93nd&100%");
  EXPECT_EQ(table[0].Uses, 2);
  EXPECT_EQ(ReadBytes(bull_dir + "text.ans"), BulletinBytes(Bulletin::kNumbersAnsi, table, 2));
  EXPECT_EQ(ReadBytes(bull_dir + "text.asc"), BulletinBytes(Bulletin::kNumbersAscii, table, 2));
  EXPECT_EQ(ReadBytes(bull_dir + "graph.ans"), BulletinBytes(Bulletin::kGraphAnsi, table, 2));
  EXPECT_EQ(ReadBytes(bull_dir + "graph.asc"), BulletinBytes(Bulletin::kGraphAscii, table, 2));
  EXPECT_NE(ReadBytes(bull_dir + "text.asc").find("     2     100      TheP\x93nd&100%\r\n"),
            std::string::npos);
  // A history line for each visit, under the record's name.
  const std::string history = ReadBytes(program_dir + "ventar.his");
  const std::string line_end = "\t`0The`2P\x93nd&100%\r\n";
  ASSERT_EQ(history.size(), 2 * (19 + line_end.size())) << history;
  for (size_t at : {size_t{0}, history.size() / 2}) {
    EXPECT_EQ(history.substr(at + 19, line_end.size()), line_end) << history;
    EXPECT_TRUE(ParseHistoryLine(history.substr(at, history.size() / 2 - 2))) << history;
  }

  // One call line after each module's label, none for ZOLT's, after two passes.
  const std::string call = "\"" + program + "\" ";
  EXPECT_EQ(ReadBytes(game_dir + "LSS1.BAT"),
            "@echo off\r\n"
            "goto PROC%LORD_IGM%\r\n"
            ":PROC1\r\n" +
                call + "`0The`2P\x93nd^&100%% `0--^> ^& more\r\n" +
                "echo In the Pond\r\n"
                "goto done\r\n"
                ":PROC2\r\n"
                "echo In ZOLT\r\n"
                "goto done\r\n"
                ":PROC3\r\n" +
                call + "`6Mill\r\n" +
                "echo In the Mill\r\n"
                "goto done\r\n"
                ":done\r\n");

  // No stray file: no temporary, nothing made by a redirection.
  EXPECT_EQ(ListDir(game_dir),
            (Names{"3RDPARTY.DAT", "LORD.EXE", "LSS1.BAT", "START.BAT", "zolt.sos"}));
  EXPECT_EQ(ListDir(program_dir),
            (Names{"VENTAR.EXE", "ventar.cfg", "ventar.dat", "ventar.his", "ventar.lck"}));
  EXPECT_EQ(ListDir(bull_dir), (Names{"graph.ans", "graph.asc", "text.ans", "text.asc"}));

  // Uninstall: the start batch file comes back byte for byte.
  RunResult uninstall = Configure("UQ");
  ASSERT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_EQ(ReadBytes(game_dir + "START.BAT"), kStartBatch);
  EXPECT_EQ(ListDir(game_dir),
            (Names{"3RDPARTY.DAT", "LORD.EXE", "LSS1.BAT", "START.BAT", "zolt.sos"}));
}

// The program reached by other paths than the hook's and in other cases,
// and installed anew from its directory typed in another case: Windows
// gives its path back as it was started, but every label keeps exactly one
// call line and every visit counts once.
TEST_F(Installation, CallLinesNeverStackWhateverPathRunsTheProgram) {
  RunResult setup = SetUpAndInstall();
  ASSERT_EQ(setup.status, 0) << setup.output;
  const std::string program = ProgramAsItKnowsItself();

  int visits = 0;
  auto check = [&](const std::string& when) {
    const std::string node_batch = ReadBytes(game_dir + "LSS1.BAT");
    EXPECT_EQ(CallLinesAfter(node_batch, ":PROC1"), 1) << when << "\n" << node_batch;
    EXPECT_EQ(CallLinesAfter(node_batch, ":PROC2"), 0) << when << "\n" << node_batch;
    EXPECT_EQ(CallLinesAfter(node_batch, ":PROC3"), 1) << when << "\n" << node_batch;
  };
  auto visit = [&](const std::string& when) {
    RunResult node = Cmd({game_dir + "START.BAT", "1"}, "", game_dir);
    ASSERT_EQ(node.status, 0) << when << "\n" << node.output;
    ASSERT_NE(node.output.find("In the Pond"), std::string::npos) << when << "\n" << node.output;
    ++visits;
    ActivityTable table = Counts();
    ASSERT_EQ(table.size(), 1u) << when;
    EXPECT_EQ(table[0].Uses, visits) << when;
    check(when);
  };
  auto maintain = [&](const std::string& how, const std::string& cwd) {
    // "call" keeps cmd from taking the quotes off a quoted first word.
    RunResult pass = Cmd({"call", "\"" + how + "\"", "MAINT", "1"}, "", cwd);
    ASSERT_EQ(pass.status, 0) << how << "\n" << pass.output;
    check("after MAINT by " + how);
  };

  visit("the first visit");
  maintain(LowerCased(program), game_dir);
  maintain("..\\" + LowerCased(fs::path(WithoutFinalSeparator(program_dir)).filename().string()) +
               "\\ventar.exe",
           game_dir);
  maintain(program, game_dir);
  visit("a visit after passes by other paths");

  // U and I with the program started from its directory in another case.
  RunResult again = Cmd({"cd", "/d", "\"" + LowerCased(WithoutFinalSeparator(program_dir)) + "\"",
                         "&", "ventar"},
                        "UI Q", dir.path());
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Installed!"), std::string::npos) << again.output;
  EXPECT_EQ(UpperCased(ProgramAsItKnowsItself()), UpperCased(program));
  visit("a visit after U and I");

  // A node batch file that earlier versions left with three stacked call
  // lines: an old path, another case and the current one.
  std::string stacked = ReadBytes(game_dir + "LSS1.BAT");
  const std::string current = SplitLines(stacked).at(3);
  stacked.insert(stacked.find(":PROC1\r\n") + 8,
                 "\"C:\\OLD VENTAR\\VENTAR.EXE\" `2Pond\r\n" + LowerCased(current) + "\r\n");
  WriteBytes(game_dir + "LSS1.BAT", stacked);
  EXPECT_EQ(CallLinesAfter(stacked, ":PROC1"), 3);
  visit("a visit with three stacked call lines");
  // The one left runs the program by its path as the hook now starts it.
  EXPECT_EQ(UpperCased(SplitLines(ReadBytes(game_dir + "LSS1.BAT")).at(3)), UpperCased(current));
}

TEST_F(Installation, QuotedPaddedAndDriveRelativePathsAreStoredBareAndAbsolute) {
  // Drive-relative names go by the current directory of their drive; cmd.exe
  // keeps that of another drive in "=X:", as set here for the game's drive.
  const std::string drive = game_dir.substr(0, 2);
  const std::string game_parent = game_dir.substr(0, game_dir.size() - std::string("LORD\\").size());
  ASSERT_TRUE(SetEnvironmentVariableA(("=" + drive).c_str(),
                                      WithoutFinalSeparator(game_parent).c_str()));
  fs::create_directory(bull_dir + "BBS Bull");
  const std::string here = dir.path();  // the current directory of the setup
  const std::string erase(program_dir.size(), '\b');
  std::string keys = erase + "\"" + here + "nowhere\"\r\n";
  keys += erase + "  \"" + drive + "LORD\"  \r\n";
  keys += "Y";
  keys += " \"" + bull_dir + "BBS Bull\\q.ans\" \r\n";  // as Explorer's "Copy as path" gives it
  keys += here.substr(0, 2) + "BULL\\text.asc\r\n";      // the current drive, drive-relative
  keys += bull_dir.substr(2) + "graph.ans\r\n";            // from the current drive's root
  keys += "BULL\\graph.asc \r\n";
  // The crucial values editor: an empty answer keeps the path, a quoted
  // directory is taken bare.
  keys += "C2\r\n1\"" + WithoutFinalSeparator(game_dir) + "\"\r\nQQ";
  RunResult setup = testing::Run(program_dir + "VENTAR.EXE", {}, keys, here);
  SetEnvironmentVariableA(("=" + drive).c_str(), nullptr);
  ASSERT_EQ(setup.status, 0) << setup.output;
  EXPECT_NE(setup.output.find("NOT VERIFIED!\r\nThe directory does not exist.\r\n"),
            std::string::npos)
      << setup.output;
  EXPECT_NE(setup.output.find("Taken as " + game_dir + "\r\n"), std::string::npos)
      << setup.output;

  ConfigRecord config = DecodeConfig(ReadBytes(program_dir + "ventar.cfg"));
  EXPECT_EQ(config.LordPath, game_dir);
  EXPECT_EQ(config.BatchFile, game_dir + "START.BAT");
  EXPECT_EQ(config.AnsiTextFile, bull_dir + "BBS Bull\\q.ans");
  EXPECT_EQ(config.AsciiTextFile, bull_dir + "text.asc");
  EXPECT_EQ(config.AnsiGraphFile, bull_dir + "graph.ans");
  EXPECT_EQ(config.AsciiGraphFile, bull_dir + "graph.asc");
  EXPECT_EQ(ListDir(bull_dir), (Names{"BBS Bull", "graph.ans", "graph.asc", "text.asc"}));
  EXPECT_EQ(ListDir(bull_dir + "BBS Bull"), Names{"q.ans"});
}

// A board of twelve modules and one entry that would open the configuration
// system: the node batch file goes to label 1 .. 13 by the module picked, as
// the game's does. Each visit counts once under its module's own name.
TEST_F(Installation, TwelveModulesEachCountedUnderItsOwnNameUnderCmd) {
  std::string list = "; twelve modules\r\n";
  std::string node = "@echo off\r\ngoto PROC%LORD_IGM%\r\n";
  for (int k = 1; k <= 13; ++k) {
    const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
    // Mod1 begins Mod10, Mod11 and Mod12: each counts under its own name.
    list += "Module " + n + "\r\n" +
            (k == 13 ? std::string("config") : "`2Mod" + std::to_string(k)) + "\r\n";
    node += ":PROC" + std::to_string(k) + "\r\necho In " + n + "\r\ngoto done\r\n";
  }
  node += ":done\r\n";
  WriteBytes(game_dir + "3RDPARTY.DAT", list);
  WriteBytes(game_dir + "LSS1.BAT", node);
  RunResult setup = SetUpAndInstall();
  ASSERT_EQ(setup.status, 0) << setup.output;

  std::string after_first;
  for (int k = 1; k <= 13; ++k) {
    SetEnvironmentVariableA("LORD_IGM", std::to_string(k).c_str());
    RunResult visit = Cmd({game_dir + "START.BAT", "1"}, "", game_dir);
    ASSERT_EQ(visit.status, 0) << visit.output;
    const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
    EXPECT_NE(visit.output.find("In " + n), std::string::npos) << visit.output;
    EXPECT_EQ(visit.output.find("Ventar"), std::string::npos) << visit.output;
    if (k == 1) after_first = ReadBytes(game_dir + "LSS1.BAT");
  }
  // Every later pass left the node batch file as the first one wrote it.
  EXPECT_EQ(ReadBytes(game_dir + "LSS1.BAT"), after_first);
  EXPECT_EQ(CallLinesAfter(after_first, ":PROC12"), 1);
  EXPECT_EQ(CallLinesAfter(after_first, ":PROC13"), 0);
  ActivityTable table = Counts();
  ASSERT_EQ(table.size(), 12u);
  for (int k = 1; k <= 12; ++k) {
    const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
    EXPECT_EQ(table[k - 1].Name, "`2Mod" + std::to_string(k));
    EXPECT_EQ(table[k - 1].Uses, 1) << n;
  }
}

// The sysop moved the program's directory: the hook still changes into the
// old one and runs VENTAR.EXE by its bare name. I says so, U takes the old
// block out, I hooks the program where it is now, and a visit counts there.
TEST_F(Installation, AMovedProgramIsToldAndHookedAgainUnderCmd) {
  RunResult setup = SetUpAndInstall();
  ASSERT_EQ(setup.status, 0) << setup.output;
  const std::string old_dir = WithoutFinalSeparator(DirectoryOf(ProgramAsItKnowsItself()));
  fs::create_directory(dir / "Moved");
  const std::string moved = dir / "Moved\\";
  for (const char* name : {"VENTAR.EXE", "ventar.cfg"}) {
    fs::rename(program_dir + name, moved + name);
  }
  program_dir = moved;

  RunResult told = Configure("I Q");
  ASSERT_EQ(told.status, 0) << told.output;
  EXPECT_NE(told.output.find("Already installed!\r\nFrom another directory: the hook runs " +
                             old_dir + "\\VENTAR.EXE MAINT %1. Press U, then I, to hook this "
                             "program instead."),
            std::string::npos)
      << told.output;

  RunResult again = Configure("UI Q");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Installed!"), std::string::npos) << again.output;
  const std::string start = ReadBytes(game_dir + "START.BAT");
  EXPECT_EQ(start.find(old_dir), std::string::npos) << start;
  EXPECT_EQ(start,
            "@echo off\r\n"
            "rem The sample board's start batch file\r\n"
            "lord.exe %1\r\n"
            "cd /d " + BatchWord(WithoutFinalSeparator(
                DirectoryOf(ProgramAsItKnowsItself()))) + "\r\n"
            "VENTAR.EXE MAINT %1\r\n"
            "cd /d " + WithoutFinalSeparator(game_dir) + "\r\n"
            "call lss%1.bat\r\n");
  RunResult node = Cmd({game_dir + "START.BAT", "1"}, "", game_dir);
  ASSERT_EQ(node.status, 0) << node.output;
  EXPECT_EQ(node.output.find("Can't recognize"), std::string::npos) << node.output;
  ActivityTable table = Counts();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].Uses, 1);
}

}  // namespace
}  // namespace ventar
