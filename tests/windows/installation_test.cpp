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
#include "windows/cmd_board.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using cmd_board::CallLinesAfter;
using cmd_board::Installation;
using cmd_board::LowerCased;
using cmd_board::WithoutFinalSeparator;
using cmd_board::kStartBatch;
using testing::BulletinBytes;
using testing::ListDir;
using testing::ReadBytes;
using testing::RunResult;
using testing::WriteBytes;
using Names = std::vector<std::string>;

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

}  // namespace
}  // namespace ventar
