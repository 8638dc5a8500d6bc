/*
 * Checks the screen that lists the counted modules and deletes them by number, along with the
 * parser for those numbers. Listing writes a data file with numbered modules; each test queues
 * keys, runs EditListing and compares the console's text and the bytes on disk. A deletion works
 * on the data file and on the history beside it, so the tests look at both. The numbers shown are
 * positions in the file, which means that they move up after a deletion.
 */
#include "config/listing_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/records.h"
#include "history/history.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Accepted are blanks in front, at most one sign, then decimal digits or "$" with hexadecimal
// ones, and nothing after them: "-$10" is -16 and "$ff" is 15 * 16 + 15 = 255. A tab does not
// count as a blank. A value beyond 64 bits gives no number rather than a wrapped one, which might
// name a real record.
TEST(ParseRecordNumber, AcceptsOnlyAWholeNumber) {
  struct Case {
    const char* text;
    std::optional<int64_t> number;
  } cases[] = {
      {"3", 3},
      {"  12", 12},
      {"+7", 7},
      {"-4", -4},
      {"0", 0},
      {"007", 7},
      {"$A", 10},
      {"$ff", 255},
      {"-$10", -16},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},  // too large to hold
      {"$10000000000000000", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"3 ", std::nullopt},
      {"3x", std::nullopt},
      {"x3", std::nullopt},
      {"1.5", std::nullopt},
      {"$G", std::nullopt},
      {"12$", std::nullopt},
      {"+-1", std::nullopt},
      {"\t3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRecordNumber(c.text), c.number) << c.text;
}

// Program and data share one directory here. The console stands before the platform because the
// platform is built with it.
struct Listing {
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kPathOnly,
                                "VENTAR.EXE"};
  const TempDir& program = install.root();
  FakeConsole console;
  std::unique_ptr<Platform> platform;

  Listing() : platform(install.MakePlatform(console)) {}
  std::string DataName() const { return program / "ventar.dat"; }
  // Record i is named after its number and has 3 * i uses, so a record that moved or got mixed up
  // can be told from its neighbours. Number 10 becomes "`0Module 10" with 30 uses. Whatever the
  // file held before is replaced.
  void Record(int count) {
    ActivityTable table;
    for (int i = 1; i <= count; ++i) {
      table.push_back({"`" + std::to_string(i % 10) + "Module " + std::to_string(i),
                       static_cast<int16_t>(i * 3)});
    }
    WriteBytes(DataName(), EncodeActivityTable(table));
  }
  ActivityTable Saved() { return DecodeActivityTable(ReadBytes(DataName()), DataName()); }
};

const char kCommands[] =
    "\n<2>(<5>D<2>)elete IGM from Ventar's Listing  <2>(<5>L<2>)ist  <2>(<5>Q<2>)uit\n";
const char kOutOfRange[] = "<2>Number out of range.\n\n";
const char kMore[] = "<2><<10>MORE<2>>";

// One blank less from 10 on keeps the closing brackets in one column for numbers of one or two
// digits.
std::string Line(int j, const std::string& coded_name) {
  return std::string(j < 10 ? "   <2>(<10>" : "  <2>(<10>") + std::to_string(j) + "<2>) " +
         coded_name + "\n";
}

// With 41 records the pause comes after 20 and after 40, but not after the last one. Each of the
// two listings therefore takes two keys, "a" "b" and "x" "y".
TEST(EditListing, ListsWithNumbersAlignedAndPausesAfterEachTwenty) {
  Listing l;
  l.Record(41);
  l.console.AddKeys("l" "a" "b" "L" "x" "y" "q");
  EditListing(*l.platform, l.install.files());

  std::string listing;
  for (int j = 1; j <= 41; ++j) {
    // The colour code "`0" is shown as colour 10, the codes 1 to 9 as their own number; so module
    // 20 starts with <10> and module 21 with <1>.
    listing += Line(j, "<" + std::to_string(j % 10 == 0 ? 10 : j % 10) + ">Module " +
                           std::to_string(j));
    if (j % 20 == 0) listing += std::string(kMore) + "\n";
  }
  EXPECT_EQ(l.console.output,
            "<clear>" + std::string(kCommands) + listing + kCommands + listing + kCommands);
  EXPECT_NE(listing.find("   <2>(<10>9<2>) "), std::string::npos);
  EXPECT_NE(listing.find("  <2>(<10>10<2>) "), std::string::npos);
  EXPECT_TRUE(l.console.AllKeysRead());
}

// Module 2 moves up to number 1 but keeps its name, its colour and its uses.
TEST(EditListing, DeletesByNumberAndKeepsTheOthersInOrder) {
  Listing l;
  l.Record(3);
  const ActivityTable before = l.Saved();
  l.console.AddKeys("d1\rLq");
  EditListing(*l.platform, l.install.files());

  ActivityTable after = l.Saved();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].Name, before[1].Name);
  EXPECT_EQ(after[0].Uses, before[1].Uses);
  EXPECT_EQ(after[1].Name, before[2].Name);
  // The file is compared byte by byte, so nothing of the deleted record may be left behind at the
  // end.
  EXPECT_EQ(ReadBytes(l.DataName()), EncodeActivity(before[1]) + EncodeActivity(before[2]));
  EXPECT_EQ(l.console.output, "<clear>" + std::string(kCommands) +
                                  "\n<2>Which IGM (#)?<15> 1\n" + kCommands +
                                  Line(1, "<2>Module 2") + Line(2, "<3>Module 3") + kCommands);
}

// The history goes with the counts: after a deletion the report shows no
// more uses in 7 or 30 days than the module counted anew.
TEST(EditListing, ADeletionTakesTheModulesLinesOutOfTheHistory) {
  Listing l;
  l.Record(3);  // "`1Module 1", "`2Module 2", "`3Module 3"
  const std::string his = l.program / "ventar.his";
  // What has to survive: another module's line, a line that cannot be read, and a name that
  // differs from the deleted one just in the case of a letter.
  const std::string kept = HistoryLine({2024, 3, 1, 9, 0, 0}, "`2Module 2") + "damaged\r\n" +
                           HistoryLine({2024, 3, 2, 9, 0, 0}, "`1module 1");
  // The deleted module has a line before the kept ones and one after them, so both ends of the
  // file are tested.
  WriteBytes(his, HistoryLine({2024, 3, 1, 8, 0, 0}, "`1Module 1") + kept +
                      HistoryLine({2024, 3, 3, 9, 0, 0}, "`1Module 1"));
  l.console.AddKeys("d1\rq");
  EditListing(*l.platform, l.install.files());
  // Its lines alone: a name that differs in case, a damaged line stay.
  EXPECT_EQ(ReadBytes(his), kept);
  EXPECT_EQ(l.Saved().size(), 2u);

  // A module whose name another record still has keeps its lines; one
  // without lines leaves the history as it was.
  l.Record(2);
  // Now two records bear the name "`2Module 2", at numbers 2 and 3.
  WriteBytes(l.DataName(), ReadBytes(l.DataName()) + EncodeActivity({"`2Module 2", 1}));
  // The first deletion takes number 2, whose name lives on in the other record, so its history
  // line stays. The second takes "`1Module 1", which has no line left.
  l.console.AddKeys("d2\rd1\rq");
  EditListing(*l.platform, l.install.files());
  EXPECT_EQ(ReadBytes(his), kept);
  ASSERT_EQ(l.Saved().size(), 1u);
  EXPECT_EQ(l.Saved()[0].Name, "`2Module 2");
}

// Zero, one past the end, a negative number, one too large to hold and text that is no number all
// get the same answer, and the menu line follows without a pause.
TEST(EditListing, EveryKindOfBadNumberLeavesTheFileAlone) {
  Listing l;
  l.Record(3);
  const std::string before = ReadBytes(l.DataName());
  const char* bad[] = {"0", "4", "99999999999999999999", "-1", "", "abc", "2 ", "$"};
  std::string keys;
  std::string expected = "<clear>" + std::string(kCommands);
  for (const char* typed : bad) {
    keys += std::string("D") + typed + "\r";
    expected += "\n<2>Which IGM (#)?<15> " + std::string(typed) + "\n" + kOutOfRange + kCommands;
  }
  // After the refusals one odd but valid number, blanks, a plus sign and hexadecimal 3, shows that
  // the editor still works.
  l.console.AddKeys(keys + "D  +$3\rQ");
  EditListing(*l.platform, l.install.files());
  EXPECT_EQ(l.console.output, expected + "\n<2>Which IGM (#)?<15>   +$3\n" + kCommands);
  // The third record was the last, so the file must be the first two records of the old one,
  // unchanged.
  EXPECT_EQ(ReadBytes(l.DataName()), before.substr(0, 2 * kActivityRecordSize));
}

// Once the list is empty the editor stays open: "L" prints nothing, and number 1 is now out of
// range.
TEST(EditListing, DeletingTheLastRecordLeavesAnEmptyFile) {
  Listing l;
  l.Record(1);
  l.console.AddKeys("D1\rLD1\rQ");
  EditListing(*l.platform, l.install.files());
  EXPECT_EQ(ReadBytes(l.DataName()), "");
  EXPECT_EQ(l.console.output, "<clear>" + std::string(kCommands) + "\n<2>Which IGM (#)?<15> 1\n" +
                                  kCommands + kCommands + "\n<2>Which IGM (#)?<15> 1\n" +
                                  kOutOfRange + kCommands);

  // Opened again, the empty file lists nothing.
  FakeConsole again("LQ");
  auto platform = l.install.MakePlatform(again);
  EditListing(*platform, l.install.files());
  EXPECT_EQ(again.output, "<clear>" + std::string(kCommands) + kCommands);
}

// Listing the 89 records left pauses after 20, 40, 60 and 80, hence four "x". Number 85 is index
// 84, so index 83 stays where it was and the old index 85 moves down to 84.
TEST(EditListing, KeepsEveryRecordOfALongFile) {
  Listing l;
  l.Record(90);
  const ActivityTable before = l.Saved();
  l.console.AddKeys("D85\rLxxxxQ");
  EditListing(*l.platform, l.install.files());
  ActivityTable after = l.Saved();
  ASSERT_EQ(after.size(), 89u);
  EXPECT_EQ(after[83].Name, before[83].Name);
  EXPECT_EQ(after[84].Name, before[85].Name);
  EXPECT_EQ(after[88].Name, before[89].Name);
  EXPECT_NE(l.console.output.find(Line(89, "<10>Module 90")), std::string::npos);
}

TEST(EditListing, ADeletionKeepsUsesRecordedSinceTheScreenOpened) {
  Listing l;
  l.Record(2);
  // A recording pass appends a module while the sysop reads the listing.
  l.console.AddKeys("L");
  FakeConsole& console = l.console;
  // Passes everything on to the fake console, but runs before_delete between reading a "D" and
  // handing it to the editor. The file thus changes after the listing was shown and before the
  // deletion begins.
  struct Interleave : Console {
    Console& inner;
    std::function<void()> before_delete;
    explicit Interleave(Console& c) : inner(c) {}
    void Write(std::string_view b) override { inner.Write(b); }
    void SetForeground(int c) override { inner.SetForeground(c); }
    void EndLine() override { inner.EndLine(); }
    void ClearScreen() override { inner.ClearScreen(); }
    int ReadKey() override {
      int key = inner.ReadKey();
      if (key == 'D' && before_delete) before_delete();
      return key;
    }
    bool IsTerminal() const override { return false; }
  } interleave(console);
  // What the other pass leaves on disk: both old records and a new one behind them.
  ActivityTable grown = l.Saved();
  grown.push_back({"Newcomer", 1});
  interleave.before_delete = [&] { WriteBytes(l.DataName(), EncodeActivityTable(grown)); };
  // A second platform is needed, as the one in Listing is tied to the console without the hook.
  auto platform = l.install.MakePlatform(interleave);
  console.AddKeys("D1\rLQ");
  EditListing(*platform, l.install.files());
  // Of three records two remain. Had the editor written back the list it read at the start, the
  // newcomer would be lost.
  ActivityTable after = l.Saved();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].Name, "Newcomer");
  EXPECT_NE(console.output.find(Line(2, "Newcomer")), std::string::npos);
}

// No data file exists at all, unlike the empty one above: the editor shows a message, waits for
// one key and returns without a menu.
TEST(EditListing, WithoutRecordsAsksForACoupleOfRunsFirst) {
  Listing l;
  l.console.AddKeys("z");
  EditListing(*l.platform, l.install.files());
  EXPECT_EQ(l.console.output, "<2>Please let Ventar run a couple of times first.\n" +
                                  std::string(kMore));
  EXPECT_TRUE(l.console.AllKeysRead());
}

}  // namespace
}  // namespace ventar

namespace ventar {
namespace {

TEST(EditListing, AnyOtherKeyShowsTheMenuLineAgain) {
  Listing l;
  l.Record(1);
  // Three bytes but two keys, since the zero and the "P" belong together; with the line shown at
  // the start that makes three menu lines.
  l.console.AddKeys(std::string("z\0P", 3) + "q");  // a letter and a cursor key
  EditListing(*l.platform, l.install.files());
  EXPECT_EQ(l.console.output,
            "<clear>" + std::string(kCommands) + kCommands + kCommands);
}

}  // namespace
}  // namespace ventar
