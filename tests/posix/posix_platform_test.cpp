/*
 * Checks PosixPlatform and its path helpers on real files in temporary directories, where names
 * that differ only in case are different files. The early tests cover how a DOS name is turned
 * into a path on disk, and how files are then identified, appended to, replaced and listed. The
 * later ones build their own platform, because they depend on what one instance has learned from
 * earlier calls: the modes a directory gives, or which names it has found or missed. The last runs
 * a whole recording pass over a history that cannot be written.
 */
#include "platform/posix/names.h"
#include "platform/posix/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>

#include "app/dispatch.h"
#include "data/records.h"
#include "data/text.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::ListDir;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The members are built in the order they are declared, and the platform takes both of the others,
// so it has to stay last. Each test gets a new directory and a new platform with nothing
// remembered.
class PosixPlatformTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeConsole console;
  PosixPlatform platform{dir / "ventar", console};
};

// Only the text of the path is worked on, so none of these need exist. A path that ends in a dot
// component names a directory and keeps a trailing slash, as /bbs/lord/.. becomes /bbs/. Names
// that merely contain two dots, such as ..b, are ordinary names.
TEST(PosixNames, LexicallyNormalTakesOutDotsAndDoubledSlashesNeverAboveTheRoot) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"/bbs/lord/START.BAT", "/bbs/lord/START.BAT"},
      {"//bbs///lord//", "/bbs/lord/"},
      {"/bbs/./lord/.", "/bbs/lord/"},
      {"/bbs/lord/../door/x.ans", "/bbs/door/x.ans"},
      {"/bbs/lord/..", "/bbs/"},
      {"/../../x", "/x"},
      {"/a/b/../../..", "/"},
      {"/a/..b/c..", "/a/..b/c.."},
  };
  for (const auto& [path, normal] : cases) EXPECT_EQ(LexicallyNormal(path), normal) << path;
}

TEST_F(PosixPlatformTest, ResolveDosPathFindsEachComponentAndAnExactMatchWins) {
  mkdir((dir / "LORD").c_str(), 0755);
  WriteBytes(dir / "LORD/3RDPARTY.DAT", "x");
  WriteBytes(dir / "LORD/lord.exe", "exact");
  WriteBytes(dir / "LORD/LORD.EXE", "upper");
  // None of the three spellings is start.bat itself, so the lookup has to choose. START.BAT comes
  // first because T sorts before t in byte order, whatever order the directory lists them in.
  WriteBytes(dir / "LORD/Start.Bat", "mixed");
  WriteBytes(dir / "LORD/START.BAT", "capitals");
  WriteBytes(dir / "LORD/start.BAT", "mostly lower");

  EXPECT_EQ(ResolveDosPath(dir.path() + "lord\\3rdparty.dat"), dir / "LORD/3RDPARTY.DAT");
  // LORD.EXE sorts before lord.exe, so a lookup that went by byte order alone would return the
  // wrong file here. The exact name has to be tried first.
  EXPECT_EQ(ReadBytes(ResolveDosPath(dir / "lord/lord.exe")), "exact");  // exact match wins
  // Of several matches the first in byte order, which is the one in capitals.
  EXPECT_EQ(ReadBytes(ResolveDosPath(dir / "lord/start.bat")), "capitals");
  // A missing component keeps the rest as given.
  EXPECT_EQ(ResolveDosPath(dir / "lord/new/File.txt"), dir / "LORD/new/File.txt");
}

TEST_F(PosixPlatformTest, AnIdentityIsOfTheFileTheDosNameFinds) {
  mkdir((dir / "LORD").c_str(), 0755);
  WriteBytes(dir / "LORD/Lord.Exe", "");
  WriteBytes(dir / "LORD/3rdParty.dat", "");
  WriteBytes(dir / "LORD/3RDPARTY.DAT", "");
  WriteBytes(dir / "LORD/Start.Bat", "");
  WriteBytes(dir / "LORD/start.bat", "");
  auto id_of = [](const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // An inode number is unique only within one file system, so the device belongs to the identity
    // too. The files here are all empty and could not be told apart by content.
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  };
  for (const char* name : {"lord/lord.exe", "LORD/LORD.EXE", "lord/3rdparty.dat",
                           "LORD/3rdparty.DAT", "LORD/START.BAT", "LORD/Start.bat"}) {
    EXPECT_EQ(platform.FileIdentity(dir / name), id_of(ResolveDosPath(dir / name))) << name;
  }
  // The loop only shows that FileIdentity and ResolveDosPath agree. This line names the file
  // outright: with Start.Bat and start.bat to choose from, the capital S comes first.
  EXPECT_EQ(platform.FileIdentity(dir / "LORD/START.BAT"), id_of(dir / "LORD/Start.Bat"));
  EXPECT_FALSE(platform.FileIdentity(dir / "LORD/lord.bat"));
}

TEST_F(PosixPlatformTest, ReplaceThroughASymlinkReplacesItsTarget) {
  mkdir((dir / "real").c_str(), 0755);
  WriteBytes(dir / "real/bull.ans", "old");
  ASSERT_EQ(symlink((dir / "real/bull.ans").c_str(), (dir / "link.ans").c_str()), 0);
  platform.ReplaceFile(dir / "link.ans", kNewContentKept, "new");
  struct stat st;
  // lstat looks at the link itself. With stat the test could not tell a link that survived from
  // one that a plain file had replaced.
  ASSERT_EQ(lstat((dir / "link.ans").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(dir / "real/bull.ans"), "new");
}

TEST_F(PosixPlatformTest, AppendsInPlaceOnlyWithinOnePage) {
  struct Case {
    // The 62 new bytes must fit in what is left of a 4096-byte page: 4034 + 62 = 4096 just fits,
    // 4035 + 62 = 4097 does not. At 4096 the append starts a page of its own and is allowed again.
    // A refusal must leave the old bytes as they were.
    size_t size;
    bool appended;
  } cases[] = {{0, true}, {62, true}, {4034, true}, {4035, false}, {4092, false}, {4096, true}};
  for (const Case& c : cases) {
    const std::string old(c.size, 'o');
    WriteBytes(dir / "ventar.dat", old);
    std::unique_ptr<RecordFile> file = platform.OpenRecordFile(dir / "VENTAR.DAT");
    EXPECT_EQ(file->AppendAllOrNothing(c.size, std::string(62, 'n')), c.appended) << c.size;
    file->Close();
    EXPECT_EQ(ReadBytes(dir / "ventar.dat"), c.appended ? old + std::string(62, 'n') : old);
  }
}

TEST_F(PosixPlatformTest, ReplaceRemovesAStaleTemporaryInsteadOfWritingThroughIt) {
  WriteBytes(dir / "other", "precious");
  // The link sits at the name ReplaceFile uses for its temporary. Opening that name for writing
  // would follow the link and overwrite the other file, so the name has to be removed first.
  ASSERT_EQ(symlink((dir / "other").c_str(), (dir / ".bull.ans.ventar-new").c_str()), 0);
  platform.ReplaceFile(dir / "bull.ans", kNewContentKept, "new");
  EXPECT_EQ(ReadBytes(dir / "other"), "precious");
  EXPECT_EQ(ReadBytes(dir / "bull.ans"), "new");
}

TEST_F(PosixPlatformTest, ProbeDirectoryWriteInAReadOnlyDirectoryLeavesNothingBehind) {
  // Mode 0555 still lets the directory be entered and listed, which the check at the end needs,
  // but refuses new entries.
  mkdir((dir / "ro").c_str(), 0555);
  // Root writes there all the same.
  if (geteuid() != 0) {
    EXPECT_EQ(platform.ProbeDirectoryWrite(dir / "ro/"), kAccessDenied);
  }
  EXPECT_EQ(ListDir(dir / "ro"), std::vector<std::string>{});
}

TEST_F(PosixPlatformTest, AbsolutePathGoesByTheCurrentDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // In the root directory the prefix is empty, since "/" + "/game3" would expect a doubled slash.
  const std::string here = std::string(cwd) == "/" ? "" : cwd;
  struct Case {
    std::string name, absolute;
  } cases[] = {
      {"/srv/lord/", "/srv/lord/"},
      {"/srv/lord", "/srv/lord"},
      {"\\srv\\lord\\", "/srv/lord/"},
      {"/srv//./lord/../bull/x.ans", "/srv/bull/x.ans"},
      {"/..", "/"},
      {"game3", here + "/game3"},
      {"game3/", here + "/game3/"},
      {"./VENTAR.DAT", here + "/VENTAR.DAT"},
      {"dir/../ventar.dat", here + "/ventar.dat"},
      {".", here + "/"},
      {"", ""},
  };
  // A trailing slash survives when given and is not added to a plain name, but "." gains one
  // because it names a directory. An empty name stays empty and does not become the current
  // directory.
  for (const Case& c : cases) EXPECT_EQ(platform.AbsolutePath(c.name), c.absolute) << c.name;
}

TEST_F(PosixPlatformTest, FindFilesMatchesWildcardsWithoutRegardToCase) {
  WriteBytes(dir / "START.BAT", "");
  WriteBytes(dir / "run.bat", "");
  WriteBytes(dir / "lord.exe", "");
  WriteBytes(dir / ".hidden.bat", "");
  std::vector<std::string> names;
  // With attributes 0 the file whose name starts with a dot is left out; with 63 below it is
  // listed too. Both lists are expected in byte order, so capitals come before small letters.
  for (const DirEntry& e : platform.FindFiles(dir.path(), "*.bat", 0)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"START.BAT", "run.bat"}));
  names.clear();
  for (const DirEntry& e : platform.FindFiles(dir.path(), "*.BAT", 63)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.bat", "START.BAT", "run.bat"}));
}

}  // namespace
}  // namespace ventar

namespace ventar {
namespace {

TEST(PosixReplace, BulletinsKeepTheirModesWhateverTheUmask) {
  // What a directory takes from a new file's mode is learned from the
  // first bulletin made there; the others must come out right all the same.
  for (mode_t mask : {0022, 0077, 0}) {
    // A new platform for each mask makes it learn afresh; what it found under one umask would be
    // wrong for the next.
    testing::TempDir dir;
    testing::FakeConsole console;
    PosixPlatform platform{dir / "ventar", console};
    const std::pair<const char*, mode_t> bulletins[] = {
        {"a.ans", 0644}, {"b.asc", 0644}, {"c.ans", 0600}, {"d.asc", 0666}};
    for (const auto& [name, mode] : bulletins) {
      testing::WriteBytes(dir / name, "old");
      ASSERT_EQ(chmod((dir / name).c_str(), mode), 0);
    }
    // The umask applies only while the files are replaced. Under 0077 a file created with 0666
    // comes out as 0600, so the old mode does not carry over by itself. The mask belongs to the
    // whole process and is put back before anything is checked.
    const mode_t old_mask = umask(mask);
    // The second round replaces files that the first one made, so a mode that came out wrong would
    // also be the one copied next.
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [name, mode] : bulletins) {
        platform.ReplaceFile(dir / name, ReplaceCare{Durability::kOldOrNew, Turns::kCallerHoldsLock, Exchange::kAllowed},
                             [](FileWriter& w) { w.Write("new"); });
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
  PosixPlatform platform{dir / "ventar", console};
  // The sizes include an empty file, the last one below the 65536 limit, the limit itself, and a
  // length that ends partway through a page.
  for (size_t size : {size_t{0}, size_t{62}, size_t{64 * 1024 - 1}, size_t{64 * 1024},
                      size_t{300 * 1024 + 3}}) {
    std::string bytes(size, '\0');
    // 4096 leaves 2 when divided by 23, so bytes a page apart are different letters and a page put
    // in the wrong place is noticed.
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
  // A directory can be opened for reading on POSIX, so the open alone does not report it. It must
  // still come out as access denied, and not as a missing file or an empty one.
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
  PosixPlatform platform{dir / "ventar", console};
  testing::WriteBytes(dir / "LSS1.BAT", "first");
  // This lookup makes the platform find LSS1.BAT for the small-letter name. The rename that
  // follows goes past the platform, so a remembered spelling no longer opens and the directory has
  // to be searched again.
  EXPECT_TRUE(FileExists(platform, dir / "lss1.bat"));
  ASSERT_EQ(rename((dir / "LSS1.BAT").c_str(), (dir / "Lss1.Bat").c_str()), 0);
  EXPECT_EQ(platform.ReadFile(dir / "lss1.bat"), "first");
}

// The setup asks again for a game directory until lord.exe is there: a
// file put there in between must be seen, by whichever name it gets.
TEST(PosixReplace, ANameNotFoundBeforeIsFoundOnceTheFileIsThere) {
  testing::TempDir dir;
  testing::FakeConsole console;
  PosixPlatform platform{dir / "ventar", console};
  // The failed lookup has to come first: if the platform remembered the miss, the file written
  // next would stay unseen.
  EXPECT_FALSE(platform.IsPlainFile(dir / "lord.exe"));
  testing::WriteBytes(dir / "LORD.EXE", "");
  EXPECT_TRUE(platform.IsPlainFile(dir / "lord.exe"));

  // The same again, but now the platform itself makes the file, under another spelling than the
  // one that was missed.
  EXPECT_FALSE(platform.IsPlainFile(dir / "HIST.TXT"));
  platform.AppendToFile(dir / "hist.txt", "line", "");
  EXPECT_TRUE(platform.IsPlainFile(dir / "HIST.TXT"));
}

}  // namespace
}  // namespace ventar

namespace ventar {
namespace {

// Made read-only for whoever runs the test: root may write a file of
// mode 0444, but not one marked immutable.
class ReadOnlyFile {
 public:
  // The mode is set before the flag because an immutable file refuses chmod, even from root. The
  // destructor goes the other way round for the same reason.
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
    chmod(path_.c_str(), 0444);
    if (geteuid() == 0) immutable_ = SetImmutable(true);
  }
  ~ReadOnlyFile() {
    if (immutable_) SetImmutable(false);
    chmod(path_.c_str(), 0644);
  }
  // For an ordinary user the mode is enough; for root only the flag counts, and some file systems
  // do not support it. A test has to ask this first and skip when it is false.
  bool held() const { return geteuid() != 0 || immutable_; }

 private:
  // The flags are read, changed in one bit and written back, so the file keeps its others. False
  // means that the file could not be opened or that the file system refused.
  bool SetImmutable(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  bool immutable_ = false;
};

TEST(PosixHistory, AReadOnlyHistoryIsToldAfterTheBulletinsAndTheUseStillCounts) {
  testing::TempDir dir;
  WriteBytes(dir / "ventar.cfg", EncodeConfig({dir.path(), "", "---", "---", "---", dir / "text.asc"}));
  WriteBytes(dir / "ventar.his", "2024-01-01 00:00:00\tPond\r\n");
  // Declared after the directory and so destroyed before it: an immutable file could not be
  // deleted with the rest.
  ReadOnlyFile read_only(dir / "ventar.his");
  if (!read_only.held()) GTEST_SKIP() << "this file system cannot make a file read-only for root";
  testing::FakeConsole console;
  PosixPlatform platform{dir / "ventar", console};
  EXPECT_EQ(RunProgram(platform, {"Pond"}), kAccessDenied);
  // The pass ends with an error status, yet the count and the bulletin are already on disk, so the
  // history must be written after both.
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), EncodeActivity({"Pond", 1}));
  EXPECT_NE(ReadBytes(dir / "text.asc").find("Pond"), std::string::npos);
  // rfind with position 0 matches only at the very start. The bulletin's progress line therefore
  // has to come before the error, and more text may follow.
  EXPECT_EQ(console.output.rfind("<15>Generating ASCII Text...\nRuntime error 5: opening " + (dir / "ventar.his"), 0),
            0u)
      << console.output;
  // Replacing a file by rename asks for write access to the directory, not to the file, so mode
  // 0444 alone would not stop it. The old line must still be all there is.
  EXPECT_EQ(ReadBytes(dir / "ventar.his"), "2024-01-01 00:00:00\tPond\r\n");
}

}  // namespace
}  // namespace ventar
