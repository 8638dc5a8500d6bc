// A real, tiny file system filled to the last byte (needs root to mount it).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/dispatch.h"
#include "data/records.h"
#include "history/history.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::FakeConsole;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    mount_point = dir / "disk";
    root = mount_point;
    fs::create_directory(root);
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    if (mount("tmpfs", root.c_str(), "tmpfs", 0, Size()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
    root += "/";
  }
  virtual const char* Size() const { return "size=256k"; }
  void TearDown() override {
    if (mounted) umount2(mount_point.c_str(), MNT_DETACH);
  }

  // Fills the file system up to its very last byte, or up to the last
  // `room` bytes.
  void Fill(uintmax_t room = 0) {
    FILE* filler = std::fopen((root + "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    std::string block(4096, 'F');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fputc('F', filler) != EOF) {
    }
    std::fclose(filler);
    if (room > 0) fs::resize_file(root + "filler", fs::file_size(root + "filler") - room);
  }

  int Record(const std::string& name, FakeConsole& console) {
    auto platform = testing::MakeTestPlatform(root + "ventar", console);
    return RunProgram(*platform, {name});
  }

  std::vector<std::string> Temporaries() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(root)) {
      std::string name = entry.path().filename().string();
      if (name.find(".ventar-new") != std::string::npos) found.push_back(name);
    }
    return found;
  }

  TempDir dir;
  std::string mount_point;
  std::string root;
  bool mounted = false;
};

TEST_F(FullDisk, NothingIsLostAndEverythingIsSaid) {
  ConfigRecord config{root, "", root + "graph.ans", root + "graph.asc", root + "text.ans",
                      root + "text.asc"};
  WriteBytes(root + "ventar.cfg", EncodeConfig(config));
  // 66 records end 4 bytes short of a page: a new one needs a new page.
  ActivityTable table;
  for (int i = 0; i < 66; ++i) table.push_back({"Module" + std::to_string(i), 1});
  const std::string data = EncodeActivityTable(table);
  WriteBytes(root + "ventar.dat", data);
  const char* bulletins[] = {"graph.ans", "graph.asc", "text.ans", "text.asc"};
  for (const char* name : bulletins) WriteBytes(root + name, std::string("old ") + name);
  Fill();

  // A new module needs room it cannot have: said, and nothing changed.
  FakeConsole first;
  EXPECT_EQ(Record("Tavern", first), kDiskWriteError);
  EXPECT_EQ(first.output.rfind("Runtime error 101: ", 0), 0u) << first.output;
  const std::string now = ReadBytes(root + "ventar.dat");
  EXPECT_TRUE(now == data) << "ventar.dat has " << now.size() << " bytes, not " << data.size();
  for (const char* name : bulletins) EXPECT_EQ(ReadBytes(root + name), std::string("old ") + name);
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_FALSE(testing::PathExists(root + "ventar.his"));

  // A known module is counted in place; every bulletin that finds no room
  // says so and stays whole.
  FakeConsole second;
  EXPECT_EQ(Record("Module3", second), kDiskWriteError);
  EXPECT_EQ(DecodeActivityTable(ReadBytes(root + "ventar.dat"), "")[3].Uses, 2);
  size_t reports = 0;
  for (size_t at = 0; (at = second.output.find("Runtime error 101: ", at)) !=
                      std::string::npos;
       ++at) {
    ++reports;
  }
  // The use was counted, so its history line was due too: told last.
  EXPECT_EQ(reports, 5u) << second.output;
  EXPECT_NE(second.output.find("Runtime error 101: writing " + root + "ventar.his"),
            std::string::npos)
      << second.output;
  for (const char* name : bulletins) EXPECT_EQ(ReadBytes(root + name), std::string("old ") + name);
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_FALSE(testing::PathExists(root + "ventar.his"));

  // Room again: the next pass brings everything up to date.
  fs::remove(root + "filler");
  FakeConsole third;
  EXPECT_EQ(Record("Tavern", third), 0) << third.output;
  ActivityTable after = DecodeActivityTable(ReadBytes(root + "ventar.dat"), "");
  ASSERT_EQ(after.size(), 67u);
  EXPECT_EQ(after.back().Name, "Tavern");
  EXPECT_NE(ReadBytes(root + "text.asc").find("Tavern"), std::string::npos);
  EXPECT_NE(ReadBytes(root + "ventar.his").find("\tTavern\r\n"), std::string::npos);
}

TEST_F(FullDisk, ARecordAppendedOnAFreshPageFindsNoRoomAndLeavesNothing) {
  ConfigRecord config{root, "", "---", "---", "---", "---"};
  WriteBytes(root + "ventar.cfg", EncodeConfig(config));
  // 2048 records fill 31 pages exactly: the next one goes in place, alone
  // on a page the file system no longer has.
  ActivityTable table;
  for (int i = 0; i < 2048; ++i) table.push_back({"M" + std::to_string(i), 1});
  const std::string data = EncodeActivityTable(table);
  WriteBytes(root + "ventar.dat", data);
  Fill();

  FakeConsole console;
  EXPECT_EQ(Record("Tavern", console), kDiskWriteError);
  EXPECT_EQ(console.output.rfind("Runtime error 101: ", 0), 0u) << console.output;
  EXPECT_TRUE(ReadBytes(root + "ventar.dat") == data);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FullDisk, BatchFilesStayWhole) {
  ConfigRecord config{root, root + "START.BAT", "---", "---", "---", "---"};
  WriteBytes(root + "ventar.cfg", EncodeConfig(config));
  WriteBytes(root + "3RDPARTY.DAT", "The Pond\r\nPond\r\n");
  std::string node, start;
  for (int i = 0; i < 300; ++i) node += ":PROC1\r\nrem " + std::to_string(i) + "\r\n";
  for (int i = 0; i < 300; ++i) start += "rem " + std::to_string(i) + "\r\n";
  start += "call lss%1.bat\r\n";
  WriteBytes(root + "LSS1.BAT", node);
  WriteBytes(root + "START.BAT", start);
  Fill();

  struct Run {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
  } runs[] = {{"maintenance pass", {"MAINT", "1"}, ""}, {"install", {}, "IN Q"}};
  for (const Run& run : runs) {
    FakeConsole console(run.keys);
    auto platform = testing::MakeTestPlatform(root + "ventar", console);
    EXPECT_EQ(RunProgram(*platform, run.args), kDiskWriteError) << run.what;
    EXPECT_NE(console.output.find("Runtime error 101: "), std::string::npos)
        << run.what << "\n" << console.output;
    EXPECT_TRUE(ReadBytes(root + "LSS1.BAT") == node) << run.what;
    EXPECT_TRUE(ReadBytes(root + "START.BAT") == start) << run.what;
    EXPECT_FALSE(testing::PathExists(root + "zolt.sos")) << run.what;
    EXPECT_TRUE(Temporaries().empty()) << run.what;
  }
}

// The history beside the program on the full disk, the bulletins on
// another one, as where they go into the BBS's own directory.
class FullDiskHistory : public FullDisk {
 protected:
  const char* Size() const override { return "size=8m"; }

  void Configure() {
    ConfigRecord config{root, "", elsewhere / "graph.ans", elsewhere / "graph.asc",
                        elsewhere / "text.ans", elsewhere / "text.asc"};
    WriteBytes(root + "ventar.cfg", EncodeConfig(config));
    WriteBytes(root + "ventar.dat", EncodeActivityTable({{"Pond", 4}, {"Mill", 2}}));
  }

  void ExpectCountedAndBulletinsWritten() {
    ActivityTable table = DecodeActivityTable(ReadBytes(root + "ventar.dat"), "");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].Uses, 3);
    for (const char* name : {"graph.ans", "graph.asc", "text.ans", "text.asc"}) {
      EXPECT_TRUE(testing::PathExists(elsewhere / name)) << name;
    }
    EXPECT_TRUE(Temporaries().empty());
  }

  TempDir elsewhere;
};

TEST_F(FullDiskHistory, ALineThatFindsNoRoomIsToldAfterTheBulletins) {
  Configure();
  // A whole page: the next line needs a page the disk no longer has.
  const std::string history(4096, 'x');
  WriteBytes(root + "ventar.his", history);
  Fill();
  FakeConsole console;
  EXPECT_EQ(Record("Mill", console), kDiskWriteError);
  ExpectCountedAndBulletinsWritten();
  const std::string told = "Generating ASCII Graph...\nRuntime error 101: writing " + root +
                           "ventar.his: disk write error (No space left on device)\n";
  EXPECT_EQ(console.output.substr(console.output.size() - told.size()), told) << console.output;
  EXPECT_TRUE(ReadBytes(root + "ventar.his") == history);
}

TEST_F(FullDiskHistory, ATrimThatFindsNoRoomIsToldAndLeavesTheHistory) {
  Configure();
  std::string history;
  while (history.size() + 10 < kHistoryBound) {
    history += HistoryLine({2024, 1, 1, 0, 0, 0}, "Mill");
  }
  WriteBytes(root + "ventar.his", history);
  // Room for the line, which takes the history to a new page, not for the trim.
  Fill(4096);
  FakeConsole console;
  EXPECT_EQ(Record("Mill", console), kDiskWriteError);
  ExpectCountedAndBulletinsWritten();
  EXPECT_NE(console.output.find("Generating ASCII Graph...\nRuntime error 101: writing " + root +
                                "ventar.his: "),
            std::string::npos)
      << console.output;
  // The line is there, untrimmed; the next pass with room trims it.
  const std::string now = ReadBytes(root + "ventar.his");
  ASSERT_GT(now.size(), kHistoryBound) << console.output;
  EXPECT_EQ(now.compare(0, history.size(), history), 0);
  fs::remove(root + "filler");
  FakeConsole again;
  EXPECT_EQ(Record("Mill", again), 0) << again.output;
  EXPECT_LE(ReadBytes(root + "ventar.his").size(), kHistoryKept);
}

}  // namespace
}  // namespace ventar
