// Files long enough to be mapped rather than read (64 KiB on): the passes
// come out as they do for short ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "activity/bulletins.h"
#include "app/dispatch.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/call_lines.h"
#include "support/bulletin_bytes.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::BulletinBytes;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// An inode number tells a replaced file from one left alone: a rename puts a new inode under the
// name, while an untouched file keeps its own. The result is 0 when stat fails, so a file that has
// gone also shows up as a change.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(LongFiles, ANodeBatchFileIsRewrittenAlikeAndLeftAloneWhenHooked) {
  testing::Installation install;
  const TempDir& dir = install.root();
  fs::create_directory(dir / "LORD");
  const std::string& prog = install.program();
  install.Configure({dir.path() + "lord/", "", "---", "---", "---", "---"});
  const char kModuleList[] = "`2The Pond\r\n`0--> `2The Pond & more\r\n";
  WriteBytes(dir / "LORD/3RDPARTY.DAT", kModuleList);
  std::string filler;
  // The filler ends just past 71680 bytes, so a case with even one copy of it is over 64 KiB. Each
  // line carries the offset at which it starts, so a piece lost, repeated or moved changes the
  // bytes.
  while (filler.size() < 70 * 1024) {
    filler += "rem a line of filler " + std::to_string(filler.size()) + "\r\n";
  }
  const std::string hooked = ":PROC1\r\n" + prog + " `0--^> `2The Pond ^& more\r\n";
  const std::string cases[] = {
      filler + ":PROC1\r\n" + filler,
      filler + hooked + filler,
      filler + hooked + filler.substr(0, filler.size() - 2),  // no last line end
      filler + hooked + "a\nb\rc\r\n" + filler,
  };
  const std::vector<ModuleEntry> entries = ParseModuleList(kModuleList);
  const std::string node = dir / "LORD/LSS1.BAT";
  for (const std::string& before : cases) {
    WriteBytes(node, before);
    const ino_t old_inode = InodeOf(node);
    // The expected text comes from the same rewriting functions run on the string in memory, so
    // the comparison is about how the file is read and written back, not about the rewriting
    // rules.
    const std::string expected =
        JoinLines(RewriteNodeBatch(SplitBatchLines(before), entries, prog, NameCase::kSignificant));
    testing::FakeConsole console;
    auto platform = install.MakePlatform(console);
    EXPECT_EQ(RunProgram(*platform, {"MAINT", "1"}), 0) << console.output;
    EXPECT_TRUE(ReadBytes(node) == expected) << before.size();
    // This holds in both directions: a changed text must arrive under a new inode, and a text that
    // needs no change must leave the file itself in place.
    EXPECT_EQ(InodeOf(node) != old_inode, expected != before) << "replaced, " << before.size();
  }
}

TEST(LongFiles, ARecordingPassOverALongDataFileCountsAndShowsEveryRecord) {
  testing::Installation install;
  const TempDir& dir = install.root();
  install.Configure({dir.path(), "", "---", "---", "---", dir / "text.asc"});
  // At 62 bytes a record, 1500 records make 93000 bytes, well over the 65536 where mapping starts.
  ActivityTable table;
  for (int i = 0; i < 1500; ++i) table.push_back({"Module" + std::to_string(i), 1});
  std::string data = EncodeActivityTable(table);
  // Byte 43440 lies in record 700, past the end of its name and before its count. A pass that
  // decoded and encoded the whole table again would lose it and fail the comparison below.
  data[62 * 700 + 40] = '\x7F';  // junk padding stays
  for (const char* argument : {"Module1499", "Tavern"}) {
    WriteBytes(dir / "ventar.dat", data);
    testing::FakeConsole console;
    auto platform = install.MakePlatform(console);
    ASSERT_EQ(RunProgram(*platform, {argument}), 0) << console.output;
    std::string expected = data;
    if (std::string(argument) == "Tavern") {
      expected += EncodeActivity({"Tavern", 1});
    } else {
      // Module1499 is the last record, so its count starts at byte 62 * 1499 + 60 = 92998. Going
      // from 1 to 2 changes that one byte and nothing else in the file.
      expected[62 * 1499 + 60] = 2;
    }
    EXPECT_TRUE(ReadBytes(dir / "ventar.dat") == expected) << argument;
    ActivityTable now = DecodeActivityTable(expected, "ventar.dat");
    // Both arguments come to 1501 uses: 1499 ones and a two, or 1500 ones and the appended Tavern.
    // The bulletin is therefore checked against the table as it stands after the pass.
    int64_t total = 0;
    for (const ActivityRecord& record : now) total += record.Uses;
    EXPECT_TRUE(ReadBytes(dir / "text.asc") == BulletinBytes(Bulletin::kNumbersAscii, now, total))
        << argument;
  }
}

}  // namespace
}  // namespace ventar
