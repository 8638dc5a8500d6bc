// Many nodes at once: 64 recording passes started together, round after
// round, while a player's BBS reads the bulletins all the time.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "activity/bulletins.h"
#include "activity/colour_text.h"
#include "app/dispatch.h"
#include "data/records.h"
#include "posix/process_kit.h"
#include "support/bulletin_bytes.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::BulletinBytes;
using testing::Child;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Splits at CR LF and drops the pairs. A final pair adds no empty line, so "a\r\nb\r\n" and
// "a\r\nb" both give a and b; callers that care about the ending must look at the text itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) lines.push_back(text.substr(start));  // an unended tail
  return lines;
}

// Reads the table back out of a numbers bulletin and builds that bulletin
// anew from it: only a whole bulletin comes out the same.
bool WholeNumbers(const std::string& text, bool ansi) {
  std::vector<std::string> lines = Lines(text);
  // Four heading lines come before the first row, so anything shorter than five lines has no table
  // to read.
  if (lines.size() < 5) return false;
  // The count stands two columns in; in the ANSI bulletin the bytes of a colour code come before
  // that and have to be skipped.
  const size_t uses_at = ansi ? std::string(kAnsiGreen).size() + 2 : 2;
  ActivityTable table;
  int64_t total = 0;
  for (size_t i = 4; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A cut row may be too short for the four-column count, and substr throws when it starts past
    // the end.
    if (line.size() < uses_at + 4) return false;
    int uses = std::atoi(line.substr(uses_at, 4).c_str());
    std::string name;
    if (ansi) {
      // The last bright white code, six bytes long, comes right before the name, which runs to the
      // next space. This reading relies on names without spaces.
      size_t white = line.rfind("\x1b[0;1m");
      if (white == std::string::npos) return false;
      name = line.substr(white + 6, line.find(' ', white) - white - 6);
    } else {
      if (line.size() < 21) return false;
      name = line.substr(20);
    }
    table.push_back({name, static_cast<int16_t>(uses)});
    total += uses;
  }
  const Bulletin bulletin = ansi ? Bulletin::kNumbersAnsi : Bulletin::kNumbersAscii;
  // The total is summed from the rows that were read, not taken from the text. If the row of 100
  // were lost from a table of 12, 7 and 100, the rebuilt bulletin would be made for a total of 19
  // instead of 119.
  return text == BulletinBytes(bulletin, table, total);
}

// A graph ends with its axis; a cut one does not.
bool WholeGraph(const std::string& text, bool ansi) {
  std::vector<std::string> lines = Lines(text);
  // Lines hides whether the last line was ended, so the final CR LF is checked on the text. Five
  // lines or more also make the index of the axis below valid.
  if (lines.size() < 5 || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
    return false;
  }
  const std::string heading = ansi ? "\x1b[0;1m" + std::string(25, ' ') + "Ventar - The Graph"
                                   : std::string(25, ' ') + "Ventar - The Graph";
  if (lines[0] != heading) return false;
  // The axis is the last line but one, so a graph that lost its closing line fails here as well.
  const std::string& axis = lines[lines.size() - 2];
  return ansi ? axis.find("\xC0\xC4\xC4\xC4\xC4\xC2") != std::string::npos
              : axis == std::string(14, ' ') + "|----+----+----+----+----+----+----+----+----+----+----|";
}

// Proves the two checkers before the next test relies on them: each must accept a whole bulletin
// and reject each shorter beginning of it, from the empty text to one byte short.
TEST(ConcurrentRecording, TheReaderKnowsAWholeBulletinFromACutOne) {
  ActivityTable table = {{"Pond", 12}, {"Mill", 7}, {"Forest", 100}};
  struct {
    std::string text;
    bool (*whole)(const std::string&, bool);
    bool ansi;
  } cases[] = {{BulletinBytes(Bulletin::kNumbersAnsi, table, 119), WholeNumbers, true},
               {BulletinBytes(Bulletin::kNumbersAscii, table, 119), WholeNumbers, false},
               {BulletinBytes(Bulletin::kGraphAnsi, table, 119), WholeGraph, true},
               {BulletinBytes(Bulletin::kGraphAscii, table, 119), WholeGraph, false}};
  for (const auto& c : cases) {
    EXPECT_TRUE(c.whole(c.text, c.ansi));
    for (size_t cut = 0; cut < c.text.size(); ++cut) {
      EXPECT_FALSE(c.whole(c.text.substr(0, cut), c.ansi)) << cut;
    }
  }
}

TEST(ConcurrentRecording, SixtyFourPassesAtOnceCountExactlyAndNoBulletinIsTorn) {
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
  install.Configure({dir.path(), "", dir / "graph.ans", dir / "graph.asc", dir / "text.ans",
                     dir / "text.asc"});
  const std::vector<std::string> names = {"Pond", "Mill", "Forest", "Tavern", "Bank"};
  const int kPasses = 64, kRounds = 20;

  // The flag and the counters are atomic because two threads use them. The string below is not:
  // only the reader writes it, and the main thread looks at it after the join.
  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, torn{0};
  std::string first_torn;
  std::thread reader([&] {
    struct {
      const char* name;
      bool (*whole)(const std::string&, bool);
      bool ansi;
    } checks[] = {{"text.ans", WholeNumbers, true},
                  {"text.asc", WholeNumbers, false},
                  {"graph.ans", WholeGraph, true},
                  {"graph.asc", WholeGraph, false}};
    // Remembers which bulletins have appeared. Until a file has been opened once its absence is
    // normal; after that, a failed open counts as torn.
    bool seen[4] = {false, false, false, false};
    while (!done) {
      for (size_t c = 0; c < 4; ++c) {
        const auto& check = checks[c];
        std::ifstream in(dir / check.name, std::ios::binary);
        if (!in) {
          // Only before the first pass has written it; a replaced file is never missing.
          if (seen[c] && torn++ == 0) first_torn = std::string(check.name) + " went missing";
          continue;
        }
        seen[c] = true;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string text = bytes.str();
        ++reads;
        if (!check.whole(text, check.ansi)) {
          // The counter goes up each time, but only the first damaged text is kept for the
          // message.
          if (torn++ == 0) first_torn = std::string(check.name) + ":\n" + text;
        }
      }
    }
  });

  std::map<std::string, int> expected;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<Child>> passes;
    for (int p = 0; p < kPasses; ++p) {
      // Names are dealt out in turn: 64 passes over five names give the first four 13 uses each
      // and Bank 12, so passes compete for the same records as well as for the file.
      const std::string& name = names[p % names.size()];
      ++expected[name];
      // All the children are started before any is waited for, which is what makes them overlap.
      passes.push_back(std::make_unique<Child>(program, std::vector<std::string>{name}, dir.path()));
    }
    int failed = 0;
    for (auto& pass : passes) failed += pass->Wait() != 0;
    ASSERT_EQ(failed, 0) << "round " << round;
    std::map<std::string, int> counts;
    for (const ActivityRecord& record :
         DecodeActivityTable(ReadBytes(dir / "ventar.dat"), "ventar.dat")) {
      counts[record.Name] += record.Uses;
    }
    // The expected counts grow across rounds, as the table does, so a use lost in any round shows
    // at once. Equality also rules out uses counted twice and names that nobody recorded.
    ASSERT_EQ(counts, expected) << "round " << round;
  }
  // The reader stops only when this flag is set, so it must come before the join, and the results
  // are read after it.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << first_torn;
  // Without at least one read, a count of zero torn bulletins would prove nothing.
  EXPECT_GT(reads, 0);
  std::cout << "[ concurrency ] " << kPasses * kRounds << " passes in " << kRounds
            << " rounds of " << kPasses << ", " << reads << " bulletin reads, " << torn
            << " torn\n";
}

TEST(ConcurrentRecording, DeletingFromTheListingLosesNoUseRecordedMeanwhile) {
  testing::Installation install{testing::Layout::kOneDirectory, testing::Binary::kCopied};
  const TempDir& dir = install.root();
  const std::string& program = install.program();
  install.Configure({dir.path(), "", "---", "---", "---", dir / "text.asc"});
  const int kRounds = 10, kPasses = 16;
  for (int round = 0; round < kRounds; ++round) {
    // The table is reset each round with Pond at 0, so its final count must equal the number of
    // passes, and Mill is there again to be deleted.
    WriteBytes(dir / "ventar.dat", EncodeActivityTable({{"Pond", 0}, {"Mill", 5}, {"Bank", 1}}));
    std::vector<std::unique_ptr<Child>> passes;
    // Half the passes start before the deletion and half after it, so that uses are recorded on
    // both sides of it and during it.
    for (int p = 0; p < kPasses / 2; ++p) {
      passes.push_back(std::make_unique<Child>(program, std::vector<std::string>{"Pond"}, dir.path()));
    }
    // The sysop deletes Mill (number 2) from the listing meanwhile.
    pid_t sysop = fork();
    if (sysop == 0) {
      testing::FakeConsole console("ED2\rQQ");
      auto platform = install.MakePlatform(console);
      // The forked child leaves through _exit, which skips destructors and exit handlers. A normal
      // return would run the rest of the test a second time in the child.
      _exit(RunProgram(*platform, {}));
    }
    for (int p = kPasses / 2; p < kPasses; ++p) {
      passes.push_back(std::make_unique<Child>(program, std::vector<std::string>{"Pond"}, dir.path()));
    }
    for (auto& pass : passes) ASSERT_EQ(pass->Wait(), 0);
    int status = 0;
    waitpid(sysop, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ActivityTable table = DecodeActivityTable(ReadBytes(dir / "ventar.dat"), "ventar.dat");
    ASSERT_EQ(table.size(), 2u) << "round " << round;
    EXPECT_EQ(table[0].Name, "Pond");
    // A listing that wrote back the table it had first read would wipe out uses recorded since,
    // and Pond would end below 16.
    EXPECT_EQ(table[0].Uses, kPasses) << "round " << round;
    EXPECT_EQ(table[1].Name, "Bank");
  }
}

}  // namespace
}  // namespace ventar
