/*
 * Drives the screen that changes a stored configuration, and the function that tidies a pasted
 * path, with scripted keys and real temporary directories. Editor sets up a program directory, a
 * game directory and a first configuration; a test queues its keys, runs EditCrucialValues once,
 * then compares the console's text, the configuration read back from disk and the files left
 * behind. The keys have to match the dialogue one for one: a refusal waits for a key, an accepted
 * answer does not, and a key too many or too few shifts what follows.
 */
#include "config/crucial_values.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/paths.h"
#include "data/records.h"
#include "support/forwarding_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// A host whose shell quoting and home directory the test chooses.
class Shell : public testing::ForwardingPlatform {
 public:
  Shell(Platform& inner, bool quoting, std::string home)
      : ForwardingPlatform(inner), quoting_(quoting), home_(std::move(home)) {}
  bool PastesShellQuoting() const override { return quoting_; }
  std::string HomeDirectory() override { return home_; }

 private:
  bool quoting_;
  std::string home_;
};

// Blanks around the answer go first, then a pair of double quotes, then, where the shell quotes
// that way, a pair of single ones: "'a'" inside double quotes becomes a. A quote without its
// partner stays. A "~" counts just at the start and when it stands alone or before a separator, so
// "~sysop/x" and "a~/x" are left as typed. A home directory with or without a final separator
// gives the same result: /home/sysop/ and ~/bbs make /home/sysop/bbs.
TEST(PastedPath, SingleQuotesAndTheHomeDirectoryOnlyWhereTheShellWritesThem) {
  struct Case {
    std::string typed;
    bool quoting;
    std::string home, taken;
  } cases[] = {
      {" 'a b' ", true, "/h", "a b"},
      {"\"'a'\"", true, "/h", "a"},  // one pair of either, double outside
      {"'a", true, "/h", "'a"},
      {"~/bbs/", true, "/home/sysop", "/home/sysop/bbs/"},
      {"'~/bbs'", true, "/home/sysop/", "/home/sysop/bbs"},
      {"~", true, "/home/sysop", "/home/sysop"},
      {"~/x", true, "/", "/x"},
      {"~/x", true, "", "~/x"},  // no home known: as typed
      {"~sysop/x", true, "/home/me", "~sysop/x"},
      {"a~/x", true, "/h", "a~/x"},
      // cmd.exe quotes with double quotes only and has no "~".
      {"'C:\\it''s'", false, "", "'C:\\it''s'"},
      {"~/x", false, "", "~/x"},
  };
  FakeConsole console;
  auto host = testing::MakeTestPlatform("ventar", console);
  for (const Case& c : cases) {
    // A new wrapper for each case around the one host, as quoting and home are fixed when it is
    // built.
    Shell shell(*host, c.quoting, c.home);
    EXPECT_EQ(PastedPath(shell, c.typed), c.taken) << c.typed;
  }
}

// The order of the members matters, because they are built from top to bottom: the two references
// need the installation, and the platform needs both the installation and the console. The console
// is also destroyed after the platform that was given it.
struct Editor {
  testing::Installation install{testing::Layout::kApart, testing::Binary::kPathOnly, "VENTAR.EXE"};
  const testing::DirPath& program = install.program_dir();
  const testing::DirPath& game = install.game_dir();
  TempDir other_game;
  FakeConsole console;
  std::unique_ptr<Platform> platform;
  ConfigRecord before;

  // The program lies in one directory and the game in another, and lord.exe is spelt in small
  // letters in one game directory and in capitals in the other, so both spellings have to be
  // found. START.BAT is just named in the record and not created, which lets a later test see
  // whether a refused path was made.
  Editor() : platform(install.MakePlatform(console)) {
    WriteBytes(game / "lord.exe", "");
    WriteBytes(other_game / "LORD.EXE", "");
    before = {game.path(), game / "START.BAT", "graph.ans", "graph.asc", "text.ans", "text.asc"};
    WriteConfig(*platform, ConfigName(), before);
  }
  std::string ConfigName() const { return program / "ventar.cfg"; }
  // Reads the file again on each call, so a test sees what was really stored and not what the
  // editor held in memory.
  ConfigRecord Saved() { return ReadConfig(*platform, ConfigName()); }
};

// The screen as the fake console records it: a change of colour appears as its number in angle
// brackets, a cleared screen as <clear>. The text files come before the graph files here, and the
// batch file has no line, as it cannot be changed on this screen.
std::string Screen(const ConfigRecord& r) {
  return "<clear>               <15>Configuration of Ventar\n\n"
         "       <2>(<5>1<2>) Path        :<10> " + r.LordPath + "\n"
         "       <2>(<5>2<2>) Ansi (Text) :<10> " + r.AnsiTextFile + "\n"
         "       <2>(<5>3<2>) Text (Text) :<10> " + r.AsciiTextFile + "\n"
         "       <2>(<5>4<2>) Ansi (Graph):<10> " + r.AnsiGraphFile + "\n"
         "       <2>(<5>5<2>) Text (Graph):<10> " + r.AsciiGraphFile + "\n"
         "\n       <2>(<5>Q<2>)uit\n";
}

// Whether the path typed was refused for `why`, the screen waiting for a key.
bool ShowsRefusal(const Editor& e, const std::string& typed, const std::string& why) {
  // The typed path, the reason and the pause are searched for as one piece, so a reason given for
  // another path does not count.
  return e.console.output.find("<10>]<15> " + typed + "\n<12>" + why + "\n<2><<10>MORE<2>>") !=
         std::string::npos;
}

// A wrong directory is refused and the old value stays; a directory with lord.exe replaces it and
// touches no other field.
TEST(EditCrucialValues, GameDirectoryMustHoldLordExe) {
  Editor e;
  // Typed without its final separator; the stored path is expected to have it again.
  const std::string other = e.other_game.path().substr(0, e.other_game.path().size() - 1);
  // The "x" is the key that the pause after the refusal waits for; without it the following "1"
  // would be swallowed and the second path would be read as commands.
  e.console.AddKeys("1nowhere\rx" "1" + other + "\r" "q");
  EditCrucialValues(*e.platform, e.install.files());

  ConfigRecord changed = e.before;
  changed.LordPath = e.other_game.path();
  const std::string sep(1, e.platform->PathSeparator());
  // The whole output is compared, so it also shows that "Taken as" appears for the relative
  // answer, which was completed with the current directory, but not for the second one, where just
  // the separator was added.
  EXPECT_EQ(e.console.output,
            Screen(e.before) +
                "\n<2>Path to LORD:<15> nowhere\n"
                "<2>Taken as <15>" + std::filesystem::current_path().string() + sep + "nowhere" +
                sep + "\n"
                "\n<10>Path to LORD is...<12>NOT VERIFIED!\n"
                "<12>The directory does not exist.\n<2><<10>MORE<2>>" +
                Screen(e.before) + "\n<2>Path to LORD:<15> " + other +
                "\n\n<10>Path to LORD is...<2>VERIFIED!\n" + Screen(changed));
  // The start batch file stays where the first-time setup found it.
  ConfigRecord saved = e.Saved();
  EXPECT_EQ(saved.LordPath, e.other_game.path());
  EXPECT_EQ(saved.BatchFile, e.before.BatchFile);
  EXPECT_EQ(saved.AnsiTextFile, e.before.AnsiTextFile);
}

// Four answers in one session: a new file, an existing one, no bulletin, and a path that cannot be
// created. The last must leave its own field alone without undoing the three before it.
TEST(EditCrucialValues, BulletinPathsTakeWritableFilesOrThreeDashes) {
  Editor e;
  const std::string fresh = e.program / "fresh.ans";
  const std::string kept = e.program / "kept.asc";
  // The last character of a directory's path is its separator, so this names x.ans in a directory
  // that does not exist.
  const std::string unwritable = e.program / "missing" + e.program.path().back() + "x.ans";
  WriteBytes(kept, "yesterday's bulletin");
  // The blank after the last path answers the pause of its refusal; the three accepted answers
  // need none.
  e.console.AddKeys("2" + fresh + "\r" "3" + kept + "\r" "4---\r" "5" + unwritable + "\r " "Q");
  EditCrucialValues(*e.platform, e.install.files());

  ConfigRecord saved = e.Saved();
  EXPECT_EQ(saved.AnsiTextFile, fresh);
  EXPECT_EQ(saved.AsciiTextFile, kept);
  EXPECT_EQ(saved.AnsiGraphFile, "---");
  EXPECT_EQ(saved.AsciiGraphFile, e.before.AsciiGraphFile);
  EXPECT_EQ(saved.LordPath, e.before.LordPath);
  EXPECT_EQ(saved.BatchFile, e.before.BatchFile);
  // The new file now exists and is empty, while the existing one below keeps its text: trying
  // whether a path can be written must not cut a file short.
  EXPECT_EQ(ReadBytes(fresh), "");
  EXPECT_EQ(ReadBytes(kept), "yesterday's bulletin");
  EXPECT_FALSE(PathExists(e.program / "---"));
  // The question stands right below the screen; a refusal says why and waits.
  EXPECT_NE(e.console.output.find(
                "\n       <2>(<5>Q<2>)uit\n"
                "<2>Path + filename (including extension) to ASCII IGM Bull (Graph):\n"
                "<2>Enter --- (three dashes) if you do not want this created.\n<10>]<15> " +
                unwritable + "\n<12>The directory does not exist.\n<2><<10>MORE<2>><clear>"),
            std::string::npos)
      << e.console.output;
  EXPECT_TRUE(e.console.AllKeysRead());
}

// A field of ventar.cfg holds 255 characters: a longer path, as a relative
// answer becomes once it is made absolute, would be cut and name another
// file. The game directory leaves room for the start batch file's name.
TEST(EditCrucialValues, APathLongerThanItsFieldIsRefused) {
  // Both answers are 254 characters long, so what was typed would still fit and it is the
  // completed path that has to be measured.
  Editor e;
  const std::string sep(1, e.platform->PathSeparator());
  // Typed in full (254 characters), too long once the current directory
  // is put in front.
  std::string deep;
  while (deep.size() < 200) deep += std::string(40, 'd') + sep;
  // Each turn above adds 41 characters, which ends at 205; 254 - 11 - 205 = 38 more make 243, and
  // the 11 characters of either ending bring the answer to 254.
  deep += std::string(254 - 11 - deep.size(), 'e');
  e.console.AddKeys("2" + deep + "numbers.ans\r " "1" + deep + "xxxxxxxxxxx\r " "Q");
  EditCrucialValues(*e.platform, e.install.files());

  EXPECT_EQ(e.Saved().AnsiTextFile, e.before.AnsiTextFile);
  EXPECT_EQ(e.Saved().LordPath, e.before.LordPath);
  const std::string more = "\n<2><<10>MORE<2>>";
  EXPECT_NE(e.console.output.find("numbers.ans\n<12>The path is longer than 255 characters." +
                                  more),
            std::string::npos)
      << e.console.output;
  // The game directory has the lower limit, 243 against 255, so the two refusals name different
  // numbers.
  EXPECT_NE(e.console.output.find("<12>NOT VERIFIED!\n<12>The path is longer than 243 characters." +
                                  more),
            std::string::npos)
      << e.console.output;
}

// The keys hold nothing for a pause, so an empty answer that waited for one would eat the next
// command and the keys would no longer come out even.
TEST(EditCrucialValues, AnEmptyAnswerKeepsTheValueAndPastedPathsAreTakenBare) {
  Editor e;
  // The blank in the name is the reason a pasted path comes in quotes.
  const std::string pasted = e.program / "Bull Dir";
  std::filesystem::create_directory(pasted);
  const std::string bulletin = pasted + e.program.path().back() + "g.asc";
  // Enter at once, blanks only, a pair of quotes with nothing inside: none
  // of them empties a field.
  e.console.AddKeys("1\r" "2\r" "3   \r" "4\"\"\r" "5 \"" + bulletin + "\" \r" "1\"" +
                    e.other_game.path() + "\"\r" "Q");
  EditCrucialValues(*e.platform, e.install.files());

  ConfigRecord changed = e.before;
  changed.AsciiGraphFile = bulletin;
  changed.LordPath = e.other_game.path();
  EXPECT_EQ(e.Saved().LordPath, changed.LordPath);
  EXPECT_EQ(e.Saved().AnsiTextFile, e.before.AnsiTextFile);
  EXPECT_EQ(e.Saved().AsciiTextFile, e.before.AsciiTextFile);
  EXPECT_EQ(e.Saved().AnsiGraphFile, e.before.AnsiGraphFile);
  EXPECT_EQ(e.Saved().AsciiGraphFile, bulletin);
  EXPECT_EQ(ReadBytes(bulletin), "");
  // An empty answer goes straight back to the screen.
  EXPECT_NE(e.console.output.find("\n<2>Path to LORD:<15> \n" + Screen(e.before)),
            std::string::npos)
      << e.console.output;
  // The record for this screen is made on the spot: at that moment the bulletin has changed but
  // the game directory has not, so neither "before" nor "changed" would fit.
  EXPECT_NE(e.console.output.find("<2>Taken as <15>" + bulletin + "\n" + Screen([&] {
                                    ConfigRecord r = e.before;
                                    r.AsciiGraphFile = bulletin;
                                    return r;
                                  }())),
            std::string::npos)
      << e.console.output;
  EXPECT_TRUE(e.console.AllKeysRead());
}

// The names are refused whatever their case, and the reason tells whose file it is. None of these
// paths may be opened to try it, since that could create the file or harm it.
TEST(EditCrucialValues, BulletinPathsOfTheProgramOrTheGameAreRefused) {
  Editor e;
  // A real record, so that a data file emptied by mistake would be noticed.
  WriteBytes(e.program / "ventar.dat", EncodeActivity({"Pond", 3}));
  const std::string data = ReadBytes(e.program / "ventar.dat");
  const std::string own = "That is one of Ventar's own files.";
  const std::string game = "That is one of the game's files.";
  struct Case {
    std::string typed, why;
  } cases[] = {
      {e.program / "VENTAR.DAT", own},
      {e.program / "ventar.cfg", own},
      {e.program / "Ventar.His", own},
      {e.game / "LORD.EXE", game},
      {e.game / "start.bat", game},  // the start batch file of the configuration
      {e.game / "lss1.bat", game},
      {e.game / "ZOLT.SOS", game},  // the companion's hand-off file
  };
  // Command 2, the path, Enter, and a blank for the pause, once for each case.
  for (const Case& c : cases) e.console.AddKeys("2" + c.typed + "\r ");
  e.console.AddKeys("Q");
  EditCrucialValues(*e.platform, e.install.files());
  for (const Case& c : cases) {
    EXPECT_TRUE(ShowsRefusal(e, c.typed, c.why)) << c.typed << "\n" << e.console.output;
  }
  EXPECT_EQ(e.Saved().AnsiTextFile, e.before.AnsiTextFile);
  EXPECT_EQ(ReadBytes(e.program / "ventar.dat"), data);
  EXPECT_FALSE(PathExists(e.game / "start.bat"));
  EXPECT_FALSE(PathExists(e.game / "lss1.bat"));
  EXPECT_FALSE(PathExists(e.game / "ZOLT.SOS"));
}

// Here the directory is reached under a second name, so comparing the text of the paths is not
// enough; the files have to be recognised as the same. Several cases also differ in the case of
// the letters, which joins both difficulties in one answer.
TEST(EditCrucialValues, TheProgramsOrTheGamesFilesReachedAnotherWayAreRefused) {
  Editor e;
  WriteBytes(e.program / "ventar.dat", EncodeActivity({"Pond", 3}));
  WriteBytes(e.program / "VENTAR.EXE", "the program");
  WriteBytes(e.game / "START.BAT", "");
  WriteBytes(e.game / "3rdparty.dat", "");
  WriteBytes(e.program / "mine.ans", "");
  const std::string prog = testing::AnotherNameOf(e.program.path());
  const std::string game = testing::AnotherNameOf(e.game.path());
  // With an empty second name the cases would turn into relative paths and test something else.
  ASSERT_NE(prog, "");
  ASSERT_NE(game, "");
  const std::string own = "That is one of Ventar's own files.";
  const std::string games = "That is one of the game's files.";
  struct Case {
    std::string typed, why;
  } cases[] = {
      {prog + "ventar.dat", own},   {prog + "Ventar.Cfg", own},  {prog + "ventar.exe", own},
      {game + "lord.exe", games},   {game + "start.bat", games}, {game + "3RDPARTY.DAT", games},
  };
  for (const Case& c : cases) e.console.AddKeys("2" + c.typed + "\r ");
  // No blank follows this path: it is accepted, there is no pause, and "Q" is the next command.
  e.console.AddKeys("2" + prog + "mine.ans\rQ");
  EditCrucialValues(*e.platform, e.install.files());
  for (const Case& c : cases) {
    EXPECT_TRUE(ShowsRefusal(e, c.typed, c.why)) << c.typed << "\n" << e.console.output;
  }
  // Any other file is taken, however it is reached.
  EXPECT_EQ(e.Saved().AnsiTextFile, prog + "mine.ans");
  EXPECT_EQ(ReadBytes(e.program / "ventar.dat"), EncodeActivity({"Pond", 3}));
}

TEST(EditCrucialValues, QuitWritesTheRecordBackAndOtherKeysDrawTheScreenAnew) {
  Editor e;
  // A longer file, as another tool might leave it; only one record comes back.
  WriteBytes(e.ConfigName(), EncodeConfig(e.before) + "trailing");
  // The length is given because the zero byte would otherwise end the text. Zero and "Q" together
  // are one cursor key; if its second byte were taken for the command, the editor would quit early
  // and the last "q" would stay unread.
  e.console.AddKeys(std::string("x9\0Q", 4) + "q");
  EditCrucialValues(*e.platform, e.install.files());
  // x, 9 and a cursor key change nothing but draw the screen again.
  EXPECT_EQ(e.console.output, Screen(e.before) + Screen(e.before) + Screen(e.before) +
                                  Screen(e.before));
  // The file is written even though nothing was changed, and the extra bytes behind the record are
  // gone.
  EXPECT_EQ(ReadBytes(e.ConfigName()), EncodeConfig(e.before));
  EXPECT_TRUE(e.console.AllKeysRead());
}

// With no configuration there is nothing to edit: no screen is drawn, and no file is created by
// the attempt.
TEST(EditCrucialValues, WithoutAConfigurationReturnsAtOnce) {
  testing::Installation install;
  FakeConsole console("q");
  auto platform = install.MakePlatform(console);
  EditCrucialValues(*platform, install.files());
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(PathExists(install.prog("ventar.cfg")));
}

}  // namespace
}  // namespace ventar
