// The menu's other screens at a terminal: refusals, the listing, the hook,
// and every screen's end when the keyboard input ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "data/paths.h"
#include "data/records.h"
#include "pty/config_site.h"
#include "pty/pty_session.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::ExpectField;
using testing::ExpectTerminalGivenBack;
using testing::NoSeparator;
using testing::PathExists;
using testing::PtySession;
using testing::ReadBytes;
using testing::Site;
using testing::TempDir;
using testing::WriteBytes;
using testing::kAccessDeniedStatus;
using testing::kCommands;
using testing::kDosemuQuestion;
using testing::kMenuEnd;
using testing::kStartBatch;
using testing::kThreeDashes;

// Drives the real program at a pseudo-terminal through its setup questions, menu, crucial values
// editor, listing and batch file hook, and checks both the screen and the files left on disk. A
// test builds a Site of temporary directories, starts a PtySession on its program and alternates
// WaitFor with Type. WaitFor moves a mark past its match, so expected texts have to be waited for
// in the order they are shown. Waiting for a later screen or for the exit also makes sure the
// program is done with a file before the test reads it.
TEST(ConfigAtTerminal, RelativeAnswersAreStoredAbsoluteAndTheHookNamesTheGameSo) {
  Site s;
  const std::string game = s.elsewhere / "game3/";
  std::filesystem::create_directory(game);
  WriteBytes(game + "lord.exe", "");
  WriteBytes(game + "START.BAT", kStartBatch);
  std::filesystem::create_directory(s.elsewhere / "bull");
  PtySession p = s.Start();  // in `elsewhere`
  ASSERT_TRUE(p.WaitFor("Path to LORD?: " + s.program.path()));
  p.Type(s.Erase() + "game3\r");
  ASSERT_TRUE(p.WaitFor("game3\nTaken as " + game + "\n\nPath to LORD is...VERIFIED!\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("Is START.BAT your"));
  p.Type("y");
  // The pairs follow the order of the questions, not of the record: the first two answers land at
  // 1024 and 1280, the last two at 512 and 768. They cover a bare name, a ".." that is folded
  // away, and a quoted name with blanks around it and a backslash that becomes a slash.
  const std::pair<std::string, std::string> bulletins[] = {
      {"numbers.ans", s.elsewhere / "numbers.ans"},
      {"./bull/../Numbers.asc", s.elsewhere / "Numbers.asc"},
      {" \"bull\\graph.ans\"  ", s.elsewhere / "bull/graph.ans"},
      {"---", "---"},
  };
  for (const auto& [typed, taken] : bulletins) {
    ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
    p.Type(typed + "\r");
    // Three dashes decline the file and are no path, so no "Taken as" line is waited for.
    if (taken != "---") {
      ASSERT_TRUE(p.WaitFor("\nTaken as " + taken + "\n")) << p.text();
    }
  }
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();
  std::string config = ReadBytes(s.ConfigName());
  // ExpectField compares the byte at the offset with the length of the value and the text right
  // behind it with the value, so a stored path that is longer or shorter fails too.
  ExpectField(config, 0, game);
  ExpectField(config, 256, game + "START.BAT");
  ExpectField(config, 1024, s.elsewhere / "numbers.ans");
  ExpectField(config, 1280, s.elsewhere / "Numbers.asc");
  ExpectField(config, 512, s.elsewhere / "bull/graph.ans");
  ExpectField(config, 768, "---");

  p.Type("i");
  ASSERT_TRUE(p.WaitFor(kDosemuQuestion)) << p.text();
  p.Type("n");
  ASSERT_TRUE(p.WaitFor("\nInstalled!\n<MORE>")) << p.text();
  const std::string installed = ReadBytes(game + "START.BAT");
  // The batch file itself changes to /srv/lord, so a cd to this game directory right before
  // lss%1.bat can only come from the hook.
  EXPECT_NE(installed.find("\r\ncd " + NoSeparator(game) + "\r\nlss%1.bat\r\n"),
            std::string::npos)
      << installed;
  p.Type(" ");

  // The same in the crucial values editor, ".." included.
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("c");
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  const std::string other = NoSeparator(s.other_game.path());
  // Key 1 opens the field and the rest is the answer. With elsewhere at /tmp/a/ and other_game at
  // /tmp/b/, "../b" has to come out as /tmp/b/, so the test relies on both having the same parent.
  p.Type("1../" + other.substr(other.rfind('/') + 1) + "\r");
  ASSERT_TRUE(p.WaitFor("\nTaken as " + s.other_game.path() + "\n\nPath to LORD is...VERIFIED!\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("       (1) Path        : " + s.other_game.path() + "\n")) << p.text();
  p.Type("5bull/graph.asc\r");
  // The slash operator binds before the plus: the newline is joined to the file name, and the wait
  // covers the line to its end.
  ASSERT_TRUE(p.WaitFor("       (5) Text (Graph): " + s.elsewhere / "bull/graph.asc\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  p.Type("Qq");
  EXPECT_EQ(p.WaitForExit(), 0);
  config = ReadBytes(s.ConfigName());
  ExpectField(config, 0, s.other_game.path());
  // This field held "---" after the setup, so the path here shows that the editor's change reached
  // the file.
  ExpectField(config, 768, s.elsewhere / "bull/graph.asc");
}

TEST(ConfigAtTerminal, EachRefusalSaysWhy) {
  Site s;
  // Serves twice: the setup has a batch file to ask about, and the last refusal below has a game
  // file to protect.
  WriteBytes(s.game / "LORD.BAT", "");
  std::filesystem::create_directory(s.elsewhere / "locked");
  WriteBytes(s.elsewhere / "read-only.ans", "kept");
  // As nobody, when the tests run as root: the modes hold then.
  chmod(s.program.path().c_str(), 0777);
  // Open to everyone, so that a refusal below comes from the one path it is about and not from the
  // directory around it.
  chmod(s.elsewhere.path().c_str(), 0777);
  // The directory can be entered but takes no new file: "locked/x.ans" is denied, while "locked"
  // itself is refused for being a directory.
  chmod((s.elsewhere / "locked").c_str(), 0555);
  chmod((s.elsewhere / "read-only.ans").c_str(), 0444);
  PtySession::Options options;
  options.cwd = s.elsewhere.path();
  options.unprivileged = true;
  PtySession p(s.binary, options);

  ASSERT_TRUE(p.WaitFor("Path to LORD?: " + s.program.path())) << p.text();
  p.Type(s.Erase() + "/no/such/lord\r");
  ASSERT_TRUE(p.WaitFor("NOT VERIFIED!\nThe directory does not exist.\n\n\nPath to LORD?: "))
      << p.text();
  // The question comes back pre-filled after a refusal, so this answer has to erase the program
  // directory again.
  p.Type(s.Erase() + s.elsewhere.path() + "\r");
  ASSERT_TRUE(p.WaitFor("NOT VERIFIED!\nNo lord.exe in that directory.\n\n\nPath to LORD?: "))
      << p.text();
  p.Type(s.Erase() + s.game.path() + "\r");
  ASSERT_TRUE(p.WaitFor("[Y/N] ")) << p.text();
  p.Type("y");
  // All of these are typed at the first bulletin question. The last two differ in case from the
  // names they stand for, ventar.dat and LORD.BAT, so the comparison has to ignore case;
  // ventar.dat does not even exist yet.
  const std::pair<std::string, std::string> refused[] = {
      {s.elsewhere / "none/x.ans", "The directory does not exist."},
      {s.elsewhere / "locked", "The path is a directory."},
      {s.elsewhere / "locked/x.ans", "Access denied."},
      {s.elsewhere / "read-only.ans", "Access denied."},
      {s.program / "VENTAR.DAT", "That is one of Ventar's own files."},
      {s.game / "lord.bat", "That is one of the game's files."},
  };
  for (const auto& [typed, why] : refused) {
    ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
    p.Type(typed + "\r");
    // Ends at the start of the repeated question, which shows that no key was needed to get there.
    // The mark then stands before the three-dashes text that the next round waits for.
    ASSERT_TRUE(p.WaitFor(typed + "\n" + why + "\n\nPath + filename")) << typed << "\n" << p.text();
  }
  // No refusal used up a question, so all four bulletins are still open.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
    p.Type("---\r");
  }
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();

  // In the crucial values editor a refusal waits for a key, so it can be read.
  p.Type("c");
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  p.Type("3" + s.elsewhere / "read-only.ans\r");
  ASSERT_TRUE(p.WaitFor("read-only.ans\nAccess denied.\n<MORE>")) << p.text();
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor("       (3) Text (Text) : ---\n")) << p.text();
  p.Type("1" + s.elsewhere.path() + "\r");
  ASSERT_TRUE(p.WaitFor("NOT VERIFIED!\nNo lord.exe in that directory.\n<MORE>")) << p.text();
  // One key for each layer: the blank ends the pause, Q the editor, q the menu.
  p.Type(" Qq");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(s.elsewhere / "read-only.ans"), "kept");
  EXPECT_FALSE(PathExists(s.program / "ventar.dat"));
  EXPECT_EQ(ReadBytes(s.game / "LORD.BAT"), "");
}

// No key is typed here: the program has to find out by itself, before its first question, and end
// with status 5.
TEST(ConfigAtTerminal, AProgramDirectoryThatCannotBeWrittenStopsTheSetupFirst) {
  Site s;
  chmod(s.program.path().c_str(), 0555);
  PtySession::Options options;
  options.cwd = s.elsewhere.path();
  options.unprivileged = true;  // root could write there all the same
  PtySession p(s.binary, options);
  EXPECT_EQ(p.WaitForExit(), kAccessDeniedStatus) << p.text();
  // The check above is an EXPECT, so this runs even when it fails. Without write permission an
  // ordinary owner could not delete the directory's entries afterwards.
  chmod(s.program.path().c_str(), 0755);
  EXPECT_EQ(p.text().find("Path to LORD"), std::string::npos) << p.text();
  EXPECT_NE(p.text().find("Runtime error 5: creating " + s.ConfigName() + ": access denied"),
            std::string::npos)
      << p.text();
  // The program is the only entry left, so the failed attempt leaves no partial configuration
  // behind.
  EXPECT_EQ(testing::ListDir(s.program.path()),
            std::vector<std::string>{s.binary.substr(s.binary.rfind('/') + 1)});
  ExpectTerminalGivenBack(p);
}

TEST(ConfigAtTerminal, ListingPausesAfterTwentyWithNumbersAligned) {
  Site s;
  s.Configure();
  std::vector<std::string> names;
  // Twenty-five names make one page of twenty and five lines more. Each begins with a backtick and
  // a digit, which the listing does not show as text but the record has to keep.
  for (int i = 1; i <= 25; ++i)
    names.push_back("`" + std::to_string(i % 10) + "Module " + std::to_string(i));
  s.Record(names);
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("e");
  ASSERT_TRUE(p.WaitFor(kCommands));
  p.Type("l");
  ASSERT_TRUE(p.WaitFor("   (1) Module 1\n")) << p.text();
  // The numbers are aligned on the right: (10) has one blank less before it than (9).
  ASSERT_TRUE(p.WaitFor("\n   (9) Module 9\n  (10) Module 10\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("\n  (20) Module 20\n<MORE>")) << p.text();
  // Nothing may follow the pause before a key is pressed, such as the line of Module 21.
  EXPECT_EQ(p.Rest(), "");
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor("\n  (21) Module 21\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("\n  (25) Module 25\n\n" + std::string(kCommands))) << p.text();
  p.Type("q");
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("Q");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_EQ(s.Recorded(), names);
}

TEST(ConfigAtTerminal, ListingDeletesTheFirstOfThreeAndRefusesBadNumbers) {
  Site s;
  s.Configure();
  s.Record({"Alpha", "Beta", "Gamma"});
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("E");
  ASSERT_TRUE(p.WaitFor(kCommands));
  // With three records 0 and 4 lie just outside the range. "2 " and "1x" begin with a good number
  // but do not end with it, and the twenty nines exceed even an unsigned 64-bit integer.
  for (const char* bad : {"0", "4", "-1", "", "abc", "2 ", "1x", "99999999999999999999"}) {
    p.Type("d");
    ASSERT_TRUE(p.WaitFor("\nWhich IGM (#)? ")) << p.text();
    p.Type(std::string(bad) + "\r");
    ASSERT_TRUE(p.WaitFor(std::string(bad) + "\nNumber out of range.\n\n\n" + kCommands))
        << bad << "\n"
        << p.text();
  }
  EXPECT_EQ(s.Recorded(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  p.Type("D");
  ASSERT_TRUE(p.WaitFor("\nWhich IGM (#)? "));
  // A blank and a plus sign before the number are accepted, unlike the blank after it in "2 ".
  p.Type(" +1\r");
  ASSERT_TRUE(p.WaitFor(" +1\n\n" + std::string(kCommands))) << p.text();
  EXPECT_EQ(s.Recorded(), (std::vector<std::string>{"Beta", "Gamma"}));
  p.Type("L");
  // Numbers are positions in the list, so Beta has moved up to 1. Two lines are too few for a
  // pause.
  ASSERT_TRUE(p.WaitFor("   (1) Beta\n   (2) Gamma\n\n" + std::string(kCommands))) << p.text();
  p.Type("qq");
  EXPECT_EQ(p.WaitForExit(), 0);
}

TEST(ConfigAtTerminal, InstallAndUninstallFromTheMenu) {
  Site s;
  s.Configure();
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  // The question takes Y or N; any other key is passed over.
  p.Type("i");
  ASSERT_TRUE(p.WaitFor("\n" + std::string(kDosemuQuestion))) << p.text();
  p.Type("xn");
  ASSERT_TRUE(p.WaitFor("N\nInstalled!\n<MORE>")) << p.text();
  const std::string installed = ReadBytes(s.game / "START.BAT");
  EXPECT_NE(installed.find("\r\ncd " + NoSeparator(s.program.path()) + "\r\n"), std::string::npos)
      << installed;
  EXPECT_NE(installed.find(" MAINT %1\r\n"), std::string::npos) << installed;
  EXPECT_NE(installed.find("\r\nlss%1.bat\r\n"), std::string::npos) << installed;
  EXPECT_TRUE(PathExists(s.game / "zolt.sos"));
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("i");
  // No key follows the i, so the dosemu2 question cannot have come first: the program would still
  // be waiting there at the deadline.
  ASSERT_TRUE(p.WaitFor("\nAlready installed!\n<MORE>")) << p.text();
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("u");
  // A successful uninstall goes back to the menu without a pause. The wait also puts the read
  // below after the change to the file.
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();
  EXPECT_EQ(ReadBytes(s.game / "START.BAT"), kStartBatch);
  p.Type("U");
  ASSERT_TRUE(p.WaitFor("\nNot installed!\n<MORE>")) << p.text();
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor(kMenuEnd));

  // Y: the one line of the dosemu2 form, which I knows and U takes out.
  p.Type("i");
  ASSERT_TRUE(p.WaitFor("\n" + std::string(kDosemuQuestion))) << p.text();
  p.Type("Y");
  ASSERT_TRUE(p.WaitFor("Y\nInstalled!\n<MORE>")) << p.text();
  // Compared whole instead of searched: the file is kStartBatch with a single line put in before
  // lss%1.bat.
  EXPECT_EQ(ReadBytes(s.game / "START.BAT"),
            "@echo off\r\ncd /srv/lord\r\nUNIX " + s.binary + " MAINT %1\r\nlss%1.bat\r\n");
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("i");
  ASSERT_TRUE(p.WaitFor("\nAlready installed!\n<MORE>")) << p.text();
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("u");
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();
  EXPECT_EQ(ReadBytes(s.game / "START.BAT"), kStartBatch);
  p.Type("q");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(s.game / "START.BAT"), kStartBatch);
}

TEST(ConfigAtTerminal, EveryScreenEndsByItselfWhenTheKeyboardInputEnds) {
  // One exchange: the text to wait for, then the keys to send. Empty keys send nothing and leave
  // the program at that text.
  struct Step {
    std::string wait, keys;
  };
  struct Case {
    const char* screen;
    bool configured;
    std::vector<Step> steps;  // the last wait is the screen where the input ends
  };
  // Waiting for the whole tail moves the mark past its own "] ", so the bare "] " of a following
  // step can only match the bulletin prompt.
  const std::string y_n = "(that you run LORD from)? [Y/N] ";
  // The last keys of a case leave its screen unfinished, by a half-typed answer or a key that the
  // screen passes over, so the input ends while the program is still reading there.
  const Case cases[] = {
      {"game directory", false, {{"Path to LORD?: ", "/half/typ"}}},
      {"batch question", false, {{"Path to LORD?: ", "GAME\r"}, {y_n, "x"}}},
      {"bulletin path", false, {{"Path to LORD?: ", "GAME\r"}, {y_n, "y"}, {"] ", "half"}}},
      {"menu", true, {{kMenuEnd, "x"}}},
      {"crucial values", true, {{kMenuEnd, "c"}, {"       (Q)uit\n", "x"}}},
      {"crucial values path",
       true,
       {{kMenuEnd, "c"}, {"       (Q)uit\n", "1"}, {"Path to LORD: ", "/x"}}},
      {"crucial values pause",
       true,
       {{kMenuEnd, "c"}, {"       (Q)uit\n", "1"}, {"Path to LORD: ", "/x\r"}, {"<MORE>", ""}}},
      {"crucial values bulletin",
       true,
       {{kMenuEnd, "c"}, {"       (Q)uit\n", "4"}, {"] ", "part"}}},
      {"listing commands", true, {{kMenuEnd, "e"}, {kCommands, "x"}}},
      {"listing number", true, {{kMenuEnd, "e"}, {kCommands, "d"}, {"Which IGM (#)? ", "1"}}},
      {"listing pause", true, {{kMenuEnd, "e"}, {kCommands, "l"}, {"(20) Module 20\n<MORE>", ""}}},
      {"no records yet", true, {{kMenuEnd, "e"}, {"couple of times first.\n<MORE>", ""}}},
      {"hook form question", true, {{kMenuEnd, "i"}, {kDosemuQuestion, "x"}}},
      {"install", true, {{kMenuEnd, "i"}, {kDosemuQuestion, "n"}, {"Installed!\n<MORE>", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Site s;
    if (c.configured) {
      s.Configure();
      // Without this exception ventar.dat would exist and the screen for no records would not
      // appear. The other configured cases get enough names for the listing to pause at 20.
      if (std::string(c.screen) != "no records yet") {
        std::vector<std::string> names;
        for (int i = 1; i <= 25; ++i) names.push_back("Module " + std::to_string(i));
        s.Record(names);
      }
    } else {
      WriteBytes(s.game / "LORD.BAT", "");
    }
    // Closing a pipe gives the program a plain end of input while the terminal stays open for its
    // last output. CloseInput does not close the terminal's master side.
    PtySession p = s.Start(/*piped_input=*/true);
    for (const Step& step : c.steps) {
      ASSERT_TRUE(p.WaitFor(step.wait)) << p.text();
      std::string keys = step.keys;
      // The table is made before any Site exists, so the game directory of this round is filled in
      // here, behind the Backspaces that clear the field.
      if (keys == "GAME\r") keys = s.Erase() + s.game.path() + "\r";
      p.Type(keys);
    }
    p.CloseInput();
    EXPECT_EQ(p.WaitForExit(), 1) << p.text();
    EXPECT_NE(p.text().find("Keyboard input ended; Ventar stops here.\n"), std::string::npos)
        << p.text();
    // The colours are given back to the terminal last of all.
    const std::string reset = "\x1b[0m";
    // Guards the subtraction below: with fewer bytes than the sequence has, the unsigned
    // difference would wrap around and substr would throw.
    ASSERT_GE(p.raw().size(), reset.size());
    EXPECT_EQ(p.raw().substr(p.raw().size() - reset.size()), reset);
  }
}

}  // namespace
}  // namespace ventar
