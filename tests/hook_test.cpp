#include "gamebatch/hook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/paths.h"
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
