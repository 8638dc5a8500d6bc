/*
 * Pins down, byte for byte, the numbers and graph bulletins made from a table of modules and their
 * uses, each in an ANSI and an ASCII form. Expected texts are built from small helpers for line
 * ends, blanks and the escape character, and compared with what BulletinBytes gives for a
 * bulletin, a table and a total. The total is passed beside the table, so the shares and the
 * graph's scale rest on that argument. The scale, bar length and axis arithmetic is also checked
 * directly, without any text around it.
 */
#include "activity/bulletins.h"

#include <gtest/gtest.h>

#include <iterator>

#include "support/bulletin_bytes.h"

namespace ventar {
namespace {

using testing::BulletinBytes;

const std::string E = "\x1b";
const std::string kCrLf = "\r\n";

// With the total of 4 that the tests pass, the shares are 75 and 25 percent. The graph's scale is
// also 4, so the bars are 3 * 50 / 4 = 37 and 1 * 50 / 4 = 12 characters, fractions dropped.
ActivityTable WorkedExample() { return {{"`2Old `0Mill", 3}, {"`0Pond", 1}}; }

std::string Line(const std::string& text) { return text + kCrLf; }
std::string Sp(size_t n) { return std::string(n, ' '); }

TEST(Bulletins, EachOfTheFourOnceInTheOrderAPassWritesThem) {
  // The record lists the graph paths before the numbers paths, while the pass writes the numbers
  // first. Four different file names show that each form's member pointer picks its own field.
  const ConfigRecord config{"C:\\LORD\\", "C:\\LORD\\START.BAT", "g.ans",
                            "g.asc",      "t.ans",                "t.asc"};
  struct Expected {
    Bulletin bulletin;
    const char* path;
    const char* message;
  } expected[] = {{Bulletin::kNumbersAnsi, "t.ans", "`%Generating ANsI Text..."},
                  {Bulletin::kNumbersAscii, "t.asc", "`%Generating ASCII Text..."},
                  {Bulletin::kGraphAnsi, "g.ans", "`%Generating ANsI Graph..."},
                  {Bulletin::kGraphAscii, "g.asc", "`%Generating ASCII Graph..."}};
  ASSERT_EQ(std::size(kBulletinForms), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(kBulletinForms[i].bulletin, expected[i].bulletin) << i;
    EXPECT_EQ(config.*kBulletinForms[i].path, expected[i].path) << i;
    EXPECT_STREQ(kBulletinForms[i].message, expected[i].message) << i;
  }
}

TEST(NumbersBulletin, WorkedExampleAscii) {
  std::string expected = Line(Sp(25) + "Ventar - The Numbers") + Line("") +
                         Line("    #       %              In-Game Module Name") +
                         Line("  -----    ---    " + std::string(59, '-')) +
                         Line("     3      75      Old Mill") + Line("     1      25      Pond");
  EXPECT_EQ(BulletinBytes(Bulletin::kNumbersAscii, WorkedExample(), 4), expected);
}

TEST(NumbersBulletin, WorkedExampleAnsi) {
  // A name is padded to 60 visible characters, its colour codes not counted: "Old Mill" gets 52
  // blanks and "Pond" 56. The padding comes before the closing colour sequence.
  std::string expected =
      Line(E + "[0;1m" + Sp(25) + "Ventar - The Numbers") + Line("") +
      Line("    " + E + "[0;1;35m#       " + E + "[0;1m%              " + E +
           "[0;1;32mIn-Game Module Name") +
      Line("  " + E + "[0;32m-----    ---    " + std::string(59, '-')) +
      Line(E + "[0;32m     3     " + E + "[0;1;36m 75     " + E + "[0;1m" + E + "[0;32mOld " + E +
           "[0;1;32mMill" + Sp(52) + E + "[0;32m") +
      Line(E + "[0;32m     1     " + E + "[0;1;36m 25     " + E + "[0;1m" + E + "[0;1;32mPond" +
           Sp(56) + E + "[0;32m");
  EXPECT_EQ(BulletinBytes(Bulletin::kNumbersAnsi, WorkedExample(), 4), expected);
}

// The record lines of the ASCII numbers bulletin: header is four lines.
std::vector<std::string> RecordLines(const std::string& bulletin) {
  // Each line must end in CR LF, the last one too, because `end + 2` steps over that pair. The
  // text needs at least the four header lines for `begin() + 4`.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bulletin.size()) {
    size_t end = bulletin.find(kCrLf, start);
    lines.push_back(bulletin.substr(start, end - start));
    start = end + 2;
  }
  return {lines.begin() + 4, lines.end()};
}

// Uses take at least four places after two blanks, so 12345 pushes the rest of its line one place
// right. Percentages drop their fraction: 9999 of 10000 is 99, and 1 of 10000 is 0. A negative
// count lowers the total, so with -3 and 5 the total is 2 and the shares are -150 and 250.
TEST(NumbersBulletin, UsesAndPercentFields) {
  struct Case {
    ActivityTable table;
    int64_t total;
    std::vector<std::string> lines;
  } cases[] = {
      {{{"A", 7}}, 7, {"     7     100      A"}},
      {{{"A", 1}, {"B", 1}, {"C", 1}}, 3,
       {"     1      33      A", "     1      33      B", "     1      33      C"}},
      {{{"A", 500}, {"B", 500}}, 1000, {"   500      50      A", "   500      50      B"}},
      {{{"Full", 9999}, {"B", 1}}, 10000, {"  9999      99      Full", "     1       0      B"}},
      {{{"Wide", 12345}}, 12345, {"  12345     100      Wide"}},
      {{{"Neg", -3}, {"B", 5}}, 2, {"    -3     -150      Neg", "     5     250      B"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordLines(BulletinBytes(Bulletin::kNumbersAscii, c.table, c.total)), c.lines)
        << c.lines[0];
  }
}

TEST(NumbersBulletin, NonPositiveTotalFromADamagedFileDoesNotDivideByZero) {
  EXPECT_EQ(RecordLines(BulletinBytes(Bulletin::kNumbersAscii, {{"A", 0}}, 0)),
            std::vector<std::string>{"     0       0      A"});
}

TEST(GraphBulletin, WorkedExample) {
  std::string axis_numbers = Sp(17) + "   0" + Sp(6) + "   1" + Sp(6) + "   2" + Sp(6) + "   3" +
                             Sp(6) + "   4" + Sp(6) + "   4";
  // The corner stands under the bars' left edge and the marks at bar columns 5, 15, 25, 35, 45 and
  // 55. As 50 columns are the whole scale, they stand for 0.1, 0.3 and so on up to 1.1 times it.
  std::string ansi_axis = Sp(11) + E + "[0;32m" + Sp(3) + "\xC0" + std::string(4, '\xC4');
  for (int i = 0; i < 5; ++i) ansi_axis += "\xC2" + std::string(9, '\xC4');
  ansi_axis += "\xBF";
  std::string ansi =
      Line(E + "[0;1m" + Sp(25) + "Ventar - The Graph") + Line("") +
      Line("  " + E + "[0;32m Old Mill  " + E + "[0;32m " + E + "[0;1;32m\xB3" + E + "[0;1m" +
           std::string(37, '\xDF')) +
      Line("  " + E + "[0;32m       " + E + "[0;1;32mPond" + E + "[0;32m " + E + "[0;1;32m\xB3" +
           E + "[0;1m" + std::string(12, '\xDF')) +
      Line(ansi_axis) + Line(axis_numbers);
  EXPECT_EQ(BulletinBytes(Bulletin::kGraphAnsi, WorkedExample(), 4), ansi);

  // Labels are right-aligned to end at column 13, so the edges of both bars and the axis line up
  // at the same column.
  std::string ascii =
      Line(Sp(25) + "Ventar - The Graph") + Line("") +
      Line(Sp(5) + "Old Mill \xB3" + std::string(37, '*')) +
      Line(Sp(9) + "Pond \xB3" + std::string(12, '*')) +
      Line(Sp(14) + "|----+----+----+----+----+----+----+----+----+----+----|") + Line(axis_numbers);
  EXPECT_EQ(BulletinBytes(Bulletin::kGraphAscii, WorkedExample(), 4), ascii);
}

// The scale is the total plus a tenth of it, fraction dropped: 10 gives 11, but 5 stays 5. A bar
// is uses * 50 / scale, cut down: 400 of 550 gives 36. Axis numbers are odd tenths of the scale
// with halves rounded up: for 11, 5.5 becomes 6 and 12.1 becomes 12.
TEST(GraphBulletin, ScaleBarsAndAxisAtTheListedTotals) {
  struct Case {
    int64_t uses, total, scale, bar;
    std::array<int64_t, 6> axis;
  } cases[] = {
      {1, 1, 1, 50, {0, 0, 1, 1, 1, 1}},
      {10, 10, 11, 45, {1, 3, 6, 8, 10, 12}},
      {5, 5, 5, 50, {1, 2, 3, 4, 5, 6}},
      {1, 100, 110, 0, {11, 33, 55, 77, 99, 121}},
      {400, 500, 550, 36, {55, 165, 275, 385, 495, 605}},
      {10000, 10000, 11000, 45, {1100, 3300, 5500, 7700, 9900, 12100}},
      {-7, 3, 3, 0, {0, 1, 2, 2, 3, 3}},  // a damaged negative count draws no bar
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphScale(c.total), c.scale) << c.total;
    EXPECT_EQ(BarLength(c.uses, c.scale), c.bar) << c.uses << "/" << c.total;
    EXPECT_EQ(AxisNumbers(c.scale), c.axis) << c.total;
  }
  EXPECT_EQ(GraphScale(0), 1);  // never a division by zero
}

TEST(GraphBulletin, WideLastAxisNumberShiftsNothingBeforeIt) {
  std::string bulletin = BulletinBytes(Bulletin::kGraphAscii, {{"A", 10000}}, 10000);
  std::string expected_tail = Sp(17) + "1100" + Sp(6) + "3300" + Sp(6) + "5500" + Sp(6) + "7700" +
                              Sp(6) + "9900" + Sp(6) + "12100" + kCrLf;
  EXPECT_EQ(bulletin.substr(bulletin.size() - expected_tail.size()), expected_tail);
}

TEST(GraphBulletin, AsciiLabelIsWrittenWholeAndZeroBarEndsTheLine) {
  // The 99 uses of B bring the total to 100 and the scale to 110, so one use gives 50 / 110, a bar
  // of no characters. The ASCII form keeps all 12 letters of the long label; the ANSI form cuts it
  // to 10.
  const ActivityTable table = {{"Dragonslayer", 1}, {"B", 99}};
  std::string bulletin = BulletinBytes(Bulletin::kGraphAscii, table, 100);
  EXPECT_NE(bulletin.find(Line(Sp(3) + "Dragonslayer \xB3")), std::string::npos);
  std::string ansi = BulletinBytes(Bulletin::kGraphAnsi, table, 100);
  EXPECT_NE(ansi.find("Dragonslay" + E + "[0;32m " + E + "[0;1;32m\xB3" + E + "[0;1m" + kCrLf),
            std::string::npos);
}

}  // namespace
}  // namespace ventar
