// The configuration screens of the real program at a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "data/paths.h"
#include "data/records.h"
#include "pty/pty_session.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::Occurrences;
using testing::PathExists;
using testing::PtySession;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const char kMenuEnd[] = "        (Q)uit the Ventar Config System\n";
const char kDosemuQuestion[] = "Does LORD run inside dosemu2? [Y/N] ";
const char kCommands[] = "(D)elete IGM from Ventar's Listing  (L)ist  (Q)uit\n";
const char kThreeDashes[] = "\nEnter --- (three dashes) if you do not want this created.\n] ";
const char kStartBatch[] = "@echo off\r\ncd /srv/lord\r\nlss%1.bat\r\n";
constexpr int kAccessDeniedStatus = 5;

// A program directory with the program, a game directory with lord.exe,
// and a third directory to start from.
struct Site {
  testing::Installation install{testing::Layout::kApart, testing::Binary::kCopied};
  const testing::DirPath& program = install.program_dir();
  const testing::DirPath& game = install.game_dir();
  TempDir other_game, elsewhere;
  const std::string& binary = install.program();

  Site() {
    WriteBytes(game / "LORD.EXE", "");
    WriteBytes(other_game / "lord.exe", "");
  }
  std::string ConfigName() const { return program / "ventar.cfg"; }
  std::string DataName() const { return program / "ventar.dat"; }
  ConfigRecord Configure() {
    ConfigRecord config{game.path(), game / "START.BAT", "---", "---", "---", "---"};
    WriteBytes(game / "START.BAT", kStartBatch);
    install.Configure(config);
    return config;
  }
  void Record(const std::vector<std::string>& names) {
    ActivityTable table;
    for (const std::string& name : names) table.push_back({name, 5});
    WriteBytes(DataName(), EncodeActivityTable(table));
  }
  std::vector<std::string> Recorded() {
    std::vector<std::string> names;
    for (const ActivityRecord& r : DecodeActivityTable(ReadBytes(DataName()), DataName())) {
      names.push_back(r.Name);
    }
    return names;
  }
  PtySession Start(bool piped_input = false) {
    PtySession::Options options;
    options.cwd = elsewhere.path();  // the files are found beside the program all the same
    options.piped_input = piped_input;
    return PtySession(binary, options);
  }
  // Backspaces over the pre-filled program directory.
  std::string Erase() const { return std::string(program.path().size(), '\x7f'); }
};

std::string NoSeparator(const std::string& dir) { return dir.substr(0, dir.size() - 1); }

void ExpectField(const std::string& config, size_t offset, const std::string& value) {
  ASSERT_GE(config.size(), offset + kConfigFieldWidth);
  EXPECT_EQ(static_cast<unsigned char>(config[offset]), value.size()) << "at " << offset;
  EXPECT_EQ(config.substr(offset + 1, value.size()), value) << "at " << offset;
}

void ExpectTerminalGivenBack(const PtySession& p) {
  EXPECT_NE(p.Modes().c_lflag & ICANON, 0u);
  EXPECT_NE(p.Modes().c_lflag & ECHO, 0u);
  EXPECT_EQ(p.Modes().c_lflag, p.InitialModes().c_lflag);
}

TEST(ConfigAtTerminal, FirstTimeSetupFromNothingToTheMenu) {
  Site s;
  for (const char* name : {"START.BAT", "LORD.BAT", "LSS1.BAT"}) WriteBytes(s.game / name, "x");
  WriteBytes(s.elsewhere / "graph.asc", "an old graph");
  const std::string numbers_ansi = s.elsewhere / "numbers.ans";
  PtySession p = s.Start();

  ASSERT_TRUE(p.WaitFor("\nPath to LORD?: " + s.program.path())) << p.text();
  p.Type(s.Erase() + "/no/such/lord\r");
  ASSERT_TRUE(p.WaitFor("/no/such/lord\n\nPath to LORD is...NOT VERIFIED!\n"
                        "The directory does not exist.\n\n\nPath to LORD?: "))
      << p.text();
  p.Type(s.Erase() + NoSeparator(s.game.path()) + "\r");
  ASSERT_TRUE(p.WaitFor("\n\nPath to LORD is...VERIFIED!\n\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("Is START.BAT your LORD Batch file (that you run LORD from)? [Y/N] "));
  p.Type("xn");
  ASSERT_TRUE(p.WaitFor("N\nIs LORD.BAT your LORD Batch file (that you run LORD from)? [Y/N] "))
      << p.text();
  p.Type("y");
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
  EXPECT_EQ(ReadBytes(numbers_ansi), "");
  EXPECT_EQ(ReadBytes(s.elsewhere / "graph.ans"), "");
  EXPECT_EQ(ReadBytes(s.elsewhere / "graph.asc"), "an old graph");
  EXPECT_FALSE(PathExists(s.elsewhere / "---"));
  EXPECT_NE(p.raw().find("\x1b[2J"), std::string::npos);

  p.Type("q");
  EXPECT_EQ(p.WaitForExit(), 0);
  ExpectTerminalGivenBack(p);
}

TEST(ConfigAtTerminal, SetupEndsWhenThereIsNoBatchFileToRunTheGameFrom) {
  Site s;
  for (const char* name : {"LSS1.BAT", "DLRIP.BAT", "noattrib.bat"}) WriteBytes(s.game / name, "");
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor("Path to LORD?: " + s.program.path()));
  p.Type(s.Erase() + s.game.path() + "\r");
  ASSERT_TRUE(
      p.WaitFor("VERIFIED!\n\n"
                "In order for LORD to be run properly, it must be run from a batch file.\n"
                "Please read your LORD manual, and install properly.\n"))
      << p.text();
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
  p.Type("/no/such/lord\r");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD is...NOT VERIFIED!\nThe directory does not exist.\n<MORE>"))
      << p.text();
  p.Type("z");
  ASSERT_TRUE(p.WaitFor(path_line + s.game.path() + "\n")) << p.text();

  p.Type("1");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD: "));
  p.Type(NoSeparator(s.other_game.path()) + "\r");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD is...VERIFIED!\n")) << p.text();
  ASSERT_TRUE(p.WaitFor(path_line + s.other_game.path() + "\n")) << p.text();

  p.Type("2");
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
  p.Type("\x04\t" + s.game.path() + "\t\r");
  ASSERT_TRUE(p.WaitFor("\nPath to LORD is...VERIFIED!\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("[Y/N] "));
  p.Type("y");
  ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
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
  EXPECT_EQ(p.raw().find_first_of(std::string("\x04\t", 2)), std::string::npos);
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
  std::optional<std::string> old_;
};

TEST(ConfigAtTerminal, CtrlUClearsTheFieldAndAPathPastedFromTheShellIsTakenAsItMeant) {
  Site s;
  WriteBytes(s.game / "LORD.BAT", "");
  const std::string root = s.install.root().path();
  HomeSetTo home(NoSeparator(root));
  PtySession p = s.Start();
  // Ctrl-U takes the pre-filled directory in one key; a wrong answer first.
  ASSERT_TRUE(p.WaitFor("Path to LORD?: " + s.program.path())) << p.text();
  p.Type("\x15'~/nowhere'\r");
  ASSERT_TRUE(p.WaitFor("'~/nowhere'\nTaken as " + root + "nowhere/\n\nPath to LORD is...NOT VERIFIED!\n"
                        "The directory does not exist.\n\n\nPath to LORD?: " + s.program.path()))
      << p.text();
  p.Type("x\x15'~/LORD'\r");
  ASSERT_TRUE(p.WaitFor("'~/LORD'\nTaken as " + s.game.path() + "\n\nPath to LORD is...VERIFIED!\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("[Y/N] "));
  p.Type("y");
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
  p.Type("   \r");
  ASSERT_TRUE(p.WaitFor("       (1) Path        : " + s.game.path() + "\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  p.Type("Qq");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(s.ConfigName()), EncodeConfig(config));
  EXPECT_EQ(Occurrences(p.raw(), "\b"), 0u);
}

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
  const std::pair<std::string, std::string> bulletins[] = {
      {"numbers.ans", s.elsewhere / "numbers.ans"},
      {"./bull/../Numbers.asc", s.elsewhere / "Numbers.asc"},
      {" \"bull\\graph.ans\"  ", s.elsewhere / "bull/graph.ans"},
      {"---", "---"},
  };
  for (const auto& [typed, taken] : bulletins) {
    ASSERT_TRUE(p.WaitFor(kThreeDashes)) << p.text();
    p.Type(typed + "\r");
    if (taken != "---") {
      ASSERT_TRUE(p.WaitFor("\nTaken as " + taken + "\n")) << p.text();
    }
  }
  ASSERT_TRUE(p.WaitFor(kMenuEnd)) << p.text();
  std::string config = ReadBytes(s.ConfigName());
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
  EXPECT_NE(installed.find("\r\ncd " + NoSeparator(game) + "\r\nlss%1.bat\r\n"),
            std::string::npos)
      << installed;
  p.Type(" ");

  // The same in the crucial values editor, ".." included.
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("c");
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  const std::string other = NoSeparator(s.other_game.path());
  p.Type("1../" + other.substr(other.rfind('/') + 1) + "\r");
  ASSERT_TRUE(p.WaitFor("\nTaken as " + s.other_game.path() + "\n\nPath to LORD is...VERIFIED!\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("       (1) Path        : " + s.other_game.path() + "\n")) << p.text();
  p.Type("5bull/graph.asc\r");
  ASSERT_TRUE(p.WaitFor("       (5) Text (Graph): " + s.elsewhere / "bull/graph.asc\n"))
      << p.text();
  ASSERT_TRUE(p.WaitFor("       (Q)uit\n"));
  p.Type("Qq");
  EXPECT_EQ(p.WaitForExit(), 0);
  config = ReadBytes(s.ConfigName());
  ExpectField(config, 0, s.other_game.path());
  ExpectField(config, 768, s.elsewhere / "bull/graph.asc");
}

TEST(ConfigAtTerminal, EachRefusalSaysWhy) {
  Site s;
  WriteBytes(s.game / "LORD.BAT", "");
  std::filesystem::create_directory(s.elsewhere / "locked");
  WriteBytes(s.elsewhere / "read-only.ans", "kept");
  // As nobody, when the tests run as root: the modes hold then.
  chmod(s.program.path().c_str(), 0777);
  chmod(s.elsewhere.path().c_str(), 0777);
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
  p.Type(s.Erase() + s.elsewhere.path() + "\r");
  ASSERT_TRUE(p.WaitFor("NOT VERIFIED!\nNo lord.exe in that directory.\n\n\nPath to LORD?: "))
      << p.text();
  p.Type(s.Erase() + s.game.path() + "\r");
  ASSERT_TRUE(p.WaitFor("[Y/N] ")) << p.text();
  p.Type("y");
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
    ASSERT_TRUE(p.WaitFor(typed + "\n" + why + "\n\nPath + filename")) << typed << "\n" << p.text();
  }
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
  p.Type(" Qq");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(s.elsewhere / "read-only.ans"), "kept");
  EXPECT_FALSE(PathExists(s.program / "ventar.dat"));
  EXPECT_EQ(ReadBytes(s.game / "LORD.BAT"), "");
}

TEST(ConfigAtTerminal, AProgramDirectoryThatCannotBeWrittenStopsTheSetupFirst) {
  Site s;
  chmod(s.program.path().c_str(), 0555);
  PtySession::Options options;
  options.cwd = s.elsewhere.path();
  options.unprivileged = true;  // root could write there all the same
  PtySession p(s.binary, options);
  EXPECT_EQ(p.WaitForExit(), kAccessDeniedStatus) << p.text();
  chmod(s.program.path().c_str(), 0755);
  EXPECT_EQ(p.text().find("Path to LORD"), std::string::npos) << p.text();
  EXPECT_NE(p.text().find("Runtime error 5: creating " + s.ConfigName() + ": access denied"),
            std::string::npos)
      << p.text();
  EXPECT_EQ(testing::ListDir(s.program.path()),
            std::vector<std::string>{s.binary.substr(s.binary.rfind('/') + 1)});
  ExpectTerminalGivenBack(p);
}

TEST(ConfigAtTerminal, ListingPausesAfterTwentyWithNumbersAligned) {
  Site s;
  s.Configure();
  std::vector<std::string> names;
  for (int i = 1; i <= 25; ++i)
    names.push_back("`" + std::to_string(i % 10) + "Module " + std::to_string(i));
  s.Record(names);
  PtySession p = s.Start();
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("e");
  ASSERT_TRUE(p.WaitFor(kCommands));
  p.Type("l");
  ASSERT_TRUE(p.WaitFor("   (1) Module 1\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("\n   (9) Module 9\n  (10) Module 10\n")) << p.text();
  ASSERT_TRUE(p.WaitFor("\n  (20) Module 20\n<MORE>")) << p.text();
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
  p.Type(" +1\r");
  ASSERT_TRUE(p.WaitFor(" +1\n\n" + std::string(kCommands))) << p.text();
  EXPECT_EQ(s.Recorded(), (std::vector<std::string>{"Beta", "Gamma"}));
  p.Type("L");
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
  ASSERT_TRUE(p.WaitFor("\nAlready installed!\n<MORE>")) << p.text();
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor(kMenuEnd));
  p.Type("u");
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
  struct Step {
    std::string wait, keys;
  };
  struct Case {
    const char* screen;
    bool configured;
    std::vector<Step> steps;  // the last wait is the screen where the input ends
  };
  const std::string y_n = "(that you run LORD from)? [Y/N] ";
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
      if (std::string(c.screen) != "no records yet") {
        std::vector<std::string> names;
        for (int i = 1; i <= 25; ++i) names.push_back("Module " + std::to_string(i));
        s.Record(names);
      }
    } else {
      WriteBytes(s.game / "LORD.BAT", "");
    }
    PtySession p = s.Start(/*piped_input=*/true);
    for (const Step& step : c.steps) {
      ASSERT_TRUE(p.WaitFor(step.wait)) << p.text();
      std::string keys = step.keys;
      if (keys == "GAME\r") keys = s.Erase() + s.game.path() + "\r";
      p.Type(keys);
    }
    p.CloseInput();
    EXPECT_EQ(p.WaitForExit(), 1) << p.text();
    EXPECT_NE(p.text().find("Keyboard input ended; Ventar stops here.\n"), std::string::npos)
        << p.text();
    // The colours are given back to the terminal last of all.
    const std::string reset = "\x1b[0m";
    ASSERT_GE(p.raw().size(), reset.size());
    EXPECT_EQ(p.raw().substr(p.raw().size() - reset.size()), reset);
  }
}

}  // namespace
}  // namespace ventar
