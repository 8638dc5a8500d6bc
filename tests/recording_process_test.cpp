// The real program, copied into a fresh program directory, run as the
// game's node batch file runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "activity/bulletins.h"
#include "data/records.h"
#include "data/text.h"
#include "history/history.h"
#include "support/bulletin_bytes.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::BulletinBytes;
using testing::ListDir;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Lets one expected text serve systems where a program's output ends its lines with a carriage
// return and a line feed.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Starts the program as a separate process, so arguments, exit status and output pass through the
// operating system. The tests in this fixture share one layout: program, game and bulletins in a
// single directory.
class RecordingProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last four paths are the ANSI graph, the ASCII graph, the ANSI text and the ASCII text.
    Configure({dir.path(), "", dir / "graph.ans", dir / "graph.asc", dir / "text.ans",
               dir / "text.asc"});
  }
  void Configure(const ConfigRecord& config) { install.Configure(config); }
  ActivityTable Table() { return DecodeActivityTable(ReadBytes(dir / "ventar.dat"), "ventar.dat"); }

  // Declared before the two references below, which are bound to parts of it. The binary is a
  // copy, so the files it keeps beside itself land in the temporary directory.
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
};

TEST_F(RecordingProcessTest, WorkedExampleComesOutByteForByte) {
  testing::FakeConsole console;
  auto host = testing::MakeTestPlatform(program, console);
  // Taken before the first pass, as `last` is after the final one, so each history stamp must lie
  // between the two. Equal times are allowed, because a pass can end within the same second.
  const LocalTime first = host->LocalNow();
  for (const char* name : {"`2Old", "`0Pond", "`2Old", "`2Old"}) {
    testing::RunResult result = testing::Run(program, {name});
    ASSERT_EQ(result.status, 0) << result.output;
  }
  const LocalTime last = host->LocalNow();
  // The stored names are what the node batch file passed; the display
  // names of the worked example need the full record.
  ActivityTable table = Table();
  // Four passes give two records in the order of first use: Old with 3 and Pond with 1, a total of
  // 4. The colour codes are part of the stored name.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].Name, "`2Old");
  EXPECT_EQ(table[0].Uses, 3);
  EXPECT_EQ(table[1].Uses, 1);
  EXPECT_EQ(ReadBytes(dir / "text.ans"), BulletinBytes(Bulletin::kNumbersAnsi, table, 4));
  EXPECT_EQ(ReadBytes(dir / "text.asc"), BulletinBytes(Bulletin::kNumbersAscii, table, 4));
  EXPECT_EQ(ReadBytes(dir / "graph.ans"), BulletinBytes(Bulletin::kGraphAnsi, table, 4));
  EXPECT_EQ(ReadBytes(dir / "graph.asc"), BulletinBytes(Bulletin::kGraphAscii, table, 4));
  // Nothing but the program, its files and the bulletins.
  std::vector<std::string> expected = {"graph.ans",  "graph.asc",  "text.ans",   "text.asc",
                                       "ventar.cfg", "ventar.dat", "ventar.his", "ventar.lck"};
  std::vector<std::string> files = ListDir(dir.path());
  // The binary's file name depends on the platform, so it is taken out before the lists are
  // compared. The lock file is expected to remain after the passes.
  files.erase(std::remove(files.begin(), files.end(),
                          program.substr(program.find_last_of("\\/") + 1)),
              files.end());
  EXPECT_EQ(files, expected);
  // A line for each use, stamped by the host's clock as it ran.
  const std::string history = ReadBytes(dir / "ventar.his");
  std::vector<std::string> names;
  for (std::string_view line : SplitLineViews(history)) {
    if (line.empty()) continue;
    std::optional<HistoryEntry> entry = ParseHistoryLine(line);
    ASSERT_TRUE(entry) << line;
    EXPECT_LE(CivilSeconds(first), CivilSeconds(entry->when)) << line;
    EXPECT_LE(CivilSeconds(entry->when), CivilSeconds(last)) << line;
    names.emplace_back(entry->name);
  }
  // Unlike the table, the history keeps repeated names in the order of use.
  EXPECT_EQ(names, (std::vector<std::string>{"`2Old", "`0Pond", "`2Old", "`2Old"}));
  EXPECT_EQ(SummarizeHistory(history, last).damaged_lines, 0) << history;
}

TEST_F(RecordingProcessTest, AnEmptyBulletinPathIsToldAfterTheOthersAndNeverWrittenOut) {
  // Standard output may be a caller's session: the bulletin stays out.
  Configure({dir.path(), "", "", dir / "graph.asc", "", dir / "text.asc"});
  testing::RunResult result = testing::Run(program, {"Pond"});
  EXPECT_EQ(result.status, kDiskReadError);
  const std::string cfg = dir / "ventar.cfg";
  // The complete output is compared, so a bulletin sent to standard output by mistake would show
  // up here. The two good bulletins are announced first, then the empty paths are told, text
  // before graph.
  EXPECT_EQ(WithoutCarriageReturns(result.output),
            "Generating ASCII Text...\n"
            "Generating ASCII Graph...\n"
            "Runtime error 100: reading the ANsI Text bulletin's path in " + cfg +
                ": disk read error (empty path)\n"
                "Runtime error 100: reading the ANsI Graph bulletin's path in " + cfg +
                ": disk read error (empty path)\n");
  EXPECT_EQ(ReadBytes(dir / "text.asc"), BulletinBytes(Bulletin::kNumbersAscii, {{"Pond", 1}}, 1));
  EXPECT_EQ(ReadBytes(dir / "graph.asc"), BulletinBytes(Bulletin::kGraphAscii, {{"Pond", 1}}, 1));
  // The error sets the exit status, but the use has been counted all the same.
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivity({"Pond", 1}));
}

TEST_F(RecordingProcessTest, AConfigurationWithoutAGameDirectoryCountsTheUseAndWritesNoBulletin) {
  ConfigRecord no_game_dir = install.Config();
  no_game_dir.LordPath = "";
  // The first is a record of zero bytes, the second an ordinary configuration with just the game
  // directory cleared. Both must lead to the same message. A configuration that is missing
  // altogether is different: that pass ends with status 0.
  const std::string cases[] = {std::string(kConfigRecordSize, '\0'), EncodeConfig(no_game_dir)};
  for (const std::string& cfg : cases) {
    for (const char* bulletin : {"text.ans", "text.asc", "graph.ans", "graph.asc"}) {
      std::filesystem::remove(dir / bulletin);
    }
    // Each round starts without a data file, so a count of 1 is right both times.
    std::filesystem::remove(dir / "ventar.dat");
    WriteBytes(dir / "ventar.cfg", cfg);
    testing::RunResult result = testing::Run(program, {"Pond"});
    EXPECT_EQ(result.status, kDiskReadError);
    EXPECT_EQ(WithoutCarriageReturns(result.output),
              "Runtime error 100: reading " + (dir / "ventar.cfg") +
                  ": disk read error (its game directory field is empty)\n");
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivity({"Pond", 1}));
    for (const char* bulletin : {"text.ans", "text.asc", "graph.ans", "graph.asc"}) {
      EXPECT_FALSE(testing::PathExists(dir / bulletin)) << bulletin;
    }
  }
}

TEST_F(RecordingProcessTest, AHistoryThatIsNoFileIsToldAfterTheBulletins) {
  // A directory of this name cannot be opened as a file, so adding the history line must fail.
  std::filesystem::create_directory(dir / "ventar.his");
  testing::RunResult result = testing::Run(program, {"Pond"});
  EXPECT_EQ(result.status, kAccessDenied);
  const std::string out = WithoutCarriageReturns(result.output);
  const size_t told = out.find("Runtime error 5: ");
  ASSERT_NE(told, std::string::npos) << out;
  EXPECT_NE(out.find("ventar.his", told), std::string::npos) << out;
  // If the graph had not been announced, find would return npos, which is larger than any
  // position, and the check would fail as it should.
  EXPECT_LT(out.find("Generating ASCII Graph..."), told) << out;
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivity({"Pond", 1}));
  EXPECT_EQ(ReadBytes(dir / "graph.asc"), BulletinBytes(Bulletin::kGraphAscii, {{"Pond", 1}}, 1));
}

// The expected tables are in the order of first use, so Fishing comes before Fish in the second
// case. In the last one the three arguments agree in their first 59 characters and share one
// record with 3 uses.
TEST(RecordingProcessNames, EachNameIsCountedUnderItself) {
  // Names that begin alike, in the orders a board sees them.
  struct Case {
    std::vector<std::string> uses;
    ActivityTable counted;
  } cases[] = {
      {{"Fish", "Fishing", "Fishing"}, {{"Fish", 1}, {"Fishing", 2}}},
      {{"Fishing", "Fish", "Fishing", "Fishing"}, {{"Fishing", 3}, {"Fish", 1}}},
      {{"Mod1", "Mod10", "Mod19", "Mod100", "Mod199", "Mod1", "Mod500", "Mod10"},
       {{"Mod1", 2}, {"Mod10", 2}, {"Mod19", 1}, {"Mod100", 1}, {"Mod199", 1}, {"Mod500", 1}}},
      {{std::string(59, 'L') + "ong", std::string(59, 'L') + "onger", std::string(59, 'L')},
       {{std::string(59, 'L'), 3}}},
  };
  for (const Case& c : cases) {
    // A new directory for each case makes its counts start from nothing.
    TempDir dir;
    const std::string program = testing::InstallBinary(dir.path());
    for (const std::string& name : c.uses) {
      testing::RunResult result = testing::Run(program, {name});
      ASSERT_EQ(result.status, 0) << name << "\n" << result.output;
    }
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivityTable(c.counted)) << c.uses[0];
  }
}

TEST(RecordingProcessNames, AFileWhereAShortNameTookALongOnesUsesStaysReadable) {
  // Written by the earlier rule: Fish holds two uses of Fishing.
  TempDir dir;
  const std::string program = testing::InstallBinary(dir.path());
  // The uses already given to Fish are not moved. Fishing gets a record of its own, which goes
  // from 1 to 2, Mod1 goes from 40 to 41, and the new records follow in the order they were first
  // used.
  WriteBytes(dir / "ventar.dat", EncodeActivityTable({{"Fish", 3}, {"Mod1", 40}}));
  for (const char* name : {"Fishing", "Mod1", "Mod12", "Fishing"}) {
    testing::RunResult result = testing::Run(program, {name});
    ASSERT_EQ(result.status, 0) << name << "\n" << result.output;
  }
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"),
            EncodeActivityTable({{"Fish", 3}, {"Mod1", 41}, {"Fishing", 2}, {"Mod12", 1}}));
}

TEST(RecordingProcessByAnotherName, TheProgramsFilesReachedAnotherWayAreNeverBulletins) {
  // The program knows its own path fully resolved; the sysop named its
  // directory another way (a symbolic link, the short name).
  testing::Installation install(testing::Layout::kApart, testing::Binary::kCopied);
  WriteBytes(install.game("lord.exe"), "");
  const std::string prog = testing::AnotherNameOf(install.program_dir().path());
  // Without another name for the directory, the paths below would be the plain ones and prove
  // nothing about identity.
  ASSERT_NE(prog, "");
  // The directory's path ends with its separator, so what remains is the bare file name.
  const std::string program_name = install.program().substr(install.program_dir().path().size());
  ConfigRecord config = install.Config();
  config.AnsiTextFile = prog + "ventar.dat";
  config.AsciiGraphFile = prog + program_name;
  install.Configure(config);
  const std::string program_bytes = ReadBytes(install.program());
  // The second pass shows that the first left a readable data file: the count must go on to 2.
  // Both refusals are told in the same pass, so the first does not end it.
  for (int uses = 1; uses <= 2; ++uses) {
    testing::RunResult result = testing::Run(install.program(), {"Pond"});
    EXPECT_EQ(result.status, kAccessDenied) << result.output;
    for (const std::string& path : {config.AnsiTextFile, config.AsciiGraphFile}) {
      EXPECT_NE(result.output.find("Runtime error 5: creating " + path +
                                   ": access denied (one of Ventar's own files)"),
                std::string::npos)
          << result.output;
    }
    ASSERT_EQ(ReadBytes(install.prog("ventar.dat")), EncodeActivity({"Pond", int16_t(uses)}));
  }
  // The binary was the target of the ASCII graph and must be unchanged, while the ASCII text, with
  // its ordinary path, has been written.
  EXPECT_EQ(ReadBytes(install.program()), program_bytes);
  EXPECT_EQ(ReadBytes(install.prog("text.asc")),
            BulletinBytes(Bulletin::kNumbersAscii, {{"Pond", 2}}, 2));
}

TEST_F(RecordingProcessTest, ConcurrentPassesLoseNoUpdate) {
  const std::vector<std::string> names = {"Pond", "Mill", "Forest", "Tavern"};
  // 32 threads share 4 names, so 8 threads count each name, 25 times each: 200 uses a name and 800
  // in total.
  const int kPasses = 32, kRounds = 25;
  std::vector<std::thread> passes;
  // Sized before the threads start, and each thread writes to its own element, so no lock is
  // needed.
  std::vector<std::string> failures(kPasses);
  for (int p = 0; p < kPasses; ++p) {
    // `p` is captured by value, because the loop goes on changing it while the thread runs.
    passes.emplace_back([&, p] {
      for (int r = 0; r < kRounds; ++r) {
        testing::RunResult result = testing::Run(program, {names[p % names.size()]});
        if (result.status != 0) {
          failures[p] += "status " + std::to_string(result.status) + ": " + result.output;
        }
      }
    });
  }
  // The threads must be done before their failures and the files are read.
  for (std::thread& t : passes) t.join();
  for (int p = 0; p < kPasses; ++p) EXPECT_EQ(failures[p], "") << "pass " << p;

  std::map<std::string, int> counts;
  // Sums records of the same name. The size check that follows then makes sure that no damaged or
  // foreign name has got in.
  for (const ActivityRecord& record : Table()) counts[record.Name] += record.Uses;
  ASSERT_EQ(counts.size(), names.size());
  for (const std::string& name : names) {
    EXPECT_EQ(counts[name], kPasses / static_cast<int>(names.size()) * kRounds) << name;
  }
  // The bulletin must show the final table with its 800 uses, so a slower pass with older counts
  // must not have replaced a newer bulletin.
  EXPECT_EQ(ReadBytes(dir / "text.asc"),
            BulletinBytes(Bulletin::kNumbersAscii, Table(), kPasses * kRounds));
  // And a whole line of the history for each pass, all of the last minutes.
  testing::FakeConsole console;
  // Read after the last pass, so the uses lie within the seven days that uses_7d covers.
  const LocalTime now = testing::MakeTestPlatform(program, console)->LocalNow();
  HistorySummary history = SummarizeHistory(ReadBytes(dir / "ventar.his"), now);
  EXPECT_EQ(history.damaged_lines, 0);
  for (const std::string& name : names) {
    EXPECT_EQ(history.For(name).uses_7d, kPasses / static_cast<int>(names.size()) * kRounds)
        << name;
  }
}

}  // namespace
}  // namespace ventar
