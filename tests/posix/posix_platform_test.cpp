#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>

#include "data/text.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::ListDir;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class PosixPlatformTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeConsole console;
  PosixPlatform platform{dir / "ventar", {}, console};
};

TEST_F(PosixPlatformTest, NamesMatchWithoutRegardToCaseAndBackslashSeparates) {
  mkdir((dir / "LORD").c_str(), 0755);
  WriteBytes(dir / "LORD/3RDPARTY.DAT", "x");
  WriteBytes(dir / "LORD/lord.exe", "exact");
  WriteBytes(dir / "LORD/LORD.EXE", "upper");

  EXPECT_EQ(ResolveDosPath(dir.path() + "lord\\3rdparty.dat"), dir / "LORD/3RDPARTY.DAT");
  EXPECT_EQ(ReadBytes(ResolveDosPath(dir / "lord/lord.exe")), "exact");  // exact match wins
  EXPECT_TRUE(FileExists(platform, dir.path() + "Lord\\3RdParty.Dat"));
  // A missing component keeps the rest as given.
  EXPECT_EQ(ResolveDosPath(dir / "lord/new/File.txt"), dir / "LORD/new/File.txt");
}

TEST_F(PosixPlatformTest, FileExistsIsTrueOnlyForFiles) {
  mkdir((dir / "sub").c_str(), 0755);
  WriteBytes(dir / ".hidden", "");
  EXPECT_FALSE(FileExists(platform, dir / "sub"));
  EXPECT_FALSE(FileExists(platform, dir / "missing"));
  EXPECT_FALSE(FileExists(platform, ""));
  EXPECT_TRUE(FileExists(platform, dir / ".hidden"));
}

TEST_F(PosixPlatformTest, ReplaceKeepsTheOnDiskNameAndLeavesNoTemporary) {
  WriteBytes(dir / "LSS1.BAT", "old");
  platform.ReplaceFile(dir / "lss1.bat", "new", /*durable=*/true);
  EXPECT_EQ(ReadBytes(dir / "LSS1.BAT"), "new");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"LSS1.BAT"});
}

TEST_F(PosixPlatformTest, ReplaceThroughASymlinkReplacesItsTarget) {
  mkdir((dir / "real").c_str(), 0755);
  WriteBytes(dir / "real/bull.ans", "old");
  ASSERT_EQ(symlink((dir / "real/bull.ans").c_str(), (dir / "link.ans").c_str()), 0);
  platform.ReplaceFile(dir / "link.ans", "new");
  struct stat st;
  ASSERT_EQ(lstat((dir / "link.ans").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(dir / "real/bull.ans"), "new");
}

TEST_F(PosixPlatformTest, AppendsInPlaceOnlyWithinOnePage) {
  struct Case {
    size_t size;
    bool appended;
  } cases[] = {{0, true}, {62, true}, {4034, true}, {4035, false}, {4092, false}, {4096, true}};
  for (const Case& c : cases) {
    const std::string old(c.size, 'o');
    WriteBytes(dir / "ventar.dat", old);
    std::unique_ptr<RecordFile> file = platform.OpenRecordFile(dir / "VENTAR.DAT");
    EXPECT_EQ(file->AppendWhole(c.size, std::string(62, 'n')), c.appended) << c.size;
    file->Close();
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), c.appended ? old + std::string(62, 'n') : old);
  }
}

TEST_F(PosixPlatformTest, ReplaceRemovesAStaleTemporaryInsteadOfWritingThroughIt) {
  WriteBytes(dir / "other", "precious");
  ASSERT_EQ(symlink((dir / "other").c_str(), (dir / ".bull.ans.ventar-new").c_str()), 0);
  platform.ReplaceFile(dir / "bull.ans", "new");
  EXPECT_EQ(ReadBytes(dir / "other"), "precious");
  EXPECT_EQ(ReadBytes(dir / "bull.ans"), "new");
}

TEST_F(PosixPlatformTest, FailuresCarryDosCodes) {
  struct Case {
    std::string name;
    int code;
  } cases[] = {
      {dir / "missing.dat", kFileNotFound},
      {dir / "nodir/missing.dat", kPathNotFound},
  };
  for (const Case& c : cases) {
    try {
      platform.ReadFile(c.name);
      ADD_FAILURE() << c.name;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), c.code) << e.Report();
      EXPECT_NE(e.Report().find(c.name), std::string::npos);
    }
  }
  try {
    platform.ReplaceFile(dir / "nodir/bull.ans", "x");
    ADD_FAILURE();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kPathNotFound);
    EXPECT_EQ(e.Report().rfind("Runtime error 3: ", 0), 0u) << e.Report();
  }
}

TEST_F(PosixPlatformTest, ProbeWritableNeverTruncates) {
  WriteBytes(dir / "keep.txt", "content");
  mkdir((dir / "sub").c_str(), 0755);
  EXPECT_TRUE(platform.ProbeWritable(dir / "keep.txt"));
  EXPECT_EQ(ReadBytes(dir / "keep.txt"), "content");
  EXPECT_TRUE(platform.ProbeWritable(dir / "new.txt"));
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "");
  EXPECT_FALSE(platform.ProbeWritable(dir / "sub"));
  EXPECT_FALSE(platform.ProbeWritable(dir / "nodir/x.txt"));
  EXPECT_TRUE(platform.ProbeWritable(""));
}

TEST_F(PosixPlatformTest, FindFilesMatchesWildcardsWithoutRegardToCase) {
  WriteBytes(dir / "START.BAT", "");
  WriteBytes(dir / "run.bat", "");
  WriteBytes(dir / "lord.exe", "");
  WriteBytes(dir / ".hidden.bat", "");
  std::vector<std::string> names;
  for (const DirEntry& e : platform.FindFiles(dir.path(), "*.bat", 0)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"START.BAT", "run.bat"}));
  names.clear();
  for (const DirEntry& e : platform.FindFiles(dir.path(), "*.BAT", 63)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.bat", "START.BAT", "run.bat"}));
}

TEST(WildcardMatch, DosPatterns) {
  EXPECT_TRUE(WildcardMatch("*.bat", "LSS1.BAT"));
  EXPECT_TRUE(WildcardMatch("lss?.bat", "LSS1.BAT"));
  EXPECT_FALSE(WildcardMatch("*.bat", "lord.exe"));
  EXPECT_FALSE(WildcardMatch("*.bat", "x.bat.bak"));
}

}  // namespace
}  // namespace ventar

namespace ventar {
namespace {

TEST(PosixReplace, AReadOnlyFileIsNotReplaced) {
  // Its owner's write bit is off: refused as a read-only file is on DOS,
  // root too, and a bulletin too.
  testing::TempDir dir;
  testing::FakeConsole console;
  PosixPlatform platform{dir / "ventar", {}, console};
  testing::WriteBytes(dir / "bull.asc", "kept");
  chmod((dir / "bull.asc").c_str(), 0444);
  const std::function<void(Platform&)> replaces[] = {
      [&](Platform& p) { p.ReplaceFile(dir / "bull.asc", "new"); },
      [&](Platform& p) {
        p.ReplaceOutputFile(
            dir / "bull.asc", [](FileWriter& w) { w.Write("new"); }, /*locked=*/true);
      },
  };
  for (const auto& replace : replaces) {
    try {
      replace(platform);
      ADD_FAILURE();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), kAccessDenied);
    }
    EXPECT_EQ(testing::ReadBytes(dir / "bull.asc"), "kept");
    EXPECT_EQ(testing::ListDir(dir.path()), std::vector<std::string>{"bull.asc"});
  }
}

TEST(PosixReplace, BulletinsKeepTheirModesWhateverTheUmask) {
  // What a directory takes from a new file's mode is learned from the
  // first bulletin made there; the others must come out right all the same.
  for (mode_t mask : {0022, 0077, 0}) {
    testing::TempDir dir;
    testing::FakeConsole console;
    PosixPlatform platform{dir / "ventar", {}, console};
    const std::pair<const char*, mode_t> bulletins[] = {
        {"a.ans", 0644}, {"b.asc", 0644}, {"c.ans", 0600}, {"d.asc", 0666}};
    for (const auto& [name, mode] : bulletins) {
      testing::WriteBytes(dir / name, "old");
      ASSERT_EQ(chmod((dir / name).c_str(), mode), 0);
    }
    const mode_t old_mask = umask(mask);
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [name, mode] : bulletins) {
        platform.ReplaceOutputFile(
            dir / name, [](FileWriter& w) { w.Write("new"); }, /*locked=*/true);
      }
    }
    umask(old_mask);
    for (const auto& [name, mode] : bulletins) {
      struct stat st;
      ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << name << " under umask " << mask;
      EXPECT_EQ(testing::ReadBytes(dir / name), "new");
    }
  }
}

TEST(PosixReplace, LongFilesAreReadInPlaceLikeShortOnes) {
  // From 64 KiB on a file is mapped rather than read.
  testing::TempDir dir;
  testing::FakeConsole console;
  PosixPlatform platform{dir / "ventar", {}, console};
  for (size_t size : {size_t{0}, size_t{62}, size_t{64 * 1024 - 1}, size_t{64 * 1024},
                      size_t{300 * 1024 + 3}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    testing::WriteBytes(dir / "DATA.BIN", bytes);
    EXPECT_TRUE(platform.ReadFileContent(dir / "data.bin")->bytes() == bytes) << size;
    std::unique_ptr<RecordFile> file = platform.OpenRecordFile(dir / "data.bin");
    std::string_view view = file->ViewAll();
    file->Close();  // the view outlives the open file
    EXPECT_TRUE(view == bytes) << size;
  }
  mkdir((dir / "sub").c_str(), 0755);
  struct Case {
    std::string name;
    int code;
  } cases[] = {{dir / "missing.txt", kFileNotFound}, {dir / "sub", kAccessDenied}};
  for (const Case& c : cases) {
    try {
      platform.ReadFileContent(c.name);
      ADD_FAILURE() << c.name;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), c.code) << e.Report();
    }
  }
}

TEST(PosixReplace, ANameFoundBeforeThatHasGoneIsLookedForAgain) {
  testing::TempDir dir;
  testing::FakeConsole console;
  PosixPlatform platform{dir / "ventar", {}, console};
  testing::WriteBytes(dir / "LSS1.BAT", "first");
  EXPECT_TRUE(FileExists(platform, dir / "lss1.bat"));
  ASSERT_EQ(rename((dir / "LSS1.BAT").c_str(), (dir / "Lss1.Bat").c_str()), 0);
  EXPECT_EQ(platform.ReadFile(dir / "lss1.bat"), "first");
}

}  // namespace
}  // namespace ventar
