/*
 * Checks, on lines held in memory, how the maintenance hook is built, recognised, put into a batch
 * file and taken out again. MakeHookBlock gives the block of lines that the other calls take as
 * their measure: HookLineOf judges a single line against it, while InstallHookLines and
 * UninstallHookLines take a list of lines and hand back a new one. Install refuses a file that
 * already holds a hook, and uninstall takes out one block per call, so a file with several blocks
 * needs several calls. The hook has two forms, three lines with directory changes or a single UNIX
 * line for dosemu, and both are followed through the whole cycle.
 */
#include "gamebatch/hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/paths.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"

// The hook's lines: which lines are a hook, where the install puts one,
// what U takes out.
namespace ventar {
namespace {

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

// The answer depends on the block as well as the line: "/srv/v/ventar MAINT %1" is kHere for posix
// but kElsewhere for quoted. Case and outer blanks don't matter. A line with a full path must
// match to its end, so a missing %1 or an added ">nul" gives kNone. The DOS marker is looser: it
// counts behind rem and without %1, yet two blanks before MAINT break it.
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
    // IsHookLine must be true for kElsewhere as well as kHere, in step with HookLineOf.
    EXPECT_EQ(IsHookLine(c.line, c.hook), c.kind != kNone) << c.line;
  }
}

TEST(InstallHookLines, AHookFromAnotherDirectoryIsNotDoubledButTold) {
  const HookBlock moved = MakeHookBlock("cd ", "/new/v/", "/new/v/ventar", "/l/");
  const Lines file = {"cd /old/v", "/old/v/ventar MAINT %1", "cd /l", "call lss%1.bat"};
  InstallResult result = InstallHookLines(file, moved);
  EXPECT_EQ(result.outcome, InstallOutcome::kInstalledElsewhere);
  // The line comes back as it stands in the file, so that the sysop can be told which program is
  // hooked.
  EXPECT_EQ(result.elsewhere, "/old/v/ventar MAINT %1");
  // U takes that block out, so that I hooks this program.
  EXPECT_EQ(UninstallHookLines(file, moved), Lines{"call lss%1.bat"});
}

TEST(InstallHookLines, HookBeforeEachLineThatRunsTheNodeBatchFile) {
  // The last line has capitals and no .bat and still counts as a node batch line, while "x" gets
  // nothing before it. Four lines therefore become ten.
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
  // The marker stands after the node batch line here, at index 151, where install would not have
  // put it. It still stops a second install.
  long_file.push_back("ventar.exe maint %1");
  EXPECT_EQ(InstallHookLines(long_file, kDosHook).outcome, InstallOutcome::kAlreadyInstalled);
}

TEST(UninstallHookLines, TakesTheLastBlockAndOnlyItsOwnChangeDirectoryLines) {
  struct Case {
    const char* name;
    Lines in;
    // No value means that no hook was found, which differs from a file left with no lines.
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

// The files keep their CR LF ends and the sysop's spelling, so a line that was altered, moved or
// lost on the way shows up in the final comparison.
TEST(HookRoundTrip, InstallThenUninstallGivesTheFileBackByteForByte) {
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) {
    two_hundred += i == 120 ? "call lss%1.bat\r\n"
                            : "rem line " + std::to_string(i) + std::string(i * 3, '.') + "\r\n";
  }
  struct Case {
    const char* name;
    std::string file;
    // The number of node batch lines in the file. Each adds three lines on install and needs one
    // uninstall: "several lines" grows by 9, then shrinks by 3 three times.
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
    // The row's name switches this on, so renaming the row would quietly run it with the ordinary
    // DOS lines.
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
        // Stops the test here, because the next lines read through the optional.
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->size(), lines.size() - 3) << c.name;
        lines = *out;
      }
      EXPECT_EQ(JoinLines(lines), c.file) << c.name;
      EXPECT_FALSE(UninstallHookLines(lines, *h)) << c.name;
    }
  }
}

// The path is quoted for the Unix shell and then has to survive the batch file. A percent sign is
// doubled, since batch processing turns %% into one. An apostrophe can't stand inside single
// quotes, so the quotes are closed, \' is added and they are opened again.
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
  // Redirection signs and a pipe are refused because DOS acts on them even inside single quotes.
  // Two blanks in a row, a tab and an empty path are refused too, while the single blank above is
  // allowed.
  for (const char* path : {"/a>b/ventar", "/a<b/v", "/a|b/v", "/a  b/v", "/a\tb/v", ""}) {
    EXPECT_FALSE(DosemuCanRun(path)) << path;
  }
  // The hook's whole command tail, " <path> MAINT 12345", fits in 126 bytes.
  EXPECT_TRUE(DosemuCanRun("/" + std::string(112, 'v')));
  // The path above has 113 characters: a blank, 113 and the 12 of " MAINT 12345" make exactly 126.
  // One more makes 127 and is refused.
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
  // Only the first word decides here, whatever follows it, and it must be the whole word UNIX
  // after any leading blanks.
  EXPECT_TRUE(IsDosemuHookLine(" UNIX x"));
  EXPECT_FALSE(IsDosemuHookLine("UNIXX x"));
}

// One line before each node batch line; U takes out that line alone, so the
// sysop's own cd lines beside it stay.
TEST(InstallHookLines, TheDosemuFormIsOneLineAndUTakesOutOnlyIt) {
  // The block carries both forms once the fifth argument is given; the form passed to
  // InstallHookLines picks the one written. Looking for an installed hook and taking it out need
  // no form.
  const HookBlock hook = MakeHookBlock("cd ", "/srv/v/", "/srv/v/ventar", "/l/", "/srv/v/ventar");
  const Lines file = {"@echo off", "cd \\lord", "call lss%1.bat", "cd \\", "CALL LSS%1"};
  InstallResult result = InstallHookLines(file, hook, HookForm::kDosemu);
  ASSERT_EQ(result.outcome, InstallOutcome::kInstalled);
  const std::string unix_line = "UNIX /srv/v/ventar MAINT %1";
  EXPECT_EQ(result.lines, (Lines{"@echo off", "cd \\lord", unix_line, "call lss%1.bat", "cd \\",
                                 unix_line, "CALL LSS%1"}));
  // One entry for each resulting line: its index in the input, or kNewLine for a line the install
  // added. The call at index 2 thus ends up fourth, behind the first added line.
  EXPECT_EQ(result.from, (std::vector<size_t>{0, 1, kNewLine, 2, 3, kNewLine, 4}));
  EXPECT_EQ(InstallHookLines(result.lines, hook).outcome, InstallOutcome::kAlreadyInstalled);
  std::optional<Lines> once = UninstallHookLines(result.lines, hook);
  ASSERT_TRUE(once);
  // The last hook line goes first, as with the three-line form, so the first one is still there
  // until the second call.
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

}  // namespace
}  // namespace ventar
