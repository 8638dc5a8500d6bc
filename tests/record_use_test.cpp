/*
 * Runs the whole program inside the test process against a temporary installation and checks what
 * a recorded use leaves behind: the counts in ventar.dat, the bulletins, the console text and the
 * exit status. A configuration is written first, then each pass gets a new platform and one
 * argument, so what one pass hands to the next travels through the files. Expected data comes from
 * the program's own encoder and is compared byte for byte, so record order and padding matter as
 * well as counts. The tests with bad bulletin paths show that a refused or failed bulletin costs
 * neither the count nor the other bulletins.
 */
#include "activity/record_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "activity/bulletins.h"
#include "app/dispatch.h"
#include "data/records.h"
#include "support/bulletin_bytes.h"
#include "support/forwarding_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::BulletinBytes;
using testing::FakeConsole;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Gives the bytes of a whole data file, so a test can also append raw bytes to it, such as the
// three stray ones of the broken file.
std::string Data(std::initializer_list<ActivityRecord> records) {
  return EncodeActivityTable(ActivityTable(records));
}

// The installation has the program's files and the game's in one directory, which is why `dir`
// serves for both.
class RecordUseTest : public ::testing::Test {
 protected:
  void SetUp() override { install.Configure(); }

  // Runs the whole program as the node batch file would, with `argument`.
  int Record(const std::string& argument) {
    // A new platform for each call makes it a separate pass. The console is shared, so its output
    // grows over several calls until a test clears it.
    auto platform = install.MakePlatform(console);
    return RunProgram(*platform, {argument});
  }

  // Decodes the file as it is on disk now; the second argument is the file's name, not its path.
  ActivityTable Table() { return DecodeActivityTable(ReadBytes(dir / "ventar.dat"), "ventar.dat"); }

  testing::Installation install;
  // Bound to a member of `install`, so it must stay declared after it: members are initialized in
  // the order of declaration.
  const TempDir& dir = install.root();
  FakeConsole console;
};

TEST_F(RecordUseTest, FirstUseEverCreatesTheFileAndAllFourBulletins) {
  EXPECT_EQ(Record("Pond"), 0);
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), Data({{"Pond", 1}}));
  std::string numbers = ReadBytes(dir / "text.asc");
  // One use out of one is a share of 100 percent. Only the end of the file is compared, which
  // leaves the heading lines out of this test.
  const std::string last_line = "\r\n     1     100      Pond\r\n";
  EXPECT_EQ(numbers.substr(numbers.size() - last_line.size()), last_line);
  for (const char* name : {"graph.ans", "graph.asc", "text.ans"}) {
    EXPECT_TRUE(PathExists(dir / name)) << name;
  }
  // This is also the order in which the bulletins are made: text before graph, and ANSI before
  // ASCII in each pair. The <15> is how the fake console shows a colour change.
  EXPECT_EQ(console.output,
            "<15>Generating ANsI Text...\n<15>Generating ASCII Text...\n"
            "<15>Generating ANsI Graph...\n<15>Generating ASCII Graph...\n");
}

TEST_F(RecordUseTest, ANewRecordTakesThePlaceOfOneThatAPowerCutLeftAsZeroBytes) {
  // A record of zero bytes has an empty name and no uses, and counts as a free place. A known name
  // leaves it alone (Pond goes from 3 to 4), while a new name fills it, so the file still has two
  // records after Fishing and not three.
  const std::string zero(kActivityRecordSize, '\0');
  WriteBytes(dir / "ventar.dat", Data({{"Pond", 3}}) + zero);
  EXPECT_EQ(Record("Pond"), 0) << console.output;
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), Data({{"Pond", 4}}) + zero);
  EXPECT_EQ(Record("Fishing"), 0) << console.output;
  // Four line ends belong to the heading and two to the rows of Pond and Fishing; a row for the
  // zero record would have made seven.
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), Data({{"Pond", 4}, {"Fishing", 1}}));
  // No blank row in a bulletin.
  EXPECT_EQ(testing::Occurrences(ReadBytes(dir / "text.asc"), "\r\n"), 4u + 2u);
}

// A name matches by its full stored length and by case: ABC finds neither ABCDEF nor abc. Among
// duplicates the later one is counted, so X, Y, X becomes 1, 1, 2. An empty name with 9 uses is
// not a free place, so X is added behind it. A longer argument is cut to 59 characters before the
// search, which is why long59 plus "more" finds long59.
TEST_F(RecordUseTest, TheLastRecordOfTheWholeNameWins) {
  const std::string long59(59, 'L');
  struct Case {
    std::string data;
    std::string argument;
    std::string after;
  } cases[] = {
      {Data({{"ABC", 1}, {"ABCD", 1}}), "ABCDE", Data({{"ABC", 1}, {"ABCD", 1}, {"ABCDE", 1}})},
      {Data({{"ABC", 1}, {"ABCD", 1}}), "ABC", Data({{"ABC", 2}, {"ABCD", 1}})},
      {Data({{"ABCDEF", 4}}), "ABC", Data({{"ABCDEF", 4}, {"ABC", 1}})},
      {Data({{"X", 1}, {"Y", 1}, {"X", 1}}), "X", Data({{"X", 1}, {"Y", 1}, {"X", 2}})},
      {Data({{"ABC", 1}}), "abc", Data({{"ABC", 1}, {"abc", 1}})},
      {Data({{"", 9}}), "X", Data({{"", 9}, {"X", 1}})},
      {Data({{long59, 1}}), long59 + "more", Data({{long59, 2}})},
      {"", "First", Data({{"First", 1}})},  // an empty file holds no records
      {Data({{"Full", 32767}}), "Full", Data({{"Full", 32767}})},  // no wrap to negative
  };
  // The data file is replaced for each case, so no case sees the counts of the one before.
  for (const Case& c : cases) {
    WriteBytes(dir / "ventar.dat", c.data);
    EXPECT_EQ(Record(c.argument), 0) << console.output;
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), c.after) << c.argument;
  }
}

// Mod1 is the beginning of Mod10, Mod19, Mod100 and Mod199, so a search by prefix would add uses
// to the wrong record here.
TEST_F(RecordUseTest, FiveHundredModulesThatBeginAlikeEachCountAlone) {
  ActivityTable expected;
  for (int i = 1; i <= 500; ++i) expected.push_back({"Mod" + std::to_string(i), 1});
  for (const ActivityRecord& record : expected) ASSERT_EQ(Record(record.Name), 0);
  for (int i : {1, 10, 19, 100, 199}) {
    ASSERT_EQ(Record("Mod" + std::to_string(i)), 0);
    // Records are stored in the order of first use and the numbering starts at 1, so Mod19 is at
    // index 18.
    expected[i - 1].Uses = 2;
  }
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivityTable(expected));
}

// The second pass must cut the argument in the same way before it searches; otherwise it would
// miss the stored name and add a second record.
TEST_F(RecordUseTest, LongArgumentsAreStoredByTheirFirst59Characters) {
  std::string argument(70, 'L');
  Record(argument);
  Record(argument);
  ActivityTable table = Table();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].Name, std::string(59, 'L'));
  EXPECT_EQ(table[0].Uses, 2);
}

TEST_F(RecordUseTest, OnlyTheCountOfTheMatchingRecordChanges) {
  // Padding bytes after the names are junk, as an old writer may have left them.
  std::string data = Data({{"One", 5}, {"Two", 6}, {"Three", 7}});
  // A record is 62 bytes long. Byte 10 lies behind the longest name used here, so the junk is
  // padding and must not affect the match.
  for (size_t i = 0; i < 3; ++i) data[i * 62 + 10] = '\x7F';
  WriteBytes(dir / "ventar.dat", data);
  Record("Two");
  std::string after = ReadBytes(dir / "ventar.dat");
  std::string expected = data;
  // The count begins at byte 60 of a record, low byte first, so this is the second record's 6
  // raised to 7. Comparing the whole file shows that the pass did not encode the other records
  // anew, which would have cleared their junk.
  expected[62 + 60] = 7;
  EXPECT_EQ(after, expected);
}

TEST_F(RecordUseTest, ANewRecordFollowsEveryByteOfTheOldFile) {
  // Sizes around the end of the first and second page of the file, where
  // the record is added in place or by replacing the file.
  for (int records : {1, 65, 66, 67, 131, 132}) {
    // With pages of 4096 bytes, 65 records end at 4030 and the new one still fits, up to 4092.
    // With 66 it would run from 4092 to 4154, across the page end, and with 67 it starts on the
    // second page. In the same way 131 records leave room before 8192 and 132 do not.
    ActivityTable table;
    for (int i = 0; i < records; ++i) table.push_back({"M" + std::to_string(i), 1});
    std::string data = EncodeActivityTable(table);
    for (int i = 0; i < records; ++i) data[i * 62 + 20] = '\x7F';  // junk padding stays
    WriteBytes(dir / "ventar.dat", data);
    EXPECT_EQ(Record("New"), 0) << console.output;
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), data + EncodeActivity({"New", 1})) << records;
  }
}

TEST_F(RecordUseTest, NoRecordLimitAndEveryRecordIsShown) {
  ActivityTable many;
  for (int i = 0; i < 100; ++i) many.push_back({"M" + std::to_string(i), 1});
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(many));
  EXPECT_EQ(Record("New"), 0);
  EXPECT_EQ(Table().size(), 101u);
  // New has 1 use of 101, which is 0.99 percent and shows as 0: the share is cut, not rounded.
  // Finding it right after M99 shows that the bulletin keeps the order of the file.
  EXPECT_NE(ReadBytes(dir / "text.asc").find("M99\r\n     1       0      New\r\n"),
            std::string::npos);
}

TEST_F(RecordUseTest, BulletinsWrittenInPiecesComeOutWhole) {
  // Enough records for each bulletin to go out in several pieces, names
  // short and long, with and without codes, so lines end anywhere.
  const std::string names[] = {"`2Old `0Mill", "Pond", "`!`@", "Dragonslayer`", "`4Red`1Blu"};
  ActivityTable many;
  for (int i = 0; i < 5000; ++i) {
    // The counts run from 0 to 96, so named records without any use are among the rows too.
    many.push_back({names[i % 5] + std::to_string(i), static_cast<int16_t>(i % 97)});
  }
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(many));
  // No record has this name, since index 42 takes the third entry of `names`; the pass therefore
  // adds record 5001 with one use.
  EXPECT_EQ(Record("Pond42"), 0);
  ActivityTable table = Table();
  // The sum is over 238,000, far beyond what the 16-bit count of a single record can hold.
  int64_t total = 0;
  for (const ActivityRecord& record : table) total += record.Uses;
  EXPECT_EQ(ReadBytes(dir / "text.ans"), BulletinBytes(Bulletin::kNumbersAnsi, table, total));
  EXPECT_EQ(ReadBytes(dir / "text.asc"), BulletinBytes(Bulletin::kNumbersAscii, table, total));
  EXPECT_EQ(ReadBytes(dir / "graph.ans"), BulletinBytes(Bulletin::kGraphAnsi, table, total));
  EXPECT_EQ(ReadBytes(dir / "graph.asc"), BulletinBytes(Bulletin::kGraphAscii, table, total));
  // Guards the test itself: if the table ever became too small, the bulletins might go out in one
  // piece and the comparisons above would prove little.
  EXPECT_GT(ReadBytes(dir / "graph.asc").size(), 64u * 1024);
}

TEST_F(RecordUseTest, ADataFileOfBrokenSizeIsAnErrorAndStaysUntouched) {
  // 62 bytes and 3 more are not a whole number of records. The pass stops before it counts or
  // writes a bulletin, even though a record for A could be found.
  std::string broken = Data({{"A", 1}}) + "xyz";
  WriteBytes(dir / "ventar.dat", broken);
  EXPECT_EQ(Record("A"), kDiskReadError);
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), broken);
  EXPECT_FALSE(PathExists(dir / "text.asc"));
  // A search from the back that may start only at position 0 tests whether the output begins with
  // this text, so nothing was announced before the error.
  EXPECT_EQ(console.output.rfind("Runtime error 100: reading " + dir.path() + "ventar.dat", 0),
            0u)
      << console.output;
}

TEST_F(RecordUseTest, ThreeDashesSwitchABulletinOffFourDashesAreAName) {
  // The last four fields are the ANSI graph, the ASCII graph, the ANSI text and the ASCII text.
  // Both ANSI bulletins are off here, and the ASCII graph goes to the file of four dashes.
  install.Configure({dir.path(), "", "---", "----", "---", dir / "only.asc"});
  EXPECT_EQ(Record("Pond"), 0);
  EXPECT_TRUE(PathExists(dir / "only.asc"));
  EXPECT_EQ(console.output, "<15>Generating ASCII Text...\n<15>Generating ASCII Graph...\n");
  // "----" is a file name, relative to the current directory.
  EXPECT_TRUE(PathExists("----"));
  // This file lies outside the temporary directory, so it has to be removed by hand.
  std::remove("----");
}

// Having no configuration is not an error: the status is 0 and the console stays silent.
TEST_F(RecordUseTest, MissingConfigurationKeepsTheUseAndWritesNoBulletin) {
  std::remove((dir / "ventar.cfg").c_str());
  EXPECT_EQ(Record("Pond"), 0);
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), Data({{"Pond", 1}}));
  EXPECT_EQ(console.output, "");
}

TEST_F(RecordUseTest, ABulletinThatCannotBeWrittenIsReportedAndTheOthersStillWritten) {
  // The ANSI text is the first bulletin to be made, so its failure comes before the other three
  // and must not end the pass. Its error still becomes the exit status.
  install.Configure({dir.path(), "", dir / "graph.ans", dir / "graph.asc",
                     dir / "no such dir/text.ans", dir / "text.asc"});
  EXPECT_EQ(Record("Pond"), kPathNotFound);
  EXPECT_NE(console.output.find("Runtime error 3: creating " + (dir / "no such dir/text.ans")),
            std::string::npos)
      << console.output;
  for (const char* name : {"graph.ans", "graph.asc", "text.asc"}) {
    EXPECT_TRUE(PathExists(dir / name)) << name;
  }
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), Data({{"Pond", 1}}));
}

TEST_F(RecordUseTest, ABulletinPathNamingAFileOfTheProgramOrTheGameNeverWritesOverIt) {
  // A ventar.cfg from before such paths were refused, or made by hand.
  WriteBytes(dir / "LORD.EXE", "the game");
  WriteBytes(dir / "START.BAT", "call lss%1.bat\r\n");
  WriteBytes(dir / "zolt.sos", "the companion's\r\n");
  // The first path goes through "sub/..", which some systems resolve only if the directory exists.
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    std::string path;
    std::string file;  // the file that must stay as it is
  } cases[] = {
      {dir.path() + "sub/../VENTAR.DAT", "ventar.dat"},
      {dir / "ventar.cfg", "ventar.cfg"},
      {dir / "lord.exe", "LORD.EXE"},
      {dir / "Start.Bat", "START.BAT"},
      {dir / "Zolt.Sos", "zolt.sos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Config() gives the standard settings, not those last passed to Configure, so each case
    // changes the ANSI text path alone.
    ConfigRecord config = install.Config();
    config.AnsiTextFile = c.path;
    install.Configure(config);
    WriteBytes(dir / "ventar.dat", Data({{"Pond", 4}, {"Mill", 2}}));
    const std::string before = ReadBytes(dir / c.file);
    console.output.clear();
    EXPECT_EQ(Record("Pond"), kAccessDenied);
    EXPECT_NE(console.output.find("<15>Generating ANsI Text...\nRuntime error 5: creating " +
                                  c.path + ": access denied ("),
              std::string::npos)
        << console.output;
    // The data file changes rightly, by the use just counted, and is checked by its records below.
    if (c.file != "ventar.dat") {
      EXPECT_EQ(ReadBytes(dir / c.file), before);
    }
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), Data({{"Pond", 5}, {"Mill", 2}}));
    // The next pass still finds its counts.
    EXPECT_EQ(Record("Mill"), kAccessDenied);
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), Data({{"Pond", 5}, {"Mill", 3}}));
    for (const char* name : {"graph.ans", "graph.asc", "text.asc"}) {
      EXPECT_TRUE(PathExists(dir / name)) << name;
    }
  }
}

// Records the names whose identity is asked for.
class IdentityAsked : public testing::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  // Notes the name before forwarding, so a file that does not exist is listed as well.
  std::optional<FileId> FileIdentity(const std::string& name) override {
    asked.push_back(name);
    return ForwardingPlatform::FileIdentity(name);
  }
  std::vector<std::string> asked;
};

TEST_F(RecordUseTest, OnlyABulletinThatExistsHasTheOtherFilesLookedAtAndOncePerPass) {
  // Each call has its own recorder, so the returned list covers a single pass.
  auto pass = [&] {
    auto host = install.MakePlatform(console);
    IdentityAsked platform(*host);
    EXPECT_EQ(RunProgram(platform, {"Pond"}), 0) << console.output;
    return platform.asked;
  };
  using Names = std::vector<std::string>;
  install.Configure({dir.path(), "", "---", "---", "---", "---"});
  // With the four bulletins switched off there is no path to compare, so no identity is asked for.
  EXPECT_EQ(pass(), Names{});
  const ConfigRecord config = install.Config();
  install.Configure(config);
  const Names bulletins = {config.AnsiTextFile, config.AsciiTextFile, config.AnsiGraphFile,
                           config.AsciiGraphFile};
  EXPECT_EQ(pass(), bulletins);  // none of them there yet
  // The pass before wrote the bulletins, so they exist now and must be compared with the files of
  // the program and the game. Looking those up again for each bulletin would put a name in the
  // list more than once.
  const Names asked = pass();
  for (const std::string& name : asked) {
    EXPECT_EQ(std::count(asked.begin(), asked.end(), name), 1) << name;
  }
  for (const std::string& name : {dir / "ventar.dat", dir / "lord.exe", install.program()}) {
    EXPECT_NE(std::find(asked.begin(), asked.end(), name), asked.end()) << name;
  }
}

TEST(RecordUseByAnotherName, ABulletinReachingAFileOfTheProgramOrTheGameAnotherWayIsRefused) {
  // The directories reached another way than the program's own path gives
  // them: through a symbolic link, or by the short name.
  testing::Installation install(testing::Layout::kApart);
  // The files are made first because identity can be compared only for files that exist.
  WriteBytes(install.program(), "the program");
  WriteBytes(install.game("LORD.EXE"), "the game");
  WriteBytes(install.game("START.BAT"), "call lss%1.bat\r\n");
  WriteBytes(install.game("3RDPARTY.DAT"), "Pond\r\npond.exe\r\n");
  WriteBytes(install.prog("ventar.his"), "");
  WriteBytes(install.prog("ventar.lck"), "");
  const std::string prog = testing::AnotherNameOf(install.program_dir().path());
  const std::string game = testing::AnotherNameOf(install.game_dir().path());
  WriteBytes(install.prog("ventar.dat"), "");
  const std::string data = testing::AnotherNameOf(install.prog("ventar.dat"));
  // An empty string means that no other name could be made; the cases below would then not test
  // what they should.
  ASSERT_NE(prog, "");
  ASSERT_NE(game, "");
  ASSERT_NE(data, "");
  const std::string own = "one of Ventar's own files", games = "one of the game's files";
  struct Case {
    std::string path;
    std::string file;  // the file that must stay as it is
    std::string why;
  } cases[] = {
      {prog + "ventar.dat", install.prog("ventar.dat"), own},
      {data, install.prog("ventar.dat"), own},
      {prog + "VENTAR.CFG", install.prog("ventar.cfg"), own},
      {prog + "ventar.his", install.prog("ventar.his"), own},
      {prog + "ventar.lck", install.prog("ventar.lck"), own},
      {prog + "ventar", install.program(), own},  // the program itself
      {game + "lord.exe", install.game("LORD.EXE"), games},
      {game + "3rdparty.dat", install.game("3RDPARTY.DAT"), games},
      {game + "Start.Bat", install.game("START.BAT"), games},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ConfigRecord config = install.Config();
    config.AnsiTextFile = c.path;
    install.Configure(config);
    // Restores the counts for each case, so 5 and then 3 are expected every time.
    WriteBytes(install.prog("ventar.dat"), Data({{"Pond", 4}, {"Mill", 2}}));
    const std::string before = ReadBytes(c.file);
    FakeConsole console;
    EXPECT_EQ(RunProgram(*install.MakePlatform(console), {"Pond"}), kAccessDenied);
    EXPECT_NE(console.output.find("<15>Generating ANsI Text...\nRuntime error 5: creating " +
                                  c.path + ": access denied (" + c.why + ")\n"),
              std::string::npos)
        << console.output;
    // The data file and the history both change with a use, so they cannot be compared with their
    // old bytes.
    if (c.file != install.prog("ventar.dat") && c.file != install.prog("ventar.his")) {
      EXPECT_EQ(ReadBytes(c.file), before);
    }
    // The counts stay whole for the next pass.
    EXPECT_EQ(ReadBytes(install.prog("ventar.dat")), Data({{"Pond", 5}, {"Mill", 2}}));
    EXPECT_EQ(RunProgram(*install.MakePlatform(console), {"Mill"}), kAccessDenied);
    EXPECT_EQ(ReadBytes(install.prog("ventar.dat")), Data({{"Pond", 5}, {"Mill", 3}}));
    EXPECT_TRUE(PathExists(install.prog("text.asc")));
  }
  // Any other file is a bulletin, however it is reached.
  WriteBytes(install.prog("mine.ans"), "old");
  ConfigRecord config = install.Config();
  config.AnsiTextFile = prog + "mine.ans";
  install.Configure(config);
  FakeConsole console;
  EXPECT_EQ(RunProgram(*install.MakePlatform(console), {"Pond"}), 0) << console.output;
  const ActivityTable table =
      DecodeActivityTable(ReadBytes(install.prog("ventar.dat")), "ventar.dat");
  // The last case left Pond at 5 and Mill at 3. This pass makes Pond 6, so the total is 9, and the
  // old text of the file is replaced.
  EXPECT_EQ(ReadBytes(install.prog("mine.ans")),
            BulletinBytes(Bulletin::kNumbersAnsi, table, 6 + 3));
}

TEST_F(RecordUseTest, ModeIsChosenByTheWholeFirstArgumentInAnyCase) {
  // `records` tells whether the argument is taken as a module's name. CONFIGURE and maintenance
  // only begin like a mode and are counted; config and Maint are modes in whatever case.
  struct Case {
    std::string argument;
    bool records;
  } cases[] = {{"CONFIGURE", true}, {"MAINT2", true}, {"CONFIG2", true}, {"maintenance", true},
               {"config", false},   {"CoNfIg", false}, {"Maint", false}};
  for (const Case& c : cases) {
    // Without this, the file of an earlier case would hide that a mode records nothing.
    std::remove((dir / "ventar.dat").c_str());
    Record(c.argument);
    EXPECT_EQ(PathExists(dir / "ventar.dat"), c.records) << c.argument;
  }
}

}  // namespace
}  // namespace ventar
