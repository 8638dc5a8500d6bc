/*
 * Runs the configuration system from its entry point: the first-time questions, the main menu, and
 * the way each screen ends when the input runs out. Sysop provides a program directory without a
 * configuration and a game directory with lord.exe; a test queues the answers, calls Run and
 * compares the text shown, the stored configuration and the files on disk. The questions come in a
 * fixed order, the game directory, the start batch file, then four bulletin paths, and the menu
 * follows once the configuration is complete. Two tests put a platform that fails at a chosen step
 * around the normal one.
 */
#include "config/config_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "data/paths.h"
#include "data/records.h"
#include "support/faulty_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::MakeTestPlatform;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// A program directory (no ventar.cfg yet) and a game directory with lord.exe.
struct Sysop {
  // As the members are built in this order, the installation and the console exist before the
  // platform that uses them.
  testing::Installation install{testing::Layout::kApart, testing::Binary::kPathOnly, "VENTAR.EXE"};
  const testing::DirPath& program = install.program_dir();
  const testing::DirPath& game = install.game_dir();
  FakeConsole console;
  std::unique_ptr<Platform> platform;

  // The keys can be given here or added later, which is needed when they contain paths that are
  // known only after the directories exist.
  explicit Sysop(std::string keys = "")
      : console(std::move(keys)), platform(install.MakePlatform(console)) {
    WriteBytes(game / "LORD.EXE", "");
  }
  std::string ConfigName() const { return program / "ventar.cfg"; }
  // Takes back the pre-filled program directory.
  std::string Erase() const { return std::string(program.path().size(), '\b'); }
  // The path as a user would type it; the setup is expected to add the separator.
  std::string GameWithoutSeparator() const {
    return game.path().substr(0, game.path().size() - 1);
  }
  // The exit status, 0 when the configuration system returns.
  int Run() {
    // The configuration system can leave by returning or by throwing ProgramEnd; both become a
    // status here. A RuntimeError is not caught and so fails the test that did not expect it.
    try {
      RunConfigSystem(*platform, install.files());
      return 0;
    } catch (const ProgramEnd& end) {
      return end.status;
    }
  }
};

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The answer is shown as a capital even when a small letter was typed: "n" appears as "N".
std::string BatchQuestion(const std::string& name, char answer) {
  return "<2>Is <15>" + name +
         " <2>your LORD Batch file (that you run LORD from)? <10>[<2>Y<10>/<2>N<10>]<15> " +
         answer + "\n";
}

// The typed text is repeated exactly, with its blanks and quotes, because the console shows the
// keys before the answer is tidied.
std::string BulletinQuestion(const std::string& what, const std::string& typed) {
  return "\n<2>Path + filename (including extension) to " + what +
         ":\n<2>Enter --- (three dashes) if you do not want this created.\n<10>]<15> " + typed +
         "\n";
}

const char kMenu[] =
    "<clear>\n\n"
    "<2>        (<5>I<2>)nstall Ventar into your LORD Batch File\n"
    "<2>        (<5>U<2>)ninstall Ventar\n"
    "<2>        (<5>C<2>)hange Crucial Ventar Values\n"
    "<2>        (<5>E<2>)dit IGMs out of Ventar\n"
    "\n"
    "<2>        (<15>Q<2>)uit the Ventar Config System\n";

// One complete setup with a mistake at several steps: a wrong directory, a key that is no answer,
// and an empty bulletin path. Each is asked again, and the earlier answers are kept.
TEST(FirstTimeSetup, FromNothingToTheMenu) {
  Sysop s;
  WriteBytes(s.game / "start.bat", "");
  WriteBytes(s.game / "LORD.BAT", "");
  WriteBytes(s.game / "LSS1.BAT", "");
  WriteBytes(s.program / "kept.txt", "old bulletin");
  const std::string ansi_text = s.program / "ansi.txt";
  const std::string kept = s.program / "kept.txt";
  const std::string pasted = s.program / "graph asc.txt";
  // The path question comes filled in with the program's directory, which has to be erased each
  // time. Then "x" is ignored, "n" declines start.bat and "Y" takes LORD.BAT. The bulletin answers
  // are a new file, three dashes, an existing file, nothing, and a quoted path with blanks around
  // it; "q" leaves the menu.
  s.console.AddKeys(s.Erase() + "nowhere\r" + s.Erase() + s.GameWithoutSeparator() + "\r" +
                    "xnY" + ansi_text + "\r---\r" + kept + "\r\r  \"" + pasted + "\" \r" + "q");
  EXPECT_EQ(s.Run(), 0);

  const std::string prog = s.program.path();
  const std::string sep(1, s.platform->PathSeparator());
  // Each erased character is shown as a step back, a blank over it and another step back, once for
  // each character of the filled-in path.
  const std::string erase = Repeat("\b \b", prog.size());
  EXPECT_EQ(s.console.output,
            "<clear>\n"
            "\n<10>Path to LORD?:<15> " + prog + erase + "nowhere\n"
            "<2>Taken as <15>" + std::filesystem::current_path().string() + sep + "nowhere" + sep +
            "\n"
            "\n<10>Path to LORD is...<12>NOT VERIFIED!\n<12>The directory does not exist.\n\n"
            "\n<10>Path to LORD?:<15> " + prog + erase + s.GameWithoutSeparator() + "\n"
            "\n<10>Path to LORD is...<2>VERIFIED!\n\n" +
            BatchQuestion("start.bat", 'N') + BatchQuestion("LORD.BAT", 'Y') +
            BulletinQuestion("ANsI IGM Bull (Text)", ansi_text) +
            BulletinQuestion("ASCII IGM Bull (Text)", "---") +
            BulletinQuestion("ANsI IGM Bull (Graph)", kept) +
            // An empty answer would send the bulletin to the caller's session.
            BulletinQuestion("ASCII IGM Bull (Graph)", "") +
            "<12>Type --- (three dashes) for no bulletin.\n" +
            BulletinQuestion("ASCII IGM Bull (Graph)", "  \"" + pasted + "\" ") +
            "<2>Taken as <15>" + pasted + "\n" + kMenu);
  EXPECT_TRUE(s.console.AllKeysRead());

  ConfigRecord config = ReadConfig(*s.platform, s.ConfigName());
  // Stored with the final separator, although it was typed without one.
  EXPECT_EQ(config.LordPath, s.game.path());
  EXPECT_EQ(config.BatchFile, s.game / "LORD.BAT");
  EXPECT_EQ(config.AnsiTextFile, ansi_text);
  EXPECT_EQ(config.AsciiTextFile, "---");
  EXPECT_EQ(config.AnsiGraphFile, kept);
  EXPECT_EQ(config.AsciiGraphFile, pasted);
  // A new bulletin path is created empty; an existing one keeps its content;
  // "---" touches nothing.
  EXPECT_EQ(ReadBytes(ansi_text), "");
  EXPECT_EQ(ReadBytes(pasted), "");
  EXPECT_EQ(ReadBytes(kept), "old bulletin");
  EXPECT_FALSE(PathExists(s.program / "---"));
}

// Nine files and a directory, of which three are offered: the others have lss, dlrip or attrib in
// their names, do not end in .bat, or are no files. Three refusals use up the offers, and the
// setup ends with an explanation instead of asking further.
TEST(FirstTimeSetup, OffersEveryOtherBatchFileAndEndsWhenNoneIsChosen) {
  Sysop s;
  for (const char* name : {"START.BAT", "LSS2.BAT", "mylss.bat", "dlrip.bat", "DoAttrib.bat",
                           "NOATTRIB.BAT", "A.BAT", "B.BAT", "notes.txt"}) {
    WriteBytes(s.game / name, "");
  }
  std::filesystem::create_directory(s.game / "DIR.BAT");
  s.console.AddKeys(std::string(s.Erase()) + s.game.path() + "\rnNn");
  EXPECT_EQ(s.Run(), 0);

  // START.BAT first and only once; then the others in the directory's order.
  std::vector<std::string> offered;
  // Catches the file name in each question, so the test can look at the offers without fixing
  // their order.
  std::regex question("<2>Is <15>([^ ]+) <2>your LORD");
  for (std::sregex_iterator it(s.console.output.begin(), s.console.output.end(), question), end;
       it != end; ++it) {
    offered.push_back((*it)[1]);
  }
  // The lines below read three entries, so the test must stop if there are fewer.
  ASSERT_EQ(offered.size(), 3u) << s.console.output;
  EXPECT_EQ(offered[0], "START.BAT");
  // The first offer stays in place, as its position is part of the test; the rest are sorted
  // because a directory lists its files in an order of its own.
  std::sort(offered.begin() + 1, offered.end());
  EXPECT_EQ(offered[1], "A.BAT");
  EXPECT_EQ(offered[2], "B.BAT");

  const std::string ending =
      "<2>In order for LORD to be run properly, it must be run from a batch file.\n"
      "<2>Please read your LORD manual, and install properly.\n";
  // Keeps the subtraction below from wrapping around when the output is shorter than the ending.
  ASSERT_GE(s.console.output.size(), ending.size());
  EXPECT_EQ(s.console.output.substr(s.console.output.size() - ending.size()), ending);
  // Nothing is stored for a setup that was broken off.
  EXPECT_FALSE(PathExists(s.ConfigName()));
}

// All the bad paths are given to the same first question, which is repeated after each of them.
// Here a refusal does not wait for a key, unlike on the screen that changes the values later. The
// second column is filled where the path was rewritten before it was judged.
TEST(FirstTimeSetup, ARefusedBulletinPathSaysWhyAndIsAskedAgain) {
  Sysop s;
  WriteBytes(s.game / "LORD.BAT", "");
  WriteBytes(s.program / "ventar.lck", "");
  const char sep = s.platform->PathSeparator();
  const std::string missing_dir = "The directory does not exist.";
  const std::string own = "That is one of Ventar's own files.";
  const std::string game = "That is one of the game's files.";
  struct Case {
    std::string typed, taken, why;
  } cases[] = {
      {s.game / "missing" + sep + "x.txt", "", missing_dir},
      {s.game / "LORD.BAT" + sep + "x.txt", "", missing_dir},
      {s.program.path(), "", "The path is a directory."},
      {s.program / "ventar.dat", "", own},
      {s.program / "VENTAR.CFG", "", own},
      {s.program / "sub" + sep + ".." + sep + "Ventar.Lck", s.program / "Ventar.Lck", own},
      {s.program / "ventar.exe", "", own},  // the program itself
      {s.program / ".ventar.dat.ventar-new", "", own},
      {s.game / ".bull.ans.ventar-new", "", own},
      {s.game / "lord.exe", "", game},
      {s.game / "lord.bat", "", game},  // the start batch file just chosen
      {s.game / "3RDPARTY.DAT", "", game},
      {s.game / "Lss12.Bat", "", game},
      {s.game / "zolt.sos", "", game},
  };
  s.console.AddKeys(s.Erase() + s.game.path() + "\rY");
  // Enter alone ends each answer; a blank for a pause would become part of the next path.
  for (const Case& c : cases) s.console.AddKeys(c.typed + "\r");
  // The first three dashes end the row of refusals, the others answer the remaining three bulletin
  // questions.
  s.console.AddKeys("---\r---\r---\r---\rQ");
  EXPECT_EQ(s.Run(), 0);

  std::string asked;
  for (const Case& c : cases) {
    asked += BulletinQuestion("ANsI IGM Bull (Text)", c.typed);
    // One case expects this line: "sub" and ".." cancel each other out, although no directory
    // "sub" exists, and what remains is the lock file, so the reason is whose file it is and not a
    // missing directory.
    if (!c.taken.empty()) asked += "<2>Taken as <15>" + c.taken + "\n";
    asked += "<12>" + c.why + "\n";
  }
  asked += BulletinQuestion("ANsI IGM Bull (Text)", "---");
  EXPECT_NE(s.console.output.find(asked), std::string::npos) << s.console.output;
  EXPECT_EQ(ReadConfig(*s.platform, s.ConfigName()).AnsiTextFile, "---");
  // Nothing was probed into being or emptied.
  EXPECT_FALSE(PathExists(s.program / "ventar.dat"));
  EXPECT_FALSE(PathExists(s.game / "3RDPARTY.DAT"));
  // The full listing shows that none of the refused names, including the hidden one ending in
  // .ventar-new, was created in the game's directory.
  EXPECT_EQ(testing::ListDir(s.game.path()), (std::vector<std::string>{"LORD.BAT", "LORD.EXE"}));
}

// The same files are named through a second path to their directories and in other letters. The
// setup has to recognise them, yet accept text.ans, which lies in the same place but belongs to
// nobody.
TEST(FirstTimeSetup, TheProgramsOrTheGamesFilesReachedAnotherWayAreRefused) {
  Sysop s;
  WriteBytes(s.game / "LORD.BAT", "");
  WriteBytes(s.program / "ventar.dat", "");  // from an earlier installation
  const std::string prog = testing::AnotherNameOf(s.program.path());
  const std::string game = testing::AnotherNameOf(s.game.path());
  // An empty name would make the answers relative and the test meaningless.
  ASSERT_NE(prog, "");
  ASSERT_NE(game, "");
  s.console.AddKeys(s.Erase() + s.game.path() + "\rY" + prog + "VENTAR.DAT\r" + game +
                    "Lord.Exe\r" + game + "lord.bat\r" + prog + "text.ans\r---\r---\r---\rQ");
  EXPECT_EQ(s.Run(), 0);
  EXPECT_NE(s.console.output.find(
                BulletinQuestion("ANsI IGM Bull (Text)", prog + "VENTAR.DAT") +
                "<12>That is one of Ventar's own files.\n" +
                BulletinQuestion("ANsI IGM Bull (Text)", game + "Lord.Exe") +
                "<12>That is one of the game's files.\n" +
                BulletinQuestion("ANsI IGM Bull (Text)", game + "lord.bat") +
                "<12>That is one of the game's files.\n" +
                BulletinQuestion("ANsI IGM Bull (Text)", prog + "text.ans") +
                BulletinQuestion("ASCII IGM Bull (Text)", "---")),
            std::string::npos)
      << s.console.output;
  EXPECT_EQ(ReadConfig(*s.platform, s.ConfigName()).AnsiTextFile, prog + "text.ans");
  // The data file was there before the setup and must still be there, untouched.
  EXPECT_EQ(ReadBytes(s.program / "ventar.dat"), "");
}

TEST(FirstTimeSetup, RefusalsTheHostGivesAreNamed) {
  // The host's own refusals, made by the fake where root could write anyway:
  // the first step is the check of the program's directory, the second the
  // probe of the first bulletin path.
  Sysop s;
  WriteBytes(s.game / "LORD.BAT", "");
  testing::FaultyPlatform faulty(*s.platform);
  // Just that one step fails, so the same path typed a second time is accepted; a refusal must not
  // be remembered.
  faulty.FailAt(2);
  s.console.AddKeys(s.Erase() + s.game.path() + "\rY" + s.program / "a.ans\r" +
                    s.program / "a.ans\r---\r---\r---\rQ");
  // Run cannot be used here, since it would go through the platform without the fault.
  try {
    RunConfigSystem(faulty, s.install.files());
  } catch (const ProgramEnd& end) {
    ADD_FAILURE() << end.status;
  }
  EXPECT_NE(s.console.output.find(BulletinQuestion("ANsI IGM Bull (Text)", s.program / "a.ans") +
                                  "<12>Access denied.\n" +
                                  BulletinQuestion("ANsI IGM Bull (Text)", s.program / "a.ans") +
                                  BulletinQuestion("ASCII IGM Bull (Text)", "---")),
            std::string::npos)
      << s.console.output;
  EXPECT_EQ(ReadConfig(*s.platform, s.ConfigName()).AnsiTextFile, s.program / "a.ans");
}

TEST(FirstTimeSetup, AProgramDirectoryThatCannotBeWrittenStopsItBeforeTheFirstQuestion) {
  // A program "directory" that is a file: no way in, even for root.
  TempDir dir;
  // A path below a plain file cannot be opened whatever rights the user has, so this part needs no
  // faulty platform.
  WriteBytes(dir / "file", "");
  FakeConsole console("\r");
  auto platform = MakeTestPlatform(dir / "file/VENTAR.EXE", console);
  try {
    RunConfigSystem(*platform, ProgramFilesOf(*platform));
    // Reached when the setup returns without an error, which would mean that it did not check the
    // directory.
    ADD_FAILURE() << "went on";
  } catch (const RuntimeError& error) {
    // The code tells the two halves of the test apart: here the path does not lead anywhere, below
    // it does but writing is denied. The report has to name the file that could not be created.
    EXPECT_EQ(error.code(), kPathNotFound);
    EXPECT_EQ(error.Report().rfind("Runtime error 3: creating " + dir / "file/ventar.cfg", 0), 0u)
        << error.Report();
  }
  // No question was shown and the key is still waiting, so the user is not led through a setup
  // whose result could not be stored.
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(console.AllKeysRead());

  // Access denied, as the host reports it for a read-only directory.
  Sysop s("\r");
  testing::FaultyPlatform faulty(*s.platform);
  // The first step is the check of the program's directory, which comes before anything is asked.
  faulty.FailAt(1);
  try {
    RunConfigSystem(faulty, s.install.files());
    ADD_FAILURE() << "went on";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kAccessDenied);
  }
  EXPECT_EQ(s.console.output, "");
  // The failed check must not leave a file of its own behind.
  EXPECT_EQ(testing::ListDir(s.program.path()), std::vector<std::string>{});
}

TEST(MainMenu, ShownAtOnceWhenConfiguredAndIgnoresOtherKeys) {
  Sysop s;
  s.install.Configure();
  // An unknown key, a cursor key whose scan code reads as "Q" (Page Down),
  // then R to draw anew, then a small q.
  s.console.AddKeys(std::string("x\0Qrq", 5));
  // The menu is expected twice, at the start and after "r". The unknown key and the cursor key
  // draw nothing, and the "Q" inside the cursor key must not quit, or the last two keys would stay
  // unread.
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.console.output, std::string(kMenu) + kMenu);
  EXPECT_TRUE(s.console.AllKeysRead());
}

// Each case stops in the middle of a screen. A lost caller must not leave the program asking
// forever, so the end of input ends it with status 1 wherever it occurs.
TEST(ConfigSystem, EndOfInputEndsEveryScreenWithStatusOne) {
  struct Case {
    std::string what, keys;
    bool configured;
  } cases[] = {
      {"game directory", "abc", false},
      {"batch question", "\rx", false},
      {"bulletin path", "\rY/tmp", false},
      {"menu", "x", true},
      {"crucial values", "Cx", true},
      {"listing", "Ex", true},
  };
  for (const Case& c : cases) {
    Sysop s;
    WriteBytes(s.game / "LORD.BAT", "");
    if (c.configured) {
      ConfigRecord config{s.game.path(), s.game / "LORD.BAT", "---", "---", "---", "---"};
      WriteConfig(*s.platform, s.ConfigName(), config);
      // Gives the listing a record to show; without one that screen would print its message and
      // wait for a key, and the case would test the pause instead.
      WriteBytes(s.program / "ventar.dat", EncodeActivity({"Module", 1}));
    } else {
      // Only the path is typed here; the case adds what follows, so "abc" lengthens the unfinished
      // path and "\rx" confirms it and gives a wrong answer to the batch question.
      s.console.AddKeys(s.Erase() + s.game.path());
    }
    s.console.AddKeys(c.keys);
    EXPECT_EQ(s.Run(), 1) << c.what;
    // The input has to be used up first, which shows that the program ended for want of keys and
    // not earlier.
    EXPECT_TRUE(s.console.AllKeysRead()) << c.what;
  }
}

}  // namespace
}  // namespace ventar
