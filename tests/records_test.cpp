/*
 * Pins the stored byte layouts of the configuration and activity records, and checks the text
 * helpers and the page-buffered sink used beside them. Records are encoded, looked at by offset
 * and decoded again, so both directions are held to one layout. Activity files are read by two
 * routes, DecodeActivityTable on a string and ViewStoredActivity on a RecordFile, which must agree
 * on names, counts and number of records. MemoryRecordFile feeds the second route from a string,
 * so no disk is touched. The tests share no state and can run in any order.
 */
#include "data/paths.h"
#include "data/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/text.h"
#include "data/text_sink.h"

namespace ventar {
namespace {

TEST(ConfigRecord, FieldsSitAtTheirOffsets) {
  ConfigRecord record{"C:\\LORD\\", "C:\\LORD\\START.BAT", "g.ans", "g.asc", "t.ans", "---"};
  std::string bytes = EncodeConfig(record);
  // Six fields of 256 bytes, a length byte and room for 255 bytes of text each, make 1536.
  ASSERT_EQ(bytes.size(), 1536u);
  struct Field {
    size_t offset;
    std::string text;
  } fields[] = {{0, "C:\\LORD\\"}, {256, "C:\\LORD\\START.BAT"}, {512, "g.ans"},
                {768, "g.asc"},    {1024, "t.ans"},               {1280, "---"}};
  for (const Field& f : fields) {
    // A plain char may be signed, so the length byte is widened as unsigned before it is compared.
    // At offset 256 it is 17, and the 17 characters of the batch file's path follow.
    EXPECT_EQ(static_cast<unsigned char>(bytes[f.offset]), f.text.size());
    EXPECT_EQ(bytes.substr(f.offset + 1, f.text.size()), f.text);
  }
  ConfigRecord back = DecodeConfig(bytes + "trailing bytes are ignored");
  EXPECT_EQ(back.LordPath, record.LordPath);
  EXPECT_EQ(back.BatchFile, record.BatchFile);
  EXPECT_EQ(back.AnsiGraphFile, "g.ans");
  EXPECT_EQ(back.AsciiGraphFile, "g.asc");
  EXPECT_EQ(back.AnsiTextFile, "t.ans");
  EXPECT_EQ(back.AsciiTextFile, "---");
}

TEST(ConfigRecord, UnusedBytesAreIgnoredAndLongFieldsCut) {
  // The filler is not zero, so a decoder that runs past a length byte shows it in its result.
  std::string bytes(1536, '\xEE');
  bytes[0] = 3;
  bytes.replace(1, 3, "abc");
  bytes[256] = static_cast<char>(255);  // the longest field there is
  EXPECT_EQ(DecodeConfig(bytes).LordPath, "abc");
  EXPECT_EQ(DecodeConfig(bytes).BatchFile, std::string(255, '\xEE'));
  ConfigRecord record;
  // 300 does not fit a length byte and would wrap to 44, so the encoder has to cut the text to 255
  // before it stores the length.
  record.LordPath = std::string(300, 'x');
  EXPECT_EQ(DecodeConfig(EncodeConfig(record)).LordPath, std::string(255, 'x'));
}

TEST(ActivityRecord, ByteLayout) {
  // One length byte, 59 of name and two of count make 62. The count is stored low byte first: 258
  // is 0x0102, so 0x02 lies at 60 and 0x01 at 61.
  std::string bytes = EncodeActivity({std::string(59, 'N'), 258});
  ASSERT_EQ(bytes.size(), 62u);
  EXPECT_EQ(bytes[0], 59);
  EXPECT_EQ(bytes.substr(1, 59), std::string(59, 'N'));
  EXPECT_EQ(bytes[60], 0x02);
  EXPECT_EQ(bytes[61], 0x01);
  EXPECT_EQ(DecodeActivity(bytes).Uses, 258);
  EXPECT_EQ(DecodeActivity(EncodeActivity({"x", -2})).Uses, -2);
}

TEST(ActivityRecord, LengthByteBeyondTheFieldIsNeverReadPastIt) {
  std::string bytes = EncodeActivity({"x", 1});
  // Decoding a single record clamps the length 200 to the field's 59, and the count is still read
  // from its fixed place. ViewStoredActivity refuses such a record instead.
  bytes[0] = static_cast<char>(200);
  ActivityRecord record = DecodeActivity(bytes);
  EXPECT_EQ(record.Name.size(), 59u);
  EXPECT_EQ(record.Uses, 1);
}

TEST(ActivityTable, WholeRecordsOnly) {
  std::string two = EncodeActivity({"A", 1}) + EncodeActivity({"B", 2});
  ActivityTable table = DecodeActivityTable(two, "ventar.dat");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].Name, "B");
  EXPECT_EQ(EncodeActivityTable(table), two);
  EXPECT_TRUE(DecodeActivityTable("", "ventar.dat").empty());
  try {
    // The path is passed for the error's sake: the report has to name the file that failed.
    DecodeActivityTable(two + "x", "C:\\V\\ventar.dat");
    ADD_FAILURE();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kDiskReadError);
    EXPECT_NE(e.Report().find("C:\\V\\ventar.dat"), std::string::npos);
  }
}

// A record file in memory, viewed as the host's default view reads it.
class MemoryRecordFile : public RecordFile {
 public:
  explicit MemoryRecordFile(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    // std::string::copy throws when the offset is beyond the end, hence the check. Nearer the end
    // it copies what is left, so a read may come back shorter than asked.
    if (offset >= bytes_.size()) return 0;
    return bytes_.copy(buffer, size, offset);
  }
  void WriteAt(uint64_t, std::string_view) override {}
  void Close() override {}

 private:
  std::string bytes_;
};

TEST(StoredActivity, AnOpenFileIsViewedAsTheTableDecodesIt) {
  ActivityTable table;
  // Each record has its own name and count, so one read from a neighbour's place shows.
  for (int i = 0; i < 2500; ++i) table.push_back({"M" + std::to_string(i), int16_t(i)});
  const std::string bytes = EncodeActivityTable(table);
  for (size_t records : {0, 1, 1024, 1025, 2500}) {
    const std::string part = bytes.substr(0, records * kActivityRecordSize);
    MemoryRecordFile file(part);
    const StoredActivity stored = ViewStoredActivity(file, "ventar.dat");
    ASSERT_EQ(stored.size(), records);
    for (size_t i = 0; i < records; ++i) {
      ASSERT_EQ(stored.Name(i), table[i].Name) << i;
      ASSERT_EQ(stored.Uses(i), table[i].Uses) << i;
    }
  }
  // A damaged record far into the file is named by its number in it.
  std::string damaged = bytes;
  // Index 1499 is record 1500, as the message counts from one. 60 is the smallest length that is
  // too long.
  damaged[1499 * kActivityRecordSize] = 60;
  MemoryRecordFile file(damaged);
  try {
    ViewStoredActivity(file, "ventar.dat");
    ADD_FAILURE();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kDiskReadError);
    EXPECT_NE(e.Report().find("record 1500 is damaged: name length 60, more than 59"),
              std::string::npos)
        << e.Report();
  }
}

TEST(StoredActivity, ALastRecordOfZeroBytesIsAnUnfinishedAppend) {
  const std::string zero(kActivityRecordSize, '\0');
  const std::string pond = EncodeActivity({"Pond", 3});
  // A zero record elsewhere is a record as any other; only the last one
  // is what a power cut leaves of an append.
  const struct {
    std::string file;
    size_t records;
  } cases[] = {
      {zero, 0}, {pond + zero, 1}, {zero + pond, 2}, {pond + zero + zero, 2}, {pond, 1},
  };
  for (const auto& c : cases) {
    // Both routes drop at most one zero record: Pond and two zero records leave 2, not 1.
    EXPECT_EQ(DecodeActivityTable(c.file, "ventar.dat").size(), c.records) << c.file.size();
    MemoryRecordFile file(c.file);
    const StoredActivity stored = ViewStoredActivity(file, "ventar.dat");
    EXPECT_EQ(stored.size(), c.records) << c.file.size();
    // The next record goes where the unfinished one lies.
    EXPECT_EQ(stored.bytes().size(), c.records * kActivityRecordSize) << c.file.size();
  }
}

TEST(StoredActivity, ReadsTheRecordsAsTheTableDecodesThem) {
  ActivityTable table = {{"", 0}, {"Pond", -2}, {std::string(59, 'N'), 32767}, {"`2Mill", 258}};
  std::string bytes = EncodeActivityTable(table);
  // Byte 30 of the second record lies inside the name field but after the four letters of Pond, so
  // neither route may let it into the name.
  bytes[kActivityRecordSize + 30] = '\x7F';  // junk padding
  const ActivityTable decoded = DecodeActivityTable(bytes, "ventar.dat");
  StoredActivity stored(bytes);
  ASSERT_EQ(stored.size(), decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_EQ(stored.Name(i), decoded[i].Name) << i;
    EXPECT_EQ(stored.Uses(i), decoded[i].Uses) << i;
  }
  // A pass's change is kept beside the bytes, which stay as the file held them.
  stored.SetUses(1, 7);
  stored.Add(EncodeActivity({"Tavern", 1}));
  EXPECT_EQ(stored.bytes(), bytes);
  // Four records from the bytes and the added one, which takes index 4.
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored.Uses(1), 7);
  EXPECT_EQ(stored.Uses(2), 32767);
  EXPECT_EQ(stored.Name(4), "Tavern");
  EXPECT_EQ(stored.Uses(4), 1);

  // A damaged file is refused whole: a size of no whole number of records,
  // a name longer than its field.
  std::string damaged = bytes;
  damaged[2 * kActivityRecordSize] = static_cast<char>(60);
  struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {{bytes + "x", "not a whole number"},
               {damaged, "record 3 is damaged: name length 60, more than 59"}};
  for (const Case& c : cases) {
    MemoryRecordFile file(c.bytes);
    try {
      ViewStoredActivity(file, "ventar.dat");
      ADD_FAILURE() << c.why;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), kDiskReadError);
      EXPECT_NE(e.Report().find(c.why), std::string::npos) << e.Report();
    }
  }
}

TEST(Text, UpperCasedTouchesOnlyAtoZ) {
  EXPECT_EQ(UpperCased(""), "");
  EXPECT_EQ(UpperCased("lss1.bat"), "LSS1.BAT");
  // The backquote and the brace are the neighbours of a and z in ASCII, so a range off by one
  // would change them. Bytes above 0x7F must stay as they are.
  EXPECT_EQ(UpperCased("\x82t\xE9`z{"), "\x82T\xE9`Z{");
}

TEST(TextSink, HandsAFileWholePagesFromAPageAlignedBuffer) {
  struct Pieces : FileWriter {
    std::vector<std::string> pieces;
    std::vector<uintptr_t> places;
    void Write(std::string_view bytes) override {
      // The piece is copied, as the view may point into a buffer the sink fills again. The address
      // is kept for the alignment check.
      pieces.emplace_back(bytes);
      places.push_back(reinterpret_cast<uintptr_t>(bytes.data()));
    }
  } writer;
  std::string expected;
  {
    TextSink sink(writer);
    // The lines vary in length so that their ends fall anywhere in a page. Together they are
    // 143810 bytes: two pieces of 65536 and a last one of 12738.
    for (int i = 0; i < 5000; ++i) {
      const std::string line = "line " + std::to_string(i) + std::string(i % 37, 'x') + "\r\n";
      sink.Put(line);
      sink.LineDone();
      expected += line;
    }
    sink.Finish();
  }
  ASSERT_GE(writer.pieces.size(), 3u);
  std::string written;
  for (size_t i = 0; i < writer.pieces.size(); ++i) {
    written += writer.pieces[i];
    EXPECT_EQ(writer.places[i] % 4096, 0u) << i;
    // Only the last piece may be short, so LineDone must not push out a part-filled buffer.
    if (i + 1 < writer.pieces.size()) {
      EXPECT_EQ(writer.pieces[i].size(), 65536u) << i;
    }
  }
  EXPECT_EQ(written, expected);
}

TEST(Text, SplitAndJoinLines) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      // A CR found lines ahead of the LFs before it, and after the last LF.
      {"a\nb\nc\rd\r\ne\rf", {"a", "b", "c", "d", "e", "f"}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.content), c.lines) << c.content;
  // Every kind of end at many places, and at the end of the text.
  for (const char* end : {"\r\n", "\n", "\r"}) {
    // Moving the first end through twenty neighbouring places catches a search that misses an end
    // at some alignment.
    for (size_t first = 0; first < 20; ++first) {
      std::string content = std::string(first, 'a') + end + std::string(17, 'b') + end + "c";
      std::vector<std::string> lines = {std::string(first, 'a'), std::string(17, 'b'), "c"};
      // The end is printed as a number, 13 or 10, since the raw character would break up the
      // message.
      EXPECT_EQ(SplitLines(content), lines) << first << " " << int(end[0]);
      EXPECT_EQ(SplitLines(content.substr(0, first + std::strlen(end))), lines[0] == "" ?
                std::vector<std::string>{""} : std::vector<std::string>{lines[0]});
    }
  }
  // JoinLines ends each line, the last too. Empty text splits into one empty line, so it comes
  // back as a lone CRLF.
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinLines(SplitLines("")), "\r\n");
}

}  // namespace
}  // namespace ventar
