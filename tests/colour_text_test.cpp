/*
 * Checks how names holding backquote colour codes become plain text, ANSI text padded to sixty
 * columns, or labels of ten. The two ANSI forms run through Put, which collects a translator's
 * output in a string so that exact bytes can be compared. Fixed cases cover the edges, a loop puts
 * a code at each place of names up to 59 bytes, and random names are compared with a slow second
 * translation kept here. Expected ANSI results end in kGreen, which is also the sequence for code
 * 2.
 */
#include "activity/colour_text.h"

#include <gtest/gtest.h>

#include <random>

namespace ventar {
namespace {

const std::string kGreen = "\x1b[0;32m";

std::string Put(void (*put)(TextSink&, std::string_view), std::string_view name) {
  std::string out;
  TextSink sink(out);
  put(sink, name);
  // The sink writes into out, so it is finished before out is returned.
  sink.Finish();
  return out;
}
std::string AnsiName(std::string_view name) { return Put(PutAnsiName, name); }
std::string AnsiLabel(std::string_view name) { return Put(PutAnsiLabel, name); }

TEST(StripCodes, RemovesEachCodeWithItsCharacter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"`2Old `0Mill", "Old Mill"}, {"Mill`", "Mill"}, {"``1", "1"},
      {"`", ""},                    {"Plain", "Plain"}, {"", ""},
      {"`x`yZ", "Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripCodes(c.in), c.out) << c.in;
  // A code at every place, a backquote last, and names of every length up
  // to a record's.
  for (size_t length = 0; length <= 59; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string name(length, 'n');
      name[at] = '`';
      // substr throws when its start lies past the end, which happens for a backquote in last
      // place: with length 3 and at 2, at + 2 is 4, and plain is just "nn".
      std::string plain = name.substr(0, at) + (at + 2 <= length ? name.substr(at + 2) : "");
      EXPECT_EQ(StripCodes(name), plain) << length << " " << at;
      EXPECT_EQ(AnsiName(name).substr(0, plain.size()), plain) << length << " " << at;
      if (at + 1 < length) {
        name[at + 1] = '2';  // green
        EXPECT_EQ(AnsiName(name).substr(0, at + kGreen.size() + 1),
                  name.substr(0, at) + kGreen + (at + 2 < length ? "n" : " "))
            << length << " " << at;  // the name goes on, or the padding follows
      }
    }
  }
}

// The translation a byte at a time, as plainly as it can be written.
std::string Translated(const std::string& name, bool ansi, long& codes) {
  // Entry 0 stands for no colour yet, so a character's place in the string below is raised by one:
  // '2' is at 1 and takes entry 2, '0' is at 9 and takes entry 10.
  static const char* const kSequence[16] = {
      "",           "\x1b[0;34m",   "\x1b[0;32m",   "\x1b[0;36m",   "\x1b[0;31m",   "\x1b[0;35m",
      "\x1b[0;33m", "\x1b[0m",      "\x1b[0;1;30m", "\x1b[0;1;34m", "\x1b[0;1;32m", "\x1b[0;1;36m",
      "\x1b[0;1;31m", "\x1b[0;1;35m", "\x1b[0;1;33m", "\x1b[0;1m"};
  const std::string characters = "1234567890!@#$%";
  std::string out, last;
  codes = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '`') {
      out += name[i];
      continue;
    }
    ++codes;
    size_t colour = i + 1 < name.size() ? characters.find(name[i + 1]) : std::string::npos;
    if (colour != std::string::npos) last = kSequence[colour + 1];
    if (ansi) out += last;
    // Skips the code's character even if it is a backquote itself; after a lone one at the end,
    // the loop simply stops.
    ++i;
  }
  return out;
}

TEST(AnsiName, NamesOfAnyBytesComeOutAsTheyWouldAByteAtATime) {
  // The fixed seed gives the same names in every run, so a failure can be repeated.
  std::mt19937 random(14);
  const char alphabet[] = {'`', '`', '1', '%', '0', 'x', '!', ' ', '\x1b', '\xDF'};
  for (int round = 0; round < 20000; ++round) {
    std::string name(random() % 64, ' ');
    for (char& c : name) c = alphabet[random() % sizeof alphabet];
    long codes;
    const std::string plain = Translated(name, false, codes);
    std::string ansi = Translated(name, true, codes);
    // Each code counts as two bytes, even a lone last backquote, so "`" gives 1 - 2 = -1 and gets
    // no padding. The cast keeps that negative. A width of 59 gets one space; 60 or more gets
    // none.
    const long width = static_cast<long>(name.size()) - 2 * codes;
    if (width >= 0 && width <= 59) ansi += std::string(static_cast<size_t>(60 - width), ' ');
    ASSERT_EQ(StripCodes(name), plain) << name;
    ASSERT_EQ(AnsiName(name), ansi + kGreen) << name;
  }
}

TEST(AnsiName, TranslatesAndPadsToSixtyColumns) {
  EXPECT_EQ(AnsiName("`0Pond"), "\x1b[0;1;32mPond" + std::string(56, ' ') + kGreen);
  // A trailing lone backquote is estimated one column short and inserts nothing.
  EXPECT_EQ(AnsiName("Pond`"), "Pond" + std::string(57, ' ') + kGreen);
  EXPECT_EQ(AnsiName(std::string(59, 'x')), std::string(59, 'x') + " " + kGreen);
  EXPECT_EQ(AnsiName("`"), kGreen);
}

TEST(AnsiLabel, ShortNamesRightAlignedLongNamesPlain) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"`0Pond", std::string(6, ' ') + "\x1b[0;1;32mPond" + kGreen},
      {"`4Red`1Blu", "    \x1b[0;31mRed\x1b[0;34mBlu" + kGreen},
      // Long ones lose their codes, then are padded or cut to ten.
      {"`2Old `0Mill", "Old Mill  " + kGreen},
      {"Dragonslayer", "Dragonslay" + kGreen},
      {"TenLetters", "TenLetters" + kGreen},
      {"`", kGreen},
      // Eleven bytes with one code is already the plain form.
      {"`2Ninechars", "Ninechars " + kGreen},
  };
  // Up to ten bytes, codes included, a name keeps its colours: "`4Red`1Blu" is 10 - 2*2 = 6
  // visible, so four spaces go in front. "`2Ninechars" has eleven bytes and is stripped to nine
  // letters plus one space.
  for (const Case& c : cases) EXPECT_EQ(AnsiLabel(c.in), c.out) << c.in;
}

TEST(AnsiTranslation, UnknownCodeRepeatsTheLastSequence) {
  // Through AnsiLabel (both are 6 bytes: 6 - 2*2 = 2 visible, 8 spaces in front).
  EXPECT_EQ(AnsiLabel("`2A`xB"), std::string(8, ' ') + "\x1b[0;32mA\x1b[0;32mB" + kGreen);
  EXPECT_EQ(AnsiLabel("`xA`3B"), std::string(8, ' ') + "A\x1b[0;36mB" + kGreen);
}

TEST(AnsiName, LongTranslationIsNeverCutInsideASequence) {
  std::string name;
  // With the x the name has 59 bytes. Each "`@" grows to a nine-byte sequence, so the codes alone
  // give 29 * 9 = 261 bytes, already past 255.
  for (int i = 0; i < 29; ++i) name += "`@";
  name += "x";
  std::string out = AnsiName(name);
  EXPECT_EQ(out.substr(out.size() - kGreen.size()), kGreen);
  EXPECT_GT(out.size(), 255u);
}

}  // namespace
}  // namespace ventar
