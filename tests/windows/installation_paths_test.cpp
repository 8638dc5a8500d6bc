// Whole installations under cmd.exe with paths as sysops type them, twelve
// modules, and a program that moved.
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
#include "windows/cmd_board.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using cmd_board::CallLinesAfter;
using cmd_board::Installation;
using cmd_board::WithoutFinalSeparator;
using testing::BulletinBytes;
using testing::ListDir;
using testing::ReadBytes;
using testing::RunResult;
using testing::WriteBytes;
using Names = std::vector<std::string>;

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
