// What the platform seam promises, held against the host this runs on: the
// POSIX host natively, the Windows host under Wine. What only one host
// promises is tested in tests/posix/ and tests/windows/.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/text.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::CouldLock;
using testing::FakeConsole;
using testing::ListDir;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Names = std::vector<std::string>;

// Every choice on each of the three axes.
std::vector<ReplaceCare> EveryCare() {
  // Two values on each axis give eight combinations, with the exchange axis changing fastest.
  std::vector<ReplaceCare> cares;
  for (Durability d : {Durability::kOldOrNew, Durability::kNewKept}) {
    for (Turns t : {Turns::kTakenHere, Turns::kCallerHoldsLock}) {
      for (Exchange e : {Exchange::kNo, Exchange::kAllowed}) cares.push_back({d, t, e});
    }
  }
  return cares;
}
const std::vector<ReplaceCare> kEveryCare = EveryCare();

// Weights the axes 4, 2 and 1, so that enumerators of 0 and 1 give each combination its own number
// from 0 to 7: the values 1, 0, 1 make 5. Failure messages print the number to tell which round of
// a loop went wrong.
int CareNumber(ReplaceCare care) {
  return static_cast<int>(care.durability) * 4 + static_cast<int>(care.turns) * 2 +
         static_cast<int>(care.exchange);
}

// Each test gets its own directory, console and platform, so files and locks from one test cannot
// affect the next.
class PlatformContract : public ::testing::Test {
 protected:
  // Makes one level only; the parent has to exist already.
  void MakeDir(const std::string& name) { std::filesystem::create_directory(dir / name); }

  // The code of the runtime error that `operation` ends in, 0 for none; the
  // error's line begins with its code and names the file.
  int CodeOf(const std::function<void()>& operation, const std::string& name) {
    // Only RuntimeError is turned into a code. Any other exception passes through and fails the
    // test, so a 0 means that the operation returned normally.
    try {
      operation();
    } catch (const RuntimeError& e) {
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means that the report begins with this prefix.
      EXPECT_EQ(e.Report().rfind("Runtime error " + std::to_string(e.code()) + ": ", 0), 0u)
          << e.Report();
      EXPECT_NE(e.Report().find(name), std::string::npos) << e.Report();
      return e.code();
    }
    return 0;
  }

  // The order of these members matters: the platform is built from the directory and the console,
  // and the separator is then asked of the platform. Destruction runs the other way, so the
  // platform goes before the console it was given.
  TempDir dir;
  FakeConsole console;
  std::unique_ptr<Platform> platform = testing::MakeTestPlatform(dir / "ventar", console);
  // Both separators are taken everywhere; this is the host's own.
  const std::string sep = std::string(1, platform->PathSeparator());
};

TEST_F(PlatformContract, AReplacedFileIsNewAndKeepsItsNameOnDiskAndItsMode) {
  WriteBytes(dir / "LSS1.BAT", "old");
  WriteBytes(dir / "Own.Ans", "old");
  // The mode is set once, before the loop, so it has to survive eight replacements in a row.
  testing::SetOwnMode(dir / "Own.Ans");
  for (ReplaceCare care : kEveryCare) {
    // The content differs for each care, so a replacement that silently did nothing would leave
    // the previous number behind and be noticed.
    const std::string now = "new " + std::to_string(CareNumber(care));
    platform->ReplaceFile(dir / "lss1.bat", care, now);
    // In pieces, as a bulletin goes out.
    platform->ReplaceFile(dir / "own.ans", care, [&](FileWriter& writer) {
      // For care 5 the pieces are "ne" and "w 5"; the file must hold them joined in the order
      // written.
      writer.Write(now.substr(0, 2));
      writer.Write(now.substr(2));
    });
    EXPECT_EQ(ReadBytes(dir / "LSS1.BAT"), now);
    EXPECT_EQ(ReadBytes(dir / "Own.Ans"), now);
    EXPECT_TRUE(testing::HasOwnMode(dir / "Own.Ans")) << CareNumber(care);
  }
  // Here no file of that name exists in any case, so the replacement has to create one under the
  // name exactly as given.
  platform->ReplaceFile(dir / "fresh.asc", kNewContentKept, "made");
  EXPECT_EQ(ReadBytes(dir / "fresh.asc"), "made");
  // No temporary is left, and no file of another case is made.
  EXPECT_EQ(ListDir(dir.path()), (Names{"LSS1.BAT", "Own.Ans", "fresh.asc"}));
}

TEST_F(PlatformContract, AStaleTemporaryIsClearedNotWrittenThrough) {
  for (ReplaceCare care : kEveryCare) {
    // The leftover sits at the very name the replacement uses for its own temporary, and is put
    // back for each care because the round before cleared it. Writing over it without truncating
    // would give "newt by a crash" instead of "new".
    WriteBytes(dir / ReplacementTemporary("bull.ans"), "left by a crash");
    platform->ReplaceFile(dir / "bull.ans", care, "new");
    EXPECT_EQ(ReadBytes(dir / "bull.ans"), "new");
    EXPECT_EQ(ListDir(dir.path()), Names{"bull.ans"}) << CareNumber(care);
  }
}

TEST_F(PlatformContract, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
  WriteBytes(dir / "locked.bat", "sysop's");
  // Refused as a read-only file is on DOS, whoever runs the program: a
  // rename would get past it, and the sysop made it so on purpose.
  testing::SetReadOnly(dir / "locked.bat", true);
  MakeDir("sub");
  struct Case {
    std::string name;
    int code;
  } cases[] = {
      {dir / "locked.bat", kAccessDenied},
      {dir / "sub", kAccessDenied},
      {dir / ("nodir" + sep + "bull.ans"), kPathNotFound},
  };
  for (ReplaceCare care : kEveryCare) {
    for (const Case& c : cases) {
      // The three targets fail for different reasons: a read-only file, a directory in the file's
      // place, and a parent that does not exist. The code must be the same under each care, and
      // CodeOf also checks that the report names the target asked for, not the temporary alone.
      EXPECT_EQ(CodeOf([&] { platform->ReplaceFile(c.name, care, "x"); }, c.name), c.code)
          << c.name << " " << CareNumber(care);
    }
  }
  EXPECT_EQ(ReadBytes(dir / "locked.bat"), "sysop's");
  // After 24 refused replacements the listing must still hold just what the test made, which shows
  // that each failure cleaned up after itself.
  EXPECT_EQ(ListDir(dir.path()), (Names{"locked.bat", "sub"}));
  // The mark comes off at the end because Windows refuses to delete a read-only file.
  testing::SetReadOnly(dir / "locked.bat", false);
}

TEST_F(PlatformContract, ReadFailuresCarryDosCodesAndNameTheFile) {
  MakeDir("sub");
  struct Case {
    std::string name;
    int code;
  } cases[] = {
      {dir / "missing.dat", kFileNotFound},
      {dir / ("nodir" + sep + "missing.dat"), kPathNotFound},
      {dir / "sub", kAccessDenied},
  };
  // The three ways of opening a file for its content must agree on the code, so a caller can
  // handle a failure without knowing which of them was used. A missing file and a missing
  // directory on the way to it are told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { platform->ReadFile(c.name); }, c.name), c.code) << c.name;
    EXPECT_EQ(CodeOf([&] { platform->ReadFileContent(c.name); }, c.name), c.code) << c.name;
    EXPECT_EQ(CodeOf([&] { platform->OpenRecordFile(c.name); }, c.name), c.code) << c.name;
  }
}

TEST_F(PlatformContract, TheWritabilityProbeNeverTruncatesAndTellsWhy) {
  WriteBytes(dir / "keep.txt", "content");
  MakeDir("sub");
  EXPECT_EQ(platform->ProbeWrite(dir / "keep.txt"), 0);
  EXPECT_EQ(ReadBytes(dir / "keep.txt"), "content");
  // Probing a name that does not exist succeeds by making the file, and the empty file stays there
  // afterwards. Callers have to expect that.
  EXPECT_EQ(platform->ProbeWrite(dir / "new.txt"), 0);
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "");
  EXPECT_EQ(platform->ProbeWrite(dir / "sub"), kAccessDenied);
  EXPECT_EQ(platform->ProbeWrite(dir / ("nodir" + sep + "x.txt")), kPathNotFound);
  // A plain file used as a directory counts as a missing path, not as a denied one.
  EXPECT_EQ(platform->ProbeWrite(dir / ("keep.txt" + sep + "x.txt")), kPathNotFound);
  EXPECT_EQ(platform->ProbeWrite(""), 0);  // the standard output
  // A read-only file is refused as its replacement would be, whoever asks.
  testing::SetReadOnly(dir / "keep.txt", true);
  EXPECT_EQ(platform->ProbeWrite(dir / "keep.txt"), kAccessDenied);
  testing::SetReadOnly(dir / "keep.txt", false);
  EXPECT_EQ(ReadBytes(dir / "keep.txt"), "content");
}

TEST_F(PlatformContract, TheDirectoryProbeLeavesNothingBehind) {
  WriteBytes(dir / "file", "");
  // The fixture's path ends in a separator; cutting its last character gives the same directory
  // without one, and both forms must be accepted.
  const std::string bare = dir.path().substr(0, dir.path().size() - 1);
  EXPECT_EQ(platform->ProbeDirectoryWrite(dir.path()), 0);
  EXPECT_EQ(platform->ProbeDirectoryWrite(bare), 0);
  // Checked after both successful probes, so a trial file left by either would show up in this
  // list.
  EXPECT_EQ(ListDir(dir.path()), Names{"file"});
  EXPECT_EQ(platform->ProbeDirectoryWrite(dir / ("nodir" + sep)), kPathNotFound);
  EXPECT_EQ(platform->ProbeDirectoryWrite(dir / ("file" + sep)), kPathNotFound);
}

TEST_F(PlatformContract, FileExistsAndIsDirectoryTellFilesFromDirectories) {
  MakeDir("sub");
  WriteBytes(dir / ".hidden", "");
  EXPECT_TRUE(FileExists(*platform, dir / ".hidden"));
  EXPECT_FALSE(FileExists(*platform, dir / "sub"));
  EXPECT_FALSE(FileExists(*platform, dir / "missing"));
  // A wildcard is not expanded here: .hidden is in the directory, yet asking for * must not report
  // it as an existing file.
  EXPECT_FALSE(FileExists(*platform, dir / "*"));
  EXPECT_FALSE(FileExists(*platform, ""));
  EXPECT_TRUE(platform->IsDirectory(dir / "sub"));
  EXPECT_TRUE(platform->IsDirectory(dir.path()));
  EXPECT_TRUE(platform->IsDirectory(dir.path().substr(0, dir.path().size() - 1)));
  EXPECT_FALSE(platform->IsDirectory(dir / ".hidden"));
  EXPECT_FALSE(platform->IsDirectory(dir / "missing"));
  EXPECT_FALSE(platform->IsDirectory(""));
}

TEST_F(PlatformContract, EveryNameOfAFileGivesItsIdentityAndNoOtherFileHasIt) {
  // Long names, which have short names on Windows.
  MakeDir("Long Directory Name");
  const std::string file = dir / ("Long Directory Name" + sep + "Long File Name.txt");
  WriteBytes(file, "same");
  // The content is the same as the first file's on purpose: identity must come from the file
  // itself and not from what it holds.
  WriteBytes(dir / "other.txt", "same");
  const std::string other_dir = testing::AnotherNameOf(dir / ("Long Directory Name" + sep));
  const std::string other_file = testing::AnotherNameOf(file);
  // An empty second name would make the comparisons below meaningless, so the test stops here if
  // the helper found none.
  ASSERT_NE(other_dir, "");
  ASSERT_NE(other_file, "");
  const std::optional<FileId> id = platform->FileIdentity(file);
  // Two empty optionals compare equal, so without this check a platform that never found an
  // identity would pass the loop below.
  ASSERT_TRUE(id);
  // The names cover another name for the file, another name for its directory, and a spelling with
  // different case and backslashes.
  for (const std::string& name : {other_file, other_dir + "Long File Name.txt",
                                  dir.path() + "LONG directory name\\long FILE name.TXT"}) {
    EXPECT_EQ(platform->FileIdentity(name), id) << name;
  }
  const std::optional<FileId> dir_id = platform->FileIdentity(dir / "Long Directory Name");
  EXPECT_TRUE(dir_id);
  EXPECT_EQ(platform->FileIdentity(other_dir), dir_id);
  EXPECT_NE(dir_id, id);
  EXPECT_NE(platform->FileIdentity(dir / "other.txt"), id);
  // An empty result would also differ from id, so the inequality above needs this to show that the
  // other file has an identity of its own.
  EXPECT_TRUE(platform->FileIdentity(dir / "other.txt"));
  for (const std::string& missing : {dir / "missing.txt", dir / ("nodir" + sep + "x.txt"),
                                     dir / ("other.txt" + sep + "x.txt"), std::string()}) {
    EXPECT_FALSE(platform->FileIdentity(missing)) << missing;
  }
}

// A file this process makes is its user's, as its new directory is, by
// any name of it; where the host has no owners of files there is none.
TEST_F(PlatformContract, AFileItMakesHasTheOwnerOfItsNewDirectory) {
  MakeDir("Owned");
  const std::string file = dir / ("Owned" + sep + "Mine.txt");
  WriteBytes(file, "x");
  const std::optional<uint32_t> owner = platform->FileUserId(file);
  // Where the host has no owners both sides are empty and still compare equal, so these checks
  // hold on each kind of host.
  EXPECT_EQ(platform->FileUserId(dir / ("OWNED" + sep + "mine.TXT")), owner);
  EXPECT_EQ(platform->FileUserId(dir / "Owned"), owner);
  EXPECT_FALSE(platform->FileUserId(dir / "missing.txt"));
  EXPECT_FALSE(platform->FileUserId(""));
  if (owner) {
    // Owner 0 is root on POSIX, so a file made by this process has that owner exactly when the
    // process runs as superuser.
    EXPECT_EQ(*owner == 0, platform->RunsAsSuperuser());
  }
}

TEST_F(PlatformContract, NamesMatchWithoutRegardToCaseAndBackslashSeparates) {
  MakeDir("LORD");
  MakeDir("Game");
  WriteBytes(dir / ("LORD" + sep + "3RDPARTY.DAT"), "x");
  WriteBytes(dir / "START.BAT", "");
  WriteBytes(dir / "run.bat", "");
  WriteBytes(dir / "lord.exe", "");
  WriteBytes(dir / "ventar.dat", "0123");
  EXPECT_TRUE(FileExists(*platform, dir.path() + "Lord\\3RdParty.Dat"));
  EXPECT_EQ(platform->ReadFile(dir.path() + "lord\\3rdparty.dat"), "x");
  EXPECT_EQ(platform->OpenRecordFile(dir / "VENTAR.DAT")->ReadAll(), "0123");
  EXPECT_TRUE(platform->IsDirectory(dir / "Game"));
  EXPECT_TRUE(platform->IsDirectory(dir.path() + "GAME\\"));
  for (const char* pattern : {"*.bat", "*.BAT", "?TART.bat"}) {
    Names names;
    for (const DirEntry& e : platform->FindFiles(dir.path(), pattern, 0)) names.push_back(e.name);
    // The comparison is ordered: START.BAT has to come before run.bat. The names also keep their
    // case on disk, whatever the case of the pattern.
    EXPECT_EQ(names, (pattern[0] == '?' ? Names{"START.BAT"} : Names{"START.BAT", "run.bat"}))
        << pattern;
  }
}

TEST_F(PlatformContract, ARecordFileIsUpdatedInPlace) {
  WriteBytes(dir / "ventar.dat", "0123456789");
  std::unique_ptr<RecordFile> file = platform->OpenRecordFile(dir / "VENTAR.DAT");
  EXPECT_EQ(file->ReadAll(), "0123456789");
  // Offsets count from 0 and a write replaces bytes without moving the rest: "ab" at 2 turns
  // 0123456789 into 01ab456789. Offset 10 is the old length, so "tail" extends the file to 14
  // bytes.
  file->WriteAt(2, "ab");
  file->WriteAt(10, "tail");
  // Closed before the check, so that the bytes are read back through a separate opening of the
  // file.
  file->Close();
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), "01ab456789tail");
}

// As the replacement refuses a read-only file, whoever runs the program, so
// do the writes in place: the counts and the history stay as they are.
TEST_F(PlatformContract, AReadOnlyFileIsNeitherUpdatedInPlaceNorAppendedTo) {
  WriteBytes(dir / "ventar.dat", "0123456789");
  WriteBytes(dir / "ventar.his", "line\r\n");
  for (const char* name : {"ventar.dat", "ventar.his"}) testing::SetReadOnly(dir / name, true);
  try {
    // The refusal has to come from opening, before any write is tried. If the call returns, the
    // next line records the failure.
    platform->OpenRecordFile(dir / "ventar.dat");
    ADD_FAILURE() << "a read-only record file was opened for writing";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kAccessDenied) << e.Report();
  }
  try {
    platform->AppendToFile(dir / "ventar.his", "more\r\n");
    ADD_FAILURE() << "a read-only file was appended to";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kAccessDenied) << e.Report();
  }
  for (const char* name : {"ventar.dat", "ventar.his"}) testing::SetReadOnly(dir / name, false);
  // Compared in full, since a refusal that came after a partial write would still leave the data
  // changed.
  EXPECT_EQ(ReadBytes(dir / "ventar.dat"), "0123456789");
  EXPECT_EQ(ReadBytes(dir / "ventar.his"), "line\r\n");
}

TEST_F(PlatformContract, TheExclusiveAndTheSharedLockKeepEachOtherOut) {
  const std::string lock_file = dir / "ventar.lck";
  {
    // The lock lives as long as the returned object, so the closing brace releases it and the
    // check after the block can expect the file to be free.
    std::unique_ptr<FileLock> lock = platform->LockExclusive(lock_file);
    EXPECT_FALSE(CouldLock(lock_file, /*exclusive=*/true));
    EXPECT_FALSE(CouldLock(lock_file, /*exclusive=*/false));
  }
  EXPECT_TRUE(CouldLock(lock_file, /*exclusive=*/true));
  // The exclusive lock made the file and leaves it behind empty. The shared lock below depends on
  // that, because it does not create one.
  EXPECT_EQ(ReadBytes(lock_file), "");
  {
    // Asked for in another case, yet it must be the same lock: an exclusive attempt on the
    // lower-case name fails while a second shared one succeeds.
    std::unique_ptr<FileLock> lock = platform->LockShared(dir / "VENTAR.LCK");
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(CouldLock(lock_file, /*exclusive=*/true));
    EXPECT_TRUE(CouldLock(lock_file, /*exclusive=*/false));
  }
  EXPECT_TRUE(CouldLock(lock_file, /*exclusive=*/true));
}

TEST_F(PlatformContract, ASharedLockWithoutALockFileIsNoneAndMakesNone) {
  // With no lock file the result is a null pointer and not an error, so callers must be ready to
  // go on without a lock object.
  EXPECT_EQ(platform->LockShared(dir / "ventar.lck"), nullptr);
  EXPECT_FALSE(testing::PathExists(dir / "ventar.lck"));
}

}  // namespace
}  // namespace ventar
