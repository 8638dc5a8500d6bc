// The real program's --reset and --rank over a sample installation.
#include <gtest/gtest.h>

#include <algorithm>

#include "activity/bulletins.h"
#include "app/dispatch.h"
#include "config/count_tools.h"
#include "data/records.h"
#include "history/history.h"
#include "report/report.h"
#include "support/bulletin_bytes.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::ListDir;
using testing::ReadBytes;
using testing::WriteBytes;

// Runs the program with command words against a sample installation and judges it by exit status,
// output and the files it leaves. Runs share nothing but those files, so the order of calls within
// a test matters: uses build up counts, a reset or ranking acts on them, and a later use shows
// what the program makes of the result. Expected bulletins are built from a table and a total and
// compared byte for byte. The terminal test instead calls the program's entry point in this
// process with a scripted console, and the last test checks archive names without any
// installation.
class CountToolsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { install.Configure(); }
  ActivityTable Table() {
    // Decoded afresh at each call, so it shows the file as the latest run left it.
    return DecodeActivityTable(ReadBytes(install.prog("ventar.dat")), "ventar.dat");
  }
  // The program's directory but the program itself.
  std::vector<std::string> Files() {
    std::vector<std::string> files = ListDir(install.program_dir().path());
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // taken as the name.
    const std::string self = install.program().substr(install.program().find_last_of("\\/") + 1);
    files.erase(std::remove(files.begin(), files.end(), self), files.end());
    return files;
  }
  testing::RunResult Run(const std::vector<std::string>& args) {
    return testing::Run(install.program(), args);
  }

  // The framework builds a new fixture for each test, so no counts carry over from one test to
  // another.
  testing::Installation install{testing::Layout::kApart, testing::Binary::kCopied};
};

// Lines end in CR LF on Windows.
std::string Lines(const std::string& output) {
  std::string lines = output;
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  return lines;
}

TEST_F(CountToolsProcessTest, AResetKeepsTheOldCountsBesideAndTheNextUsesStartFresh) {
  // Pond ends with 2 uses and Mill with 1, so counts surviving the reset would show up in the
  // later total and names.
  for (const char* name : {"Pond", "Mill", "Pond"}) ASSERT_EQ(Run({name}).status, 0);
  const std::string old_counts = ReadBytes(install.prog("ventar.dat"));
  const std::string old_history = ReadBytes(install.prog("ventar.his"));
  const std::string bulletin = ReadBytes(install.prog("text.asc"));

  // Without a terminal it needs --yes, and a word it does not take is refused.
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--reset"}, {"--reset", "--yess"}}) {
    const testing::RunResult result = testing::RunKeepingErrorsApart(install.program(), refused);
    EXPECT_EQ(result.status, 64) << refused.back();
    // Position 0 means that the message opens with the refused option.
    EXPECT_EQ(Lines(result.errors).find("--reset: "), 0u) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  }
  // Neither refusal touched the counts.
  EXPECT_EQ(ReadBytes(install.prog("ventar.dat")), old_counts);

  const testing::RunResult reset = Run({"--reset", "--yes"});
  ASSERT_EQ(reset.status, 0) << reset.output;
  std::vector<std::string> archives;
  for (const std::string& file : Files()) {
    if (file.rfind("ventar-", 0) == 0) archives.push_back(file);
  }
  // Stops the test here, since archives[0] is read next.
  ASSERT_EQ(archives.size(), 2u);
  // Drops the four characters of ".dat"; both archives must share what remains.
  const std::string stamp = archives[0].substr(0, archives[0].size() - 4);
  // The time of the run is unknown, so only the length is checked: 22 characters, which leaves no
  // room for a number such as "-2" after the time.
  EXPECT_EQ(stamp.size(), std::string("ventar-YYYYMMDD-HHMMSS").size()) << stamp;
  EXPECT_EQ(archives, (std::vector<std::string>{stamp + ".dat", stamp + ".his"}));
  EXPECT_EQ(ReadBytes(install.prog(stamp + ".dat")), old_counts);
  EXPECT_EQ(ReadBytes(install.prog(stamp + ".his")), old_history);
  EXPECT_EQ(Lines(reset.output), "The counts start again; the old ones are kept in " + stamp +
                                     ".dat and " + stamp + ".his.\n");
  // The bulletins keep their last content until the next use.
  EXPECT_EQ(ReadBytes(install.prog("text.asc")), bulletin);

  // A second reset within the second keeps the first one's files.
  ASSERT_EQ(Run({"Arena"}).status, 0);
  // The use of Arena gave this reset something to archive. Whether or not the clock has moved on
  // to another second, the first archive must stay as it was.
  ASSERT_EQ(Run({"--reset", "--yes"}).status, 0);
  EXPECT_EQ(ReadBytes(install.prog(stamp + ".dat")), old_counts);

  ASSERT_EQ(Run({"Mill"}).status, 0);
  ASSERT_EQ(Table().size(), 1u);
  EXPECT_EQ(Table()[0].Name, "Mill");
  EXPECT_EQ(Table()[0].Uses, 1);
  EXPECT_EQ(ReadBytes(install.prog("text.asc")),
            testing::BulletinBytes(Bulletin::kNumbersAscii, Table(), 1));
  // The report's history begins with the new use.
  const std::string json = Run({"--report", "--format=json"}).output;
  // The comma belongs to the match: without it a total of 10 or 12 would pass too.
  EXPECT_NE(json.find("\"total\": 1,"), std::string::npos) << json;
  EXPECT_EQ(json.find("Pond"), std::string::npos) << json;
  // One name is left, Mill: Pond and Arena went with the two resets.
  EXPECT_EQ(SummarizeHistory(ReadBytes(install.prog("ventar.his")), {9999, 1, 1}).names.size(), 1u);
}

TEST_F(CountToolsProcessTest, NothingToResetOrRankIsSaidAndChangesNothing) {
  EXPECT_EQ(Lines(Run({"--reset", "--yes"}).output), "No counts yet: nothing was reset.\n");
  EXPECT_EQ(Lines(Run({"--rank"}).output), "No counts yet: nothing to rank.\n");
  const testing::RunResult refused =
      testing::RunKeepingErrorsApart(install.program(), {"--rank", "x"});
  EXPECT_EQ(refused.status, 64);
  EXPECT_EQ(Lines(refused.errors), "--rank: unknown word \"x\"; it takes no other words\n");
  // The exact list shows that none of the three runs made a counts file, a history or a bulletin;
  // the lock file is all they added.
  EXPECT_EQ(Files(), (std::vector<std::string>{"ventar.cfg", "ventar.lck"}));
}

TEST_F(CountToolsProcessTest, RankPutsTheRecordsInFallingOrderAndKeepsEveryCount) {
  // Equal counts keep their order; a record's every byte goes with it.
  std::string bytes;
  // Two ties, at 3 and at 1, show whether order is kept among equals, and the negative count must
  // come last.
  const ActivityTable table = {{"`2Old `0Mill", 3}, {"Tick", 1}, {"`0Pond", 16},
                               {"Neg", -2},         {"Tock", 1}, {"`@Arena", 3}};
  for (const ActivityRecord& record : table) {
    std::string encoded = EncodeActivity(record);
    // Marks each record with a byte that the decoded name and count do not show, so the test can
    // tell that whole records were moved.
    encoded[kActivityRecordSize - 3] = 'x';  // a byte past the name that is not significant
    bytes += encoded;
  }
  WriteBytes(install.prog("ventar.dat"), bytes);
  const testing::RunResult rank = Run({"--rank"});
  ASSERT_EQ(rank.status, 0) << rank.output;
  EXPECT_NE(Lines(rank.output).find("Ranked 6 modules by uses.\n"), std::string::npos);
  const ActivityTable ranked = {{"`0Pond", 16}, {"`2Old `0Mill", 3}, {"`@Arena", 3},
                                {"Tick", 1},    {"Tock", 1},         {"Neg", -2}};
  // The loop indexes both tables, so their sizes must agree first.
  ASSERT_EQ(Table().size(), ranked.size());
  for (size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(Table()[i].Name, ranked[i].Name) << i;
    EXPECT_EQ(Table()[i].Uses, ranked[i].Uses) << i;
  }
  EXPECT_EQ(ReadBytes(install.prog("ventar.dat")), RankedRecords(bytes));
  // Ranking what is already ranked changes nothing, which holds only if ties stay put.
  EXPECT_EQ(RankedRecords(RankedRecords(bytes)), RankedRecords(bytes));
  // The mark is still in the first record, now Pond's, which was third before.
  EXPECT_EQ(ReadBytes(install.prog("ventar.dat")).substr(kActivityRecordSize - 3, 1), "x");
  // The bulletins, which list records in file order, read as a ranking.
  const int64_t total = 16 + 3 + 3 + 1 + 1 - 2;
  // The negative count lowers the total, here to 22.
  EXPECT_EQ(ReadBytes(install.prog("text.asc")),
            testing::BulletinBytes(Bulletin::kNumbersAscii, ranked, total));
  EXPECT_EQ(ReadBytes(install.prog("graph.ans")),
            testing::BulletinBytes(Bulletin::kGraphAnsi, ranked, total));
  // A use after the ranking counts where the record now is.
  ASSERT_EQ(Run({"Tock"}).status, 0);
  EXPECT_EQ(Table()[4].Uses, 2);
}

TEST_F(CountToolsProcessTest, RankLeavesOutTheZeroRecordOfAnAppendAPowerCutCut) {
  // Below a negative count the zero record would rank as a nameless row.
  const ActivityTable table = {{"Neg", -2}, {"`0Pond", 16}};
  // Two real records followed by one of zero bytes, so the file is three records long.
  WriteBytes(install.prog("ventar.dat"),
             EncodeActivityTable(table) + std::string(kActivityRecordSize, '\0'));
  const testing::RunResult rank = Run({"--rank"});
  ASSERT_EQ(rank.status, 0) << rank.output;
  EXPECT_NE(Lines(rank.output).find("Ranked 2 modules by uses.\n"), std::string::npos);
  const ActivityTable ranked = {{"`0Pond", 16}, {"Neg", -2}};
  // Only two records remain: the zero one is removed from the file, not just left out of the count
  // in the message.
  EXPECT_EQ(ReadBytes(install.prog("ventar.dat")), EncodeActivityTable(ranked));
  EXPECT_EQ(ReadBytes(install.prog("text.asc")),
            testing::BulletinBytes(Bulletin::kNumbersAscii, ranked, 14));
}

class AskingConsole : public testing::FakeConsole {
 public:
  // Lets a reset without --yes reach the question instead of being refused.
  bool IsTerminal() const override { return true; }
};

// At a terminal the sysop is asked; other keys than Y and N do nothing.
TEST_F(CountToolsProcessTest, AtATerminalTheResetAsksFirst) {
  // There must be counts to reset, or the program would have nothing to ask about.
  ASSERT_EQ(Run({"Pond"}).status, 0);
  const std::vector<std::string> before = Files();
  // Escape and the end of the keys both count as no. The last string needs its length of 4, as a
  // plain literal would end at the zero byte. The accepting case must come last because it empties
  // the counts the others rely on.
  struct Case {
    std::string keys;
    bool reset;
  } cases[] = {{"xN", false}, {"\x1b", false}, {"", false}, {std::string("q\0Hy", 4), true}};
  for (const Case& c : cases) {
    AskingConsole console;
    console.AddKeys(c.keys);
    std::unique_ptr<Platform> platform = install.MakePlatform(console);
    // Declining is a normal end too, with status 0.
    EXPECT_EQ(RunProgram(*platform, {"--reset"}), 0) << c.keys;
    EXPECT_EQ(console.output.rfind("Reset all counts? [Y/N] ", 0), 0u) << console.output;
    // A reset adds two archives while the list keeps its other entries, so the total grows by
    // exactly 2.
    EXPECT_EQ(Files().size(), before.size() + (c.reset ? 2 : 0)) << c.keys;
    if (!c.reset) {
      EXPECT_NE(console.output.find("Nothing was reset."), std::string::npos) << console.output;
    }
  }
  EXPECT_EQ(Table().size(), 0u);
}

TEST(ResetArchiveName, IsTheMomentInDigits) {
  // Single digits are padded to two: month 3, day 9 and 07:05:00 give 0309-070500.
  EXPECT_EQ(ResetArchiveName({2024, 3, 9, 7, 5, 0}, ".dat"), "ventar-20240309-070500.dat");
  // A number passed last goes between the time and the extension, which tells apart archives of
  // the same second.
  EXPECT_EQ(ResetArchiveName({2024, 12, 31, 23, 59, 59}, ".his", 2),
            "ventar-20241231-235959-2.his");
}

}  // namespace
}  // namespace ventar
