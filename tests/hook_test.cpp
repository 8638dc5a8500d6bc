#include "data/paths.h"
#include "gamebatch/hook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::FakeConsole;
using testing::ListDir;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

using Lines = std::vector<std::string>;

const HookBlock kDosHook =
    MakeHookBlock("cd /d ", "C:\\DOORS\\VENTAR\\", "VENTAR.EXE", "C:\\DOORS\\LORD\\");

TEST(MakeHookBlock, ChangesIntoTheProgramRunsTheMaintenanceAndChangesBack) {
  EXPECT_EQ(kDosHook.lines,
            (Lines{"cd /d C:\\DOORS\\VENTAR", "VENTAR.EXE MAINT %1", "cd /d C:\\DOORS\\LORD"}));
  // No POSIX shell finds a program in the current directory: the full path.
  EXPECT_EQ(MakeHookBlock("cd ", "/srv/v/", "/srv/v/ventar", "/srv/lord/").lines,
            (Lines{"cd /srv/v", "/srv/v/ventar MAINT %1", "cd /srv/lord"}));
  // Blanks are quoted as cmd.exe expects; a root keeps its separator.
  EXPECT_EQ(MakeHookBlock("cd /d ", "C:\\My Doors\\", "VENTAR.EXE", "D:\\").lines,
            (Lines{"cd /d \"C:\\My Doors\"", "VENTAR.EXE MAINT %1", "cd /d D:\\"}));
  EXPECT_EQ(MakeHookBlock("cd ", "/my bbs/v/", "/my bbs/v/ventar", "/l/").lines,
            (Lines{"cd \"/my bbs/v\"", "\"/my bbs/v/ventar\" MAINT %1", "cd /l"}));
}

TEST(HookLineOf, TheHooksOwnMiddleLineTheDosOneOrOneFromAnotherDirectory) {
  const HookBlock posix = MakeHookBlock("cd ", "/srv/v/", "/srv/v/ventar", "/srv/l/");
  const HookBlock quoted = MakeHookBlock("cd ", "/my bbs/v/", "/my bbs/v/ventar", "/l/");
  const HookLine kHere = HookLine::kHere, kElsewhere = HookLine::kElsewhere,
                 kNone = HookLine::kNone;
  struct Case {
    const char* line;
    const HookBlock& hook;
    HookLine kind;
  } cases[] = {
      {"/srv/v/ventar MAINT %1", posix, kHere},
      {" \t/SRV/V/Ventar maint %1\t ", posix, kHere},
      {"\"/my bbs/v/ventar\" MAINT %1", quoted, kHere},
      // Written by the program before its hook named the full path.
      {"ventar MAINT %1", posix, kHere},
      {"VENTAR.EXE MAINT %1", posix, kHere},
      {"@Ventar.Exe Maint %1", kDosHook, kHere},
      {"rem VENTAR.EXE MAINT", kDosHook, kHere},
      // Installed before the program moved.
      {"/other/ventar MAINT %1", posix, kElsewhere},
      {"\"/old bbs/v/ventar\" MAINT %1", posix, kElsewhere},
      {"\"/100%%/ventar\" MAINT %1", posix, kElsewhere},
      {"/srv/v/ventar MAINT %1", quoted, kElsewhere},
      // The sysop's own lines.
      {"REM ventar maintenance runs first", posix, kNone},
      {"REM ventar maint note", posix, kNone},
      {"/srv/v/ventar MAINT %1 >nul", posix, kNone},
      {"/srv/v/ventar MAINT", posix, kNone},
      {"/other/ventarx MAINT %1", posix, kNone},
      {"echo /other/ventar MAINT %1", posix, kNone},
      {"VENTAR.EXE  MAINT", kDosHook, kNone},
      {"", posix, kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HookLineOf(c.line, c.hook), c.kind) << c.line;
    EXPECT_EQ(IsHookLine(c.line, c.hook), c.kind != kNone) << c.line;
  }
}

TEST(InstallHookLines, AHookFromAnotherDirectoryIsNotDoubledButTold) {
  const HookBlock moved = MakeHookBlock("cd ", "/new/v/", "/new/v/ventar", "/l/");
  const Lines file = {"cd /old/v", "/old/v/ventar MAINT %1", "cd /l", "call lss%1.bat"};
  InstallResult result = InstallHookLines(file, moved);
  EXPECT_EQ(result.outcome, InstallOutcome::kInstalledElsewhere);
  EXPECT_EQ(result.elsewhere, "/old/v/ventar MAINT %1");
  // U takes that block out, so that I hooks this program.
  EXPECT_EQ(UninstallHookLines(file, moved), Lines{"call lss%1.bat"});
}

TEST(InstallHookLines, HookBeforeEachLineThatRunsTheNodeBatchFile) {
  InstallResult result =
      InstallHookLines({"@echo off", "call lss%1.bat", "x", "CALL LSS%1"}, kDosHook);
  ASSERT_EQ(result.outcome, InstallOutcome::kInstalled);
  Lines expected = {"@echo off"};
  expected.insert(expected.end(), kDosHook.lines.begin(), kDosHook.lines.end());
  expected.push_back("call lss%1.bat");
  expected.push_back("x");
  expected.insert(expected.end(), kDosHook.lines.begin(), kDosHook.lines.end());
  expected.push_back("CALL LSS%1");
  EXPECT_EQ(result.lines, expected);

  EXPECT_EQ(InstallHookLines({"@echo off", "lord.exe"}, kDosHook).outcome,
            InstallOutcome::kNoNodeBatchLine);
  EXPECT_EQ(InstallHookLines({""}, kDosHook).outcome, InstallOutcome::kNoNodeBatchLine);

  // A marker anywhere, far past the first lines, in any case.
  Lines long_file(150, "rem");
  long_file.push_back("call lss%1");
  long_file.push_back("ventar.exe maint %1");
  EXPECT_EQ(InstallHookLines(long_file, kDosHook).outcome, InstallOutcome::kAlreadyInstalled);
}

TEST(UninstallHookLines, TakesTheLastBlockAndOnlyItsOwnChangeDirectoryLines) {
  struct Case {
    const char* name;
    Lines in;
    std::optional<Lines> out;
  } cases[] = {
      {"not installed", {"call lss%1"}, std::nullopt},
      {"marker first", {"VENTAR.EXE MAINT %1", "CD \\LORD", "x"}, Lines{"x"}},
      {"marker last", {"x", "cd \\v", "VENTAR.EXE MAINT %1"}, Lines{"x"}},
      {"operator's own lines beside the marker are kept",
       {"@echo off", "ventar.exe maint %1", "call lss%1"},
       Lines{"@echo off", "call lss%1"}},
      {"cd /d lines are the hook's",
       {"a", "Cd /d C:\\V", "VENTAR.EXE MAINT %1", "cd /d C:\\L", "b"},
       Lines{"a", "b"}},
      {"the last of several blocks",
       {"cd a", "VENTAR.EXE MAINT %1", "cd b", "l1", "cd a", "VENTAR.EXE MAINT %1", "cd b", "l2"},
       Lines{"cd a", "VENTAR.EXE MAINT %1", "cd b", "l1", "l2"}},
      {"cdrom is no change-directory line", {"cdrom", "VENTAR.EXE MAINT %1"}, Lines{"cdrom"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UninstallHookLines(c.in, kDosHook), c.out) << c.name;
}

TEST(HookRoundTrip, InstallThenUninstallGivesTheFileBackByteForByte) {
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) {
    two_hundred += i == 120 ? "call lss%1.bat\r\n"
                            : "rem line " + std::to_string(i) + std::string(i * 3, '.') + "\r\n";
  }
  struct Case {
    const char* name;
    std::string file;
    int blocks;
  } cases[] = {
      {"one line", "@echo off\r\ncd \\doors\\lord\r\ncall lss%1.bat\r\ncd \\\r\n", 1},
      {"first and last line", "lss%1.bat\r\n", 1},
      {"several lines", "call lss%1\r\nrem\r\nCALL LSS%1.BAT\r\nif x==y call Lss%1\r\n", 3},
      {"lower-case markers", "call lss%1.bat\r\n", 1},
      {"200 lines", two_hundred, 1},
      {"long lines", std::string(5000, 'x') + " lss%1\r\n" + std::string(3000, 'y') + "\r\n", 1},
  };
  const HookBlock posix_hook = MakeHookBlock("cd ", "/srv/v/", "/srv/v/ventar", "/srv/l/");
  for (const Case& c : cases) {
    HookBlock hook = kDosHook;
    if (std::string(c.name) == "lower-case markers") {
      hook.lines = {"cd c:\\doors\\ventar", "ventar.exe maint %1", "cd c:\\doors\\lord"};
    }
    for (const HookBlock* h : std::vector<const HookBlock*>{&hook, &posix_hook}) {
      InstallResult installed = InstallHookLines(SplitLines(c.file), *h);
      ASSERT_EQ(installed.outcome, InstallOutcome::kInstalled) << c.name;
      EXPECT_EQ(installed.lines.size(), SplitLines(c.file).size() + 3 * c.blocks) << c.name;
      EXPECT_EQ(InstallHookLines(installed.lines, *h).outcome, InstallOutcome::kAlreadyInstalled);
      Lines lines = installed.lines;
      for (int i = 0; i < c.blocks; ++i) {
        std::optional<Lines> out = UninstallHookLines(lines, *h);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->size(), lines.size() - 3) << c.name;
        lines = *out;
      }
      EXPECT_EQ(JoinLines(lines), c.file) << c.name;
      EXPECT_FALSE(UninstallHookLines(lines, *h)) << c.name;
    }
  }
}

TEST(MakeHookBlock, TheDosemuFormRunsTheFullPathThroughUnix) {
  struct Case {
    std::string path, line;
  } cases[] = {
      {"/opt/ventar/bin/ventar", "UNIX /opt/ventar/bin/ventar MAINT %1"},
      {"/srv/my bbs/ventar", "UNIX '/srv/my bbs/ventar' MAINT %1"},
      {"/srv/100%/ventar", "UNIX '/srv/100%%/ventar' MAINT %1"},
      {"/srv/Tom's/ventar", "UNIX '/srv/Tom'\\''s/ventar' MAINT %1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeHookBlock("cd ", DirectoryOf(c.path), c.path, "/l/", c.path).dosemu_line,
              c.line);
  }
  EXPECT_TRUE(DosemuCanRun("/srv/my bbs/100%/Tom's/ventar"));
  for (const char* path : {"/a>b/ventar", "/a<b/v", "/a|b/v", "/a  b/v", "/a\tb/v", ""}) {
    EXPECT_FALSE(DosemuCanRun(path)) << path;
  }
  // The hook's whole command tail, " <path> MAINT 12345", fits in 126 bytes.
  EXPECT_TRUE(DosemuCanRun("/" + std::string(112, 'v')));
  EXPECT_FALSE(DosemuCanRun("/" + std::string(113, 'v')));
}

TEST(HookLineOf, TheDosemuFormOfThisProgramOrOfOneElsewhere) {
  const HookBlock hook = MakeHookBlock("cd ", "/srv/v/", "/srv/v/ventar", "/l/", "/srv/v/ventar");
  struct Case {
    const char* line;
    HookLine kind;
  } cases[] = {
      {"UNIX /srv/v/ventar MAINT %1", HookLine::kHere},
      {"  unix /srv/v/ventar maint %1 ", HookLine::kHere},
      {"UNIX /old/v/ventar MAINT %1", HookLine::kElsewhere},
      {"UNIX '/old bbs/100%%/ventar' MAINT %1", HookLine::kElsewhere},
      {"UNIX /srv/v/ventarx MAINT %1", HookLine::kNone},
      {"UNIX /srv/v/ventar MAINT %1 extra", HookLine::kNone},
      {"UNIX /srv/v/ventar x MAINT %1", HookLine::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(HookLineOf(c.line, hook), c.kind) << c.line;
  EXPECT_TRUE(IsDosemuHookLine(" UNIX x"));
  EXPECT_FALSE(IsDosemuHookLine("UNIXX x"));
}

// One line before each node batch line; U takes out that line alone, so the
// sysop's own cd lines beside it stay.
TEST(InstallHookLines, TheDosemuFormIsOneLineAndUTakesOutOnlyIt) {
  const HookBlock hook = MakeHookBlock("cd ", "/srv/v/", "/srv/v/ventar", "/l/", "/srv/v/ventar");
  const Lines file = {"@echo off", "cd \\lord", "call lss%1.bat", "cd \\", "CALL LSS%1"};
  InstallResult result = InstallHookLines(file, hook, HookForm::kDosemu);
  ASSERT_EQ(result.outcome, InstallOutcome::kInstalled);
  const std::string unix_line = "UNIX /srv/v/ventar MAINT %1";
  EXPECT_EQ(result.lines, (Lines{"@echo off", "cd \\lord", unix_line, "call lss%1.bat", "cd \\",
                                 unix_line, "CALL LSS%1"}));
  EXPECT_EQ(result.from, (std::vector<size_t>{0, 1, kNewLine, 2, 3, kNewLine, 4}));
  EXPECT_EQ(InstallHookLines(result.lines, hook).outcome, InstallOutcome::kAlreadyInstalled);
  std::optional<Lines> once = UninstallHookLines(result.lines, hook);
  ASSERT_TRUE(once);
  EXPECT_EQ(*once, (Lines{"@echo off", "cd \\lord", unix_line, "call lss%1.bat", "cd \\",
                          "CALL LSS%1"}));
  EXPECT_EQ(UninstallHookLines(*once, hook), file);

  // Of the program elsewhere: told, not doubled, taken out by U.
  const Lines moved = {"UNIX /old/ventar MAINT %1", "call lss%1.bat"};
  result = InstallHookLines(moved, hook, HookForm::kDosemu);
  EXPECT_EQ(result.outcome, InstallOutcome::kInstalledElsewhere);
  EXPECT_EQ(result.elsewhere, "UNIX /old/ventar MAINT %1");
  EXPECT_EQ(UninstallHookLines(moved, hook), Lines{"call lss%1.bat"});
}

// The operations over real files, in-process.
class HookOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    sep = std::string(1, dir.path().back());
    program_path = install.program();
    // The game's names are upper case on disk and lower case here.
    config.LordPath = dir.path() + "lord" + sep;
    config.BatchFile = config.LordPath + "start.bat";
    install.Configure(config);
  }

  std::string game(const std::string& name) { return install.game(name); }

  // The status of a planned end, or -1 when the operation returned.
  int Call(void (*operation)(Platform&, const ProgramFiles&), const std::string& keys = "x") {
    console.output.clear();
    console.AddKeys(keys);
    auto platform = install.MakePlatform(console);
    cd = platform->ChangeDirectoryCommand();
    middle = platform->FindsProgramsInCurrentDirectory() ? "VENTAR.EXE" : program_path;
    try {
      operation(*platform, install.files());
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }

  std::string Hook() {
    return cd + dir.path() + "prog\r\n" + middle + " MAINT %1\r\n" + cd + dir.path() + "lord\r\n";
  }

  testing::Installation install{testing::Layout::kApart, testing::Binary::kPathOnly, "VENTAR.EXE"};
  const TempDir& dir = install.root();
  std::string sep;
  std::string program_path;
  std::string cd;
  std::string middle;  // how the hook runs the program
  ConfigRecord config;
  FakeConsole console;
};

const char kStart[] = "@echo off\r\ncall lss%1.bat\r\nrem done\r\n";
const char kMore[] = "<10><<2>MORE<10>>";

TEST_F(HookOperations, InstallWritesTheHookAndTheHandOffFile) {
  WriteBytes(game("START.BAT"), kStart);
  EXPECT_EQ(Call(InstallHook), -1);
  EXPECT_EQ(console.output, std::string("\n<2>Installed!\n") + kMore);
  EXPECT_TRUE(console.AllKeysRead());
  EXPECT_EQ(ReadBytes(game("START.BAT")),
            "@echo off\r\n" + Hook() + "call lss%1.bat\r\nrem done\r\n");
  const std::string hand_off = program_path +
                               "\r\nOk, if you're that nosy, this is the file where ZOLT\r\n"
                               "and Ventar communicate.  OKKKAAAAYYY??\r\n";
  EXPECT_EQ(ReadBytes(game("zolt.sos")), hand_off);
  EXPECT_EQ(ListDir(dir / "LORD"), (std::vector<std::string>{"START.BAT", "zolt.sos"}));

  // Again: nothing changes in the start batch file, the hand-off file is rewritten.
  const std::string installed = ReadBytes(game("START.BAT"));
  WriteBytes(game("zolt.sos"), "old");
  EXPECT_EQ(Call(InstallHook), -1);
  EXPECT_EQ(console.output, std::string("\n<2>Already installed!\n") + kMore);
  EXPECT_EQ(ReadBytes(game("START.BAT")), installed);
  EXPECT_EQ(ReadBytes(game("zolt.sos")), hand_off);

  // Uninstall gives the original back, silently; a second one finds nothing.
  EXPECT_EQ(Call(UninstallHook, ""), -1);
  EXPECT_EQ(console.output, "\n");
  EXPECT_EQ(ReadBytes(game("START.BAT")), kStart);
  EXPECT_EQ(Call(UninstallHook), -1);
  EXPECT_EQ(console.output, std::string("\n<2>Not installed!\n") + kMore);
  EXPECT_EQ(ReadBytes(game("START.BAT")), kStart);
  EXPECT_EQ(ListDir(dir / "LORD"), (std::vector<std::string>{"START.BAT", "zolt.sos"}));
}

// A key without a character (Page Down: 0 and 'Q') at the pause is taken
// whole, so the menu after it never reads its scan code as Quit.
TEST_F(HookOperations, AKeyWithoutACharacterAtMoreIsTakenWhole) {
  WriteBytes(game("START.BAT"), kStart);
  void (*const operations[])(Platform&, const ProgramFiles&) = {UninstallHook, InstallHook};
  for (auto operation : operations) {
    EXPECT_EQ(Call(operation, std::string("\0Q", 2)), -1);
    EXPECT_TRUE(console.AllKeysRead()) << console.output;
  }
}

TEST_F(HookOperations, TheSysopsOwnLinesAboutTheProgramAreNoHook) {
  // A remark that names the program is no hook: the install goes ahead.
  const std::string remark = "@echo off\r\nREM ventar maintenance runs first\r\ncall lss%1.bat\r\n";
  WriteBytes(game("START.BAT"), remark);
  EXPECT_EQ(Call(InstallHook), -1);
  EXPECT_EQ(console.output, std::string("\n<2>Installed!\n") + kMore);
  EXPECT_EQ(ReadBytes(game("START.BAT")),
            "@echo off\r\nREM ventar maintenance runs first\r\n" + Hook() + "call lss%1.bat\r\n");
  EXPECT_EQ(Call(UninstallHook, ""), -1);
  EXPECT_EQ(ReadBytes(game("START.BAT")), remark);

  // Nor is it taken out: the file stays byte for byte.
  const std::string note = "@echo off\r\nREM ventar maint note\r\ncall lss%1.bat\r\n";
  WriteBytes(game("START.BAT"), note);
  EXPECT_EQ(Call(UninstallHook), -1);
  EXPECT_EQ(console.output, std::string("\n<2>Not installed!\n") + kMore);
  EXPECT_EQ(ReadBytes(game("START.BAT")), note);
}

// The DOS program's hook runs VENTAR.EXE by its bare name in the directory
// its cd line names: this program's own, or another.
TEST_F(HookOperations, AFileHookedByTheDosProgramIsRecognisedWithItsDirectory) {
  const std::string tail = "VENTAR.EXE MAINT %1\r\ncd \\doors\\lord\r\ncall lss%1.bat\r\n";
  const std::string here = "@echo off\r\ncd " + dir.path() + "prog\r\n" + tail;
  WriteBytes(game("START.BAT"), here);
  EXPECT_EQ(Call(InstallHook), -1);
  EXPECT_EQ(console.output, std::string("\n<2>Already installed!\n") + kMore);
  EXPECT_EQ(ReadBytes(game("START.BAT")), here);

  const std::string there = "@echo off\r\ncd \\doors\\ventar\r\n" + tail;
  WriteBytes(game("START.BAT"), there);
  EXPECT_EQ(Call(InstallHook), -1);
  EXPECT_EQ(console.output,
            "\n<2>Already installed!\n<2>From another directory: the hook runs "
            "\\doors\\ventar\\VENTAR.EXE MAINT %1. Press U, then I, to hook this program "
            "instead.\n" + std::string(kMore));
  EXPECT_EQ(ReadBytes(game("START.BAT")), there);
  EXPECT_EQ(Call(UninstallHook, ""), -1);
  EXPECT_EQ(ReadBytes(game("START.BAT")), "@echo off\r\ncall lss%1.bat\r\n");
}

// As a sysop who moved the program finds it, on either host: I adds no
// second block but says where the hook runs the program, U takes the old
// block out, then I hooks the program where it is.
TEST(HookFromAnotherDirectory, IsToldNotDoubledAndTakenOutByU) {
  testing::Installation install{testing::Layout::kApart, testing::Binary::kPathOnly, "VENTAR.EXE"};
  FakeConsole console;
  std::unique_ptr<Platform> platform = install.MakePlatform(console);
  ConfigRecord config{install.game_dir().path(), install.game("START.BAT"), "---", "---", "---",
                      "---"};
  install.Configure(config);
  const std::string cd = platform->ChangeDirectoryCommand();
  const bool bare = platform->FindsProgramsInCurrentDirectory();
  const std::string old_dir = bare ? "C:\\OLD\\PLACE" : "/old/place";
  const std::string old_middle = bare ? "VENTAR.EXE MAINT %1" : "/old/place/VENTAR.EXE MAINT %1";
  const std::string runs = bare ? "C:\\OLD\\PLACE\\VENTAR.EXE MAINT %1" : old_middle;
  const std::string hooked = "@echo off\r\n" + cd + old_dir + "\r\n" + old_middle + "\r\n" + cd +
                             "\\lord\r\ncall lss%1.bat\r\n";
  WriteBytes(install.game("START.BAT"), hooked);
  console.AddKeys("x");
  InstallHook(*platform, install.files());
  EXPECT_EQ(console.output, "\n<2>Already installed!\n<2>From another directory: the hook runs " +
                                runs + ". Press U, then I, to hook this program instead.\n" +
                                kMore);
  EXPECT_EQ(ReadBytes(install.game("START.BAT")), hooked);
  UninstallHook(*platform, install.files());
  EXPECT_EQ(ReadBytes(install.game("START.BAT")), "@echo off\r\ncall lss%1.bat\r\n");
  console.output.clear();
  console.AddKeys("x");
  InstallHook(*platform, install.files());
  EXPECT_EQ(console.output, std::string("\n<2>Installed!\n") + kMore);
  const std::string middle = bare ? "VENTAR.EXE" : install.program();
  EXPECT_EQ(ReadBytes(install.game("START.BAT")),
            "@echo off\r\n" + cd + BatchWord(DirectoryWithoutSeparator(install.files().dir)) +
                "\r\n" + BatchWord(middle) + " MAINT %1\r\n" + cd +
                BatchWord(DirectoryWithoutSeparator(config.LordPath)) + "\r\ncall lss%1.bat\r\n");
}

// Line ends of every kind, a lone CR inside a line, no end on the last line:
// I keeps each line's own end, U gives the file back byte for byte.
TEST_F(HookOperations, UGivesBackTheFileByteForByteInEitherForm) {
  const std::string original = "@echo off\nrem a\rb\r\ncall lss%1.bat\nrem end";
  for (const HookForm form : {HookForm::kCommand, HookForm::kDosemu}) {
    WriteBytes(game("START.BAT"), original);
    console.output.clear();
    console.AddKeys("x");
    auto platform = install.MakePlatform(console);
    InstallHook(*platform, install.files(), form);
    EXPECT_EQ(console.output, std::string("\n<2>Installed!\n") + kMore);
    const std::string installed = ReadBytes(game("START.BAT"));
    EXPECT_EQ(installed.substr(0, 19), "@echo off\nrem a\rb\r\n");
    EXPECT_EQ(installed.substr(installed.size() - 24), "\r\ncall lss%1.bat\nrem end");
    EXPECT_EQ(Call(UninstallHook, ""), -1);
    EXPECT_EQ(ReadBytes(game("START.BAT")), original);
  }
}

// What DOS cannot pass in a command line is not written into one.
TEST(DosemuHook, APathThatDosCannotCarryIsRefused) {
  testing::Installation install{testing::Layout::kApart, testing::Binary::kPathOnly, "ven>tar"};
  ConfigRecord config{install.game_dir().path(), install.game("START.BAT"), "---", "---", "---",
                      "---"};
  install.Configure(config);
  WriteBytes(install.game("START.BAT"), kStart);
  FakeConsole console;
  console.AddKeys("x");
  std::unique_ptr<Platform> platform = install.MakePlatform(console);
  InstallHook(*platform, install.files(), HookForm::kDosemu);
  EXPECT_EQ(console.output, "\n<2>A DOS batch file cannot run " + install.program() +
                                " (it is too long or holds < > | or blanks in a row); nothing was changed.\n" +
                                kMore);
  EXPECT_EQ(ReadBytes(install.game("START.BAT")), kStart);
}

TEST_F(HookOperations, InstallLeavesAFileWithoutANodeBatchLineAlone) {
  WriteBytes(game("START.BAT"), "@echo off\nlord.exe");
  EXPECT_EQ(Call(InstallHook), -1);
  EXPECT_EQ(console.output, "\n<2>No line of " + config.BatchFile +
                                " runs the node batch file (LSS%); nothing was changed.\n" + kMore);
  EXPECT_EQ(ReadBytes(game("START.BAT")), "@echo off\nlord.exe");
}

TEST_F(HookOperations, MissingFilesEndTheProgramWithTheirMessages) {
  // No start batch file: the install ends, no hand-off file; the uninstall fails to open it.
  EXPECT_EQ(Call(InstallHook), 0);
  EXPECT_EQ(console.output, "\n" + config.BatchFile + " no existo.  Please run VENTAR\n" +
                                "Put that file back, or delete " + dir / ("prog" + sep) +
                                "ventar.cfg and start Ventar again to run the setup.\n");
  EXPECT_FALSE(PathExists(game("zolt.sos")));
  try {
    Call(UninstallHook);
    ADD_FAILURE() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kFileNotFound);
  }

  fs::remove(dir / ("prog" + sep + "ventar.cfg"));
  EXPECT_EQ(Call(InstallHook), 0);
  EXPECT_EQ(console.output, "\nVENTAR.CFG no existo.  Please run ZOLT CONFIG\n");
  EXPECT_EQ(Call(UninstallHook), 0);
  EXPECT_EQ(console.output, "\nVentar.CFG no existo.  Please run VENTAR\n");
}

}  // namespace
}  // namespace ventar
