// The maintenance pass as the start batch file runs it: the real program in
// its own directory, a game directory with the game's upper-case names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/dispatch.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/call_lines.h"
#include "support/faulty_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::InstallBinary;
using testing::ListDir;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::string kSep(1, fs::path::preferred_separator);

const char kModuleList[] =
    "; modules of this board\r\n"
    "`2The Pond\r\n"
    "`0--> `2The Pond & more\r\n"
    "\r\n"
    "ZOLT's own entry\r\n"
    "zolt\r\n"
    "Old Mill\r\n"
    "100% Mill\r\n";

const char kNodeBatch[] =
    "@echo off\r\n"
    ":PROC1\r\n"
    "call pond.bat\r\n"
    ":PROC2\r\n"
    "zolt.exe\r\n"
    ":PROC3\r\n"
    "mill.exe\r\n"
    ":PROC4\r\n"
    ":proc1\n"
    "goto end";

class MaintProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    program = install.program();
    program_path = fs::canonical(program).string();
    Populate();
  }
  void Populate() {
    ConfigRecord config;
    // The game's names are upper case on disk and lower case here.
    config.LordPath = dir.path() + "lord" + kSep;
    config.BatchFile = config.LordPath + "start.bat";
    install.Configure(config);
    WriteBytes(game("3RDPARTY.DAT"), kModuleList);
    WriteBytes(game("LSS1.BAT"), kNodeBatch);
  }
  std::string game(const std::string& name) { return install.game(name); }

  testing::Installation install{testing::Layout::kApart, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  std::string program;
  std::string program_path;
};

TEST_F(MaintProcess, RewritesTheNodeBatchFileOnceAndKeepsItsName) {
  const std::string expected =
      "@echo off\r\n"
      ":PROC1\r\n" +
      program_path + " `0--^> `2The Pond ^& more\r\n" +
      "call pond.bat\r\n"
      ":PROC2\r\n"
      "zolt.exe\r\n"
      ":PROC3\r\n" +
      program_path + " 100%% Mill\r\n" +
      "mill.exe\r\n"
      ":PROC4\r\n"
      ":proc1\r\n"
      "goto end\r\n";
  // Run from the game directory: the configuration is found beside the program.
  testing::RunResult result = testing::Run(program, {"MAINT", "1"}, "", dir / "LORD");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(ReadBytes(game("LSS1.BAT")), expected);
  EXPECT_EQ(ListDir(dir / "LORD"), (std::vector<std::string>{"3RDPARTY.DAT", "LSS1.BAT"}));

  // The game does not always regenerate the file; a second pass adds nothing.
  result = testing::Run(program, {"maint", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadBytes(game("LSS1.BAT")), expected);
}

TEST_F(MaintProcess, EndsSilentlyWithStatusZeroWhenAFileIsMissing) {
  struct Case {
    const char* name;
    std::string remove;
    std::vector<std::string> args;
    std::string cwd;
  } cases[] = {
      {"no node batch file for the node", "", {"MAINT", "2"}, ""},
      {"no module list", "LORD" + kSep + "3RDPARTY.DAT", {"MAINT", "1"}, ""},
      // One in the current directory is not the program's.
      {"no configuration", "prog" + kSep + "ventar.cfg", {"MAINT", "1"}, dir / "LORD"},
  };
  for (const Case& c : cases) {
    Populate();
    WriteBytes(game("ventar.cfg"), ReadBytes(dir / ("prog" + kSep + "ventar.cfg")));
    if (!c.remove.empty()) fs::remove(dir / c.remove);
    testing::RunResult result = testing::Run(program, c.args, "", c.cwd);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.output, "") << c.name;
    EXPECT_EQ(ReadBytes(game("LSS1.BAT")), kNodeBatch) << c.name;
  }
}

TEST_F(MaintProcess, ANodeThatIsNoNumberIsAUsageErrorAndNothingIsTouched) {
  const std::string name = program.substr(program.find_last_of("\\/") + 1);
  const std::string needs =
      "MAINT needs a node number of 1 or more, in digits, as in " + name + " MAINT 1; ";
  struct Case {
    std::vector<std::string> args;
    std::string told;
  } cases[] = {
      {{"MAINT"}, "none was given."},
      {{"maint", "abc"}, "got \"abc\"."},
      {{"MAINT", "../x"}, "got \"../x\"."},
      {{"MAINT", "..\\x"}, "got \"..\\x\"."},
      {{"MAINT", "1x"}, "got \"1x\"."},
      {{"MAINT", "-1"}, "got \"-1\"."},
      {{"MAINT", "0"}, "got \"0\"."},
      {{"MAINT", "00"}, "got \"00\"."},
      {{"MAINT", "*"}, "got \"*\"."},
  };
  for (const Case& c : cases) {
    const testing::Files before = testing::Snapshot(dir.path());
    testing::RunResult result = testing::RunKeepingErrorsApart(program, c.args);
    EXPECT_EQ(result.status, kUsageStatus) << c.told;
    EXPECT_EQ(result.output, "") << c.told;
    std::string errors = result.errors;
    errors.erase(std::remove(errors.begin(), errors.end(), '\r'), errors.end());
    EXPECT_EQ(errors, needs + c.told + "\n");
    EXPECT_EQ(testing::Snapshot(dir.path()), before) << c.told << ": no lock file, no rewrite";
  }
  // A node of several digits is a node.
  WriteBytes(game("LSS12.BAT"), kNodeBatch);
  EXPECT_EQ(testing::Run(program, {"MAINT", "12"}).status, 0);
  EXPECT_NE(ReadBytes(game("LSS12.BAT")), kNodeBatch);
}

TEST_F(MaintProcess, ADamagedConfigurationEndsEveryModeThatReadsItAndNothingIsWritten) {
  const std::string cfg = dir / ("prog" + kSep + "ventar.cfg");
  ConfigRecord no_game_dir = DecodeConfig(ReadBytes(cfg));
  no_game_dir.LordPath = "";
  const std::string empty_field = "its game directory field is empty";
  struct Damage {
    std::string bytes, detail;
  } damages[] = {
      {std::string(kConfigRecordSize, '\0'), empty_field},
      {EncodeConfig(no_game_dir), empty_field},
      {std::string(100, 'x'), "shorter than one 1536-byte record"},
  };
  struct Mode {
    std::vector<std::string> args;
    std::string keys;  // I and U are only reached through the menu
  } modes[] = {{{"MAINT", "1"}, ""}, {{}, "IQ"}, {{"config"}, "UQ"}, {{}, "CQ"}, {{"Pond"}, ""}};
  WriteBytes(game("START.BAT"), "@echo off\r\ncall lss%1.bat\r\n");
  for (const Damage& d : damages) {
    for (const Mode& m : modes) {
      WriteBytes(cfg, d.bytes);
      fs::remove(dir / ("prog" + kSep + "ventar.dat"));
      testing::Files before = testing::Snapshot(dir.path());
      testing::RunResult result = testing::Run(program, m.args, m.keys);
      const std::string what = d.detail + ", " + (m.args.empty() ? m.keys : m.args[0]);
      EXPECT_EQ(result.status, kDiskReadError) << what;
      EXPECT_NE(result.output.find("Runtime error 100: reading " + cfg + ": disk read error (" +
                                   d.detail + ")"),
                std::string::npos)
          << what << "\n"
          << result.output;
      EXPECT_EQ(result.output.find("Install"), std::string::npos) << what << ": no menu";
      testing::Files after = testing::Snapshot(dir.path());
      // A recording pass counts its use before it reads the configuration.
      if (m.args == std::vector<std::string>{"Pond"}) {
        EXPECT_EQ(after["prog/ventar.dat"], EncodeActivity({"Pond", 1})) << what;
        for (testing::Files* files : {&before, &after}) {
          for (const char* name : {"prog/ventar.dat", "prog/ventar.his", "prog/ventar.lck"}) {
            files->erase(name);
          }
        }
      }
      EXPECT_EQ(after, before) << what;
    }
  }
  // A missing one still starts the setup.
  fs::remove(cfg);
  testing::RunResult result = testing::Run(program, {}, "");
  EXPECT_NE(result.output.find("Path to LORD?"), std::string::npos) << result.output;
}

TEST_F(MaintProcess, AProgramPathWithABlankIsQuoted) {
  fs::create_directory(dir / "My Prog");
  std::string quoted_program = InstallBinary(dir / "My Prog");
  fs::copy_file(dir / ("prog" + kSep + "ventar.cfg"), dir / ("My Prog" + kSep + "ventar.cfg"));
  WriteBytes(game("LSS1.BAT"), ":PROC3\r\n");
  testing::RunResult result = testing::Run(quoted_program, {"MAINT", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadBytes(game("LSS1.BAT")),
            ":PROC3\r\n\"" + fs::canonical(quoted_program).string() + "\" 100%% Mill\r\n");
}

// What passes before this one left: call lines of an old installation and
// stacked ones, and a nameless one for an entry that names no module.
TEST_F(MaintProcess, LeavesEachLabelOneCallLineAndNoneWithoutAName) {
  WriteBytes(game("3RDPARTY.DAT"), "Pond\r\nPond\r\nBlank\r\n \t \r\nMill\r\n");
  const std::string old_program =
      dir.path() + "old" + kSep + fs::path(program_path).filename().string();
  const std::string call = program_path + " Pond\r\n";
  WriteBytes(game("LSS1.BAT"), ":PROC1\r\n" + old_program + " Pond\r\n" + call + call +
                                   "pond.exe\r\n"
                                   ":PROC2\r\n" +
                                   program_path + " \r\n" + "rem\r\n" +
                                   ":PROC3\r\n" + program_path + " \r\n");
  const std::string expected = ":PROC1\r\n" + call +
                               "pond.exe\r\n"
                               ":PROC2\r\n"
                               "rem\r\n"
                               ":PROC3\r\n";
  for (int pass = 1; pass <= 2; ++pass) {
    testing::RunResult result = testing::Run(program, {"MAINT", "1"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(ReadBytes(game("LSS1.BAT")), expected) << "pass " << pass;
  }
}

// The sysop gave the game directory in lower case; the report names the
// node batch file as the game wrote it.
TEST_F(MaintProcess, ARefusedNodeBatchFileIsReportedByItsNameOnDisk) {
  fs::permissions(game("LSS1.BAT"), fs::perms::owner_write | fs::perms::group_write |
                                        fs::perms::others_write,
                  fs::perm_options::remove);
  testing::FakeConsole console;
  if (testing::MakeTestPlatform(program, console)->ProbeWrite(game("LSS1.BAT")) == 0) {
    GTEST_SKIP() << "this user may write a read-only file";
  }
  testing::RunResult result = testing::Run(program, {"MAINT", "1"});
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.output.rfind("Runtime error 5: creating " + game("LSS1.BAT") + ": ", 0), 0u)
      << result.output;
  fs::permissions(game("LSS1.BAT"), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(MaintProcess, WritesExactlyTheRewriteAndOnlyWhenItDiffers) {
  const std::string prog = dir / ("prog" + kSep + "ventar");
  const std::string hooked = ":PROC1\r\n" + prog + " `0--^> `2The Pond ^& more\r\nrem\r\n";
  const std::string cases[] = {
      "", ":PROC1", "rem\r\n:PROC3\r\nrem\r\n", "a\r\n\r\n", "a\nb\r", hooked,
      hooked.substr(0, hooked.size() - 2),  // the last line without its line end
      hooked + ":PROC3\r\n",
      // Runs of plain lines pass whole only where every line ends in CR LF.
      "rem a\r\nrem b\nrem c\r\n" + hooked, hooked + "\nrem\r\n", hooked + "rem\r\nrem",
      "rem\r\r\na\rb\r\n" + hooked, ":END\r\n:PROCx\r\nC:\\x\r\n" + hooked + ":PROC1\n",
  };
  const std::vector<ModuleEntry> entries = ParseModuleList(kModuleList);
  for (const std::string& before : cases) {
    WriteBytes(game("LSS1.BAT"), before);
    testing::FakeConsole console;
    auto host = testing::MakeTestPlatform(prog, console);
    const std::string expected =
        JoinLines(RewriteNodeBatch(SplitBatchLines(before), entries, prog, host->FileNameCase()));
    testing::FaultyPlatform counting(*host);
    EXPECT_EQ(RunProgram(counting, {"MAINT", "1"}), 0) << console.output;
    EXPECT_EQ(ReadBytes(game("LSS1.BAT")), expected) << before;
    bool replaced = false;
    for (const std::string& step : counting.steps()) replaced |= step.rfind("replacing ", 0) == 0;
    EXPECT_EQ(replaced, expected != before) << before;
  }
}

// The call lines take the form of the hook that START.BAT holds; without
// one (a pass run by hand) the command form. Nothing else tells the form.
TEST_F(MaintProcess, CallLinesTakeTheFormOfTheHookInTheStartBatchFile) {
  const std::string command_calls = ":PROC3\r\n" + program_path + " 100%% Mill\r\n";
  const std::string dosemu_calls = ":PROC3\r\nUNIX " + ShellWord(program_path) + " '100%%'\r\n";
  struct Case {
    const char* name;
    std::string start;  // empty: no START.BAT
    std::string calls;
  } cases[] = {
      {"no start batch file", "", command_calls},
      {"not hooked", "call lss%1.bat\r\n", command_calls},
      {"the command form", "cd x\r\n" + program_path + " MAINT %1\r\ncd y\r\ncall lss%1.bat\r\n",
       command_calls},
      {"the dosemu2 form", "UNIX " + ShellWord(program_path) + " MAINT %1\r\ncall lss%1.bat\r\n",
       dosemu_calls},
  };
  for (const Case& c : cases) {
    fs::remove(game("START.BAT"));
    if (!c.start.empty()) WriteBytes(game("START.BAT"), c.start);
    // What the other form left is replaced.
    WriteBytes(game("LSS1.BAT"), c.calls == command_calls ? dosemu_calls : command_calls);
    testing::RunResult result = testing::Run(program, {"MAINT", "1"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(ReadBytes(game("LSS1.BAT")), c.calls) << c.name;
  }
}

// What cmd.exe hands the program from a call line's tail: a caret takes the
// next byte as it stands, %% is %. Enough for the lines the pass writes.
std::vector<std::string> TailWords(const std::string& tail) {
  std::string read;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '^' && i + 1 < tail.size()) {
      read += tail[++i];
    } else if (tail[i] == '%' && i + 1 < tail.size() && tail[i + 1] == '%') {
      read += tail[++i];
    } else {
      read += tail[i];
    }
  }
  std::vector<std::string> words;
  std::string word;
  for (char c : read + " ") {
    if (static_cast<unsigned char>(c) > 0x20) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// A board of twelve modules, its node batch file with a label for each, a
// label 0 and one past the list with call lines of an old pass under them,
// entries that would start another mode, and a lone CR inside a line. Each
// visit runs the call line under its label, as the node batch file would.
TEST_F(MaintProcess, ABoardOfTwelveModulesCountsEveryVisitUnderItsOwnName) {
  std::string list = "; twelve modules and three that must not be called\r\n";
  std::string node = "@echo off\r\n:PROC0\r\n" + program_path + " Stale0\r\n";
  for (int k = 1; k <= 15; ++k) {
    const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
    // Mod1 begins Mod10, Mod11 and Mod12: each counts under its own name.
    const std::string second = k == 13   ? "CONFIG"
                               : k == 14 ? "maint 1"
                               : k == 15 ? "/help"
                                         : "`2Mod" + std::to_string(k) + " extra";
    list += "Module " + n + "\r\n" + second + "\r\n";
    node += ":PROC" + std::to_string(k) + "\r\n";
    if (k >= 13) node += program_path + " " + second + "\r\n";  // left by an older pass
    node += "echo visit " + n + "\r\n";
  }
  node += ":PROC16\r\n" + program_path + " Stale16\r\n";
  node += "rem a lone CR\r:PROC1 stays inside this line\r\n";
  WriteBytes(game("3RDPARTY.DAT"), list);
  WriteBytes(game("LSS1.BAT"), node);
  // The visits write no bulletin.
  install.Configure({dir.path() + "lord" + kSep, dir.path() + "lord" + kSep + "start.bat", "---",
                     "---", "---", "---"});

  ASSERT_EQ(testing::Run(program, {"MAINT", "1"}).status, 0);
  const std::string once = ReadBytes(game("LSS1.BAT"));
  ASSERT_EQ(testing::Run(program, {"MAINT", "1"}).status, 0);
  EXPECT_EQ(ReadBytes(game("LSS1.BAT")), once) << "a second pass changes nothing";

  // Label k holds entry k's call line and nothing else of this program.
  const std::vector<std::string> lines = SplitBatchLines(once);
  EXPECT_EQ(lines.back(), "rem a lone CR\r:PROC1 stays inside this line");
  std::map<std::string, int> visits;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind(":PROC", 0) != 0) continue;
    const int k = std::stoi(lines[i].substr(5));
    const bool runs = lines[i + 1].rfind(program_path + " ", 0) == 0;
    EXPECT_EQ(runs, k >= 1 && k <= 12) << lines[i] << "\n" << once;
    if (!runs) continue;
    const std::vector<std::string> words = TailWords(lines[i + 1].substr(program_path.size() + 1));
    ASSERT_FALSE(words.empty());
    for (int visit = 0; visit < k; ++visit) {
      ASSERT_EQ(testing::Run(program, words).status, 0) << lines[i + 1];
    }
    visits[words[0]] = k;
  }
  EXPECT_EQ(visits.size(), 12u);
  const ActivityTable table =
      DecodeActivityTable(ReadBytes(dir / ("prog" + kSep + "ventar.dat")), "ventar.dat");
  std::map<std::string, int> counted;
  for (const ActivityRecord& record : table) counted[record.Name] = record.Uses;
  EXPECT_EQ(counted, visits);
}

}  // namespace
}  // namespace ventar
