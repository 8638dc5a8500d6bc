// The first-time setup and the crucial values editor at a terminal: the
// fields, the keys that edit them, the terminal given back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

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
using testing::Occurrences;
using testing::PathExists;
using testing::PtySession;
using testing::ReadBytes;
using testing::Site;
using testing::TempDir;
using testing::WriteBytes;
using testing::kMenuEnd;
using testing::kThreeDashes;

// Runs the first-time setup and the crucial values editor at a pseudo-terminal and checks what
// each key does to a field, what is shown and what ends up in ventar.cfg. The tests start from a
// Site, with or without a configuration, and pair WaitFor with Type so that an answer meets its
// own prompt. Stored values are read from the record at fixed offsets once the menu is back or the
// program has ended. Where the keys themselves matter, the raw bytes are examined as well, since
// the plain text leaves out colour and screen sequences.
TEST(ConfigAtTerminal, FirstTimeSetupFromNothingToTheMenu) {
  Site s;
  for (const char* name : {"START.BAT", "LORD.BAT", "LSS1.BAT"}) WriteBytes(s.game / name, "x");
  // An existing bulletin has to survive being chosen; its contents are compared again after the
  // setup.
  WriteBytes(s.elsewhere / "graph.asc", "an old graph");
  const std::string numbers_ansi = s.elsewhere / "numbers.ans";
  PtySession p = s.Start();

  ASSERT_TRUE(p.WaitFor("\nPath to LORD?: " + s.program.path())) << p.text();
  p.Type(s.Erase() + "/no/such/lord\r");
  ASSERT_TRUE(p.WaitFor("/no/such/lord\n\nPath to LORD is...NOT VERIFIED!\n"
                        "The directory does not exist.\n\n\nPath to LORD?: "))
      << p.text();
  // Typed without the last separator, yet the record has to hold the directory with it.
  p.Type(s.Erase() + NoSeparator(s.game.path()) + "\r");
  ASSERT_TRUE(p.WaitFor("\n\nPath to LORD is...VERIFIED!\n\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("Is START.BAT your LORD Batch file (that you run LORD from)? [Y/N] "));
  // The x is passed over and the n is taken without Enter. START.BAT is then dropped and LORD.BAT
  // is offered next.
  p.Type("xn");
  ASSERT_TRUE(p.WaitFor("N\nIs LORD.BAT your LORD Batch file (that you run LORD from)? [Y/N] "))
      << p.text();
  p.Type("y");
  // This is the order of the questions; the record keeps the two Graph files at 512 and 768,
  // before the two Text files at 1024 and 1280.
  const std::pair<const char*, std::string> bulletins[] = {
      {"ANsI IGM Bull (Text):", numbers_ansi},
      {"ASCII IGM Bull (Text):", "---"},
      {"ANsI IGM Bull (Graph):", "graph.ans"},  // in the current directory
      {"ASCII IGM Bull (Graph):", s.elsewhere / "graph.asc"},
  };
  for (const auto& [prompt, answer] : bulletins) {
    ASSERT_TRUE(p.WaitFor("\nPath + filename (including extension) to " + std::string(prompt) +
                          kThreeDashes))
        << p.text();
    p.Type(answer + "\r");
  }
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();

  const std::string config = ReadBytes(s.ConfigName());
  EXPECT_EQ(config.size(), kConfigRecordSize);
  ExpectField(config, 0, s.game.path());
  ExpectField(config, 256, s.game / "LORD.BAT");
  ExpectField(config, 512, s.elsewhere / "graph.ans");
  ExpectField(config, 768, s.elsewhere / "graph.asc");
  ExpectField(config, 1024, numbers_ansi);
  ExpectField(config, 1280, "---");
  // A chosen file that did not exist is created empty, while the graph.asc from before keeps its
  // text.
  EXPECT_EQ(ReadBytes(numbers_ansi), "");
  EXPECT_EQ(ReadBytes(s.elsewhere / "graph.ans"), "");
  EXPECT_EQ(ReadBytes(s.elsewhere / "graph.asc"), "an old graph");
  // Three dashes mean no file at all, so none may be created under that name.
  EXPECT_FALSE(PathExists(s.elsewhere / "---"));
  // Looked for in the raw bytes because text() has the clear-screen sequence taken out.
  EXPECT_NE(p.raw().find("\x1b[2J"), std::string::npos);

  p.Type("q");
  EXPECT_EQ(p.WaitForExit(), 0);
  ExpectTerminalGivenBack(p);
}

TEST(ConfigAtTerminal, SetupEndsWhenThereIsNoBatchFileToRunTheGameFrom) {
  Site s;
  // All three end in .bat, in either case, but none of them counts as a file to run the game from,
  // so the setup ends without a batch question.
  for (const char* name : {"LSS1.BAT", "DLRIP.BAT", "noattrib.bat"}) WriteBytes(s.game / name, "");
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor("Path to LORD?: " + s.program.path()));
  p.Type(s.Erase() + s.game.path() + "\r");
  ASSERT_TRUE(
      p.WaitFor("VERIFIED!\n\n"
                "In order for LORD to be run properly, it must be run from a batch file.\n"
                "Please read your LORD manual, and install properly.\n"))
      << p.text();
  // No key is sent after the message: the program ends by itself, with status 0 and without a
  // configuration file.
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_FALSE(PathExists(s.ConfigName()));
  ExpectTerminalGivenBack(p);
}

TEST(ConfigAtTerminal, CrucialValuesEditor) {
  Site s;
  const ConfigRecord before = s.Configure();
  const std::string bulletin = s.elsewhere / "text.ans";
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("c");
  const std::string path_line = "       (1) Path        : ";
  ASSERT_TRUE(p.WaitFor("               Configuration of Ventar\n\n" + path_line + s.game.path() +
                        "\n       (2) Ansi (Text) : ---\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("\n       (Q)uit\n"));

  p.Type("1");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD: "));
  // No Backspaces are needed first: unlike in the setup, this field starts empty.
  p.Type("/no/such/lord\r");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD is...NOT VERIFIED!\nThe directory does not exist.\n<MORE>"))
      << p.text();
  // Any key ends the pause, not just the blank. The path line that follows still shows the old
  // game, so the refused answer was dropped.
  p.Type("z");
  ASSERT_TRUE(p.WaitFor(path_line + s.game.path() + "\n")) << p.text();

  p.Type("1");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD: "));
  p.Type(NoSeparator(s.other_game.path()) + "\r");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD is...VERIFIED!\n")) << p.text();
  ASSERT_TRUE(p.WaitFor(path_line + s.other_game.path() + "\n")) << p.text();

  p.Type("2");
  // Starting the wait at the (Q)uit line checks that the question appears directly below the menu.
  ASSERT_TRUE(
      p.WaitFor("       (Q)uit\nPath + filename (including extension) to ANsI IGM Bull (Text):" +
                std::string(kThreeDashes)))
      << p.text();
  p.Type(bulletin + "\r");
  ASSERT_TRUE(p.WaitFor("       (2) Ansi (Text) : " + bulletin + "\n")) << p.text();
  p.Type("3");
  ASSERT_TRUE(p.WaitFor("ASCII IGM Bull (Text):" + std::string(kThreeDashes)));
  p.Type("---\r");
  ASSERT_TRUE(p.WaitFor("       (3) Text (Text) : ---\n"));

  p.Type("Q");
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();
  const std::string config = ReadBytes(s.ConfigName());
  EXPECT_EQ(config.size(), kConfigRecordSize);
  ExpectField(config, 0, s.other_game.path());
  // Changing the game path leaves the batch file alone: it still names START.BAT in the first game
  // directory.
  ExpectField(config, 256, before.BatchFile);
  ExpectField(config, 512, "---");
  ExpectField(config, 768, "---");
  ExpectField(config, 1024, bulletin);
  ExpectField(config, 1280, "---");
  EXPECT_EQ(ReadBytes(bulletin), "");
  EXPECT_FALSE(PathExists(s.elsewhere / "---"));

  p.Type("q");
  EXPECT_EQ(p.WaitForExit(), 0);
}

// An Esc on its own: the program waits a moment for the rest of a cursor key.
void TypeLoneEscape(PtySession& p) {
  p.Type("\x1b");
  // Keys sent within that moment could be read together with the Esc as one sequence, and the test
  // would no longer cover an Esc on its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TEST(ConfigAtTerminal, ControlKeysNeverEnterAFieldAndBackspaceStopsAtItsStart) {
  Site s;
  WriteBytes(s.game / "LORD.BAT", "");
  const std::string bulletin = s.elsewhere / "numbers.ans";
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor("Path to LORD?: " + s.program.path())) << p.text();
  p.Type(s.Erase() + "\x7f\x7f\x7f");  // three more than there is to take back
  TypeLoneEscape(p);
  // Ctrl-D and Tab come before the path and another Tab behind it, so a control key that entered
  // the field at either end would spoil the stored path.
  p.Type("\x04\t" + s.game.path() + "\t\r");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD is...VERIFIED!\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("[Y/N] "));
  p.Type("y");
  ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
  // The same keys again in a field that starts empty, where the first Backspace already has
  // nothing to take back.
  p.Type("\x7f");
  TypeLoneEscape(p);
  p.Type("\x04" + bulletin + "\t\r");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
    p.Type("---\r");
  }
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();
  const std::string config = ReadBytes(s.ConfigName());
  ExpectField(config, 0, s.game.path());
  ExpectField(config, 1024, bulletin);
  EXPECT_FALSE(PathExists(s.elsewhere / "\x1b"));

  // The prompt stays whole: exactly the pre-filled directory was rubbed out.
  EXPECT_EQ(Occurrences(p.raw(), "\b \b"), s.program.path().size());
  // The length is given so that the set is exactly these two characters, Ctrl-D and Tab.
  EXPECT_EQ(p.raw().find_first_of(std::string("\x04\t", 2)), std::string::npos);
  // The program's own colour and screen sequences start with Esc too, so an Esc is only wrong when
  // no "[" follows it.
  for (size_t at = p.raw().find('\x1b'); at != std::string::npos; at = p.raw().find('\x1b', at + 1)) {
    ASSERT_EQ(p.raw().compare(at, 2, "\x1b["), 0) << "an Esc was echoed";
  }
  p.Type("q");
  EXPECT_EQ(p.WaitForExit(), 0);
}

// HOME as a test sets it, for the programs it starts; put back at the end.
class HomeSetTo {
 public:
  explicit HomeSetTo(const std::string& home) {
    // Copied into a string, because the pointer from getenv need not stay valid once setenv
    // replaces the value.
    if (const char* old = getenv("HOME")) old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeSetTo() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  // Empty when HOME was not set at all, which is different from set to an empty string: the
  // destructor then removes the variable.
  std::optional<std::string> old_;
};

TEST(ConfigAtTerminal, CtrlUClearsTheFieldAndAPathPastedFromTheShellIsTakenAsItMeant) {
  Site s;
  WriteBytes(s.game / "LORD.BAT", "");
  const std::string root = s.install.root().path();
  // Has to come before Start, since PtySession copies the environment when it is constructed.
  HomeSetTo home(NoSeparator(root));
  PtySession p = s.Start();
  // Ctrl-U takes the pre-filled directory in one key; a wrong answer first.
  ASSERT_TRUE(p.WaitFor("Path to LORD?: " + s.program.path())) << p.text();
  p.Type("\x15'~/nowhere'\r");
  // The quotes are dropped and the ~ becomes HOME, even inside quotes. The directory gets its last
  // separator although it does not exist, and the question comes back pre-filled.
  ASSERT_TRUE(p.WaitFor("'~/nowhere'\nTaken as " + root + "nowhere/\n\nPath to LORD is...NOT VERIFIED!\n"
                        "The directory does not exist.\n\n\nPath to LORD?: " + s.program.path()))
      << p.text();
  // The x lands behind the pre-filled directory, so Ctrl-U has to take back the whole field, typed
  // characters included.
  p.Type("x\x15'~/LORD'\r");
  ASSERT_TRUE(p.WaitFor("'~/LORD'\nTaken as " + s.game.path() + "\n\nPath to LORD is...VERIFIED!\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("[Y/N] "));
  p.Type("y");
  // These cover a quoted and a bare ~, a blank inside quotes that has to stay, and quoted dashes
  // that still mean no file.
  const std::pair<std::string, std::string> bulletins[] = {
      {"\x15'~/bull.ans'", root + "bull.ans"},  // Ctrl-U on an empty field shows nothing
      {"~/numbers.asc", root + "numbers.asc"},
      {"'" + root + "graph ans.txt'", root + "graph ans.txt"},
      {"'---'", "---"},
  };
  for (const auto& [typed, taken] : bulletins) {
    ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
    p.Type(typed + "\r");
    if (taken != "---") {
      ASSERT_TRUE(p.WaitFor("\nTaken as " + taken + "\n")) << p.text();
    }
  }
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();
  const std::string config = ReadBytes(s.ConfigName());
  ExpectField(config, 0, s.game.path());
  ExpectField(config, 1024, root + "bull.ans");
  ExpectField(config, 1280, root + "numbers.asc");
  ExpectField(config, 512, root + "graph ans.txt");
  ExpectField(config, 768, "---");
  // Two fields of the program's directory, and the one typed character.
  EXPECT_EQ(Occurrences(p.raw(), "\b \b"), 2 * s.program.path().size() + 1);
  EXPECT_EQ(p.raw().find('\x15'), std::string::npos);
  p.Type("q");
  EXPECT_EQ(p.WaitForExit(), 0);
}

TEST(ConfigAtTerminal, AnEmptyAnswerInTheCrucialValuesEditorKeepsTheOldPath) {
  Site s;
  ConfigRecord config = s.Configure();
  config.AnsiTextFile = s.elsewhere / "numbers.ans";
  // Written over the configuration from Configure, so that field 2 has a real path to lose rather
  // than "---".
  WriteBytes(s.ConfigName(), EncodeConfig(config));
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("c");
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  p.Type("2");
  ASSERT_TRUE(p.WaitFor(kThreeDashes));
  p.Type("\x7f\x7f\r");  // Backspace at the start of the field: nothing to take back
  ASSERT_TRUE(p.WaitFor("       (2) Ansi (Text) : " + config.AnsiTextFile + "\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  p.Type("1");
  ASSERT_TRUE(p.WaitFor("Path to LORD: "));
  // An answer of blanks alone counts as empty, so the path is neither checked nor changed.
  p.Type("   \r");
  ASSERT_TRUE(p.WaitFor("       (1) Path        : " + s.game.path() + "\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  p.Type("Qq");
  EXPECT_EQ(p.WaitForExit(), 0);
  // The whole record is compared, so leaving the editor after two empty answers may not alter a
  // single byte.
  EXPECT_EQ(ReadBytes(s.ConfigName()), EncodeConfig(config));
  // The old value is shown in the menu but not put into the field, so the two Backspaces found
  // nothing to rub out.
  EXPECT_EQ(Occurrences(p.raw(), "\b"), 0u);
}

}  // namespace
}  // namespace ventar
