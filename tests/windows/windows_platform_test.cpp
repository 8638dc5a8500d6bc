// The Win32 host layer: DOS names, attributes and codes through the Win32
// services, the atomic replace, the lock and the console.
#include "platform/windows/console.h"
#include "platform/windows/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "data/records.h"
#include "data/text.h"
#include "support/test_support.h"

#include "platform/windows/win32.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::ListDir;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

using Words = std::vector<std::string>;

TEST(SplitCommandLine, SkipsTheProgramAndSplitsAtBlanksAndControlsWithoutQuoting) {
  // A closing quote ends the program's name even with no blank after it, and a missing one makes
  // the whole line the name. Bytes up to 0x20 separate words, while 0x7F and the letters above it
  // belong to them; a comparison on signed char would wrongly take 0x82 for a control. The line
  // with a NUL is given its length, 14, because a plain literal would end at the NUL.
  struct Case {
    std::string line;
    Words words;
  } cases[] = {
      {"C:\\V\\VENTAR.EXE MAINT 1", {"MAINT", "1"}},
      {"VENTAR.EXE", {}},
      {"VENTAR.EXE   ", {}},
      {"\"C:\\Program Files\\V\\VENTAR.EXE\" `2Pond  & more", {"`2Pond", "&", "more"}},
      {"\"C:\\V\\VENTAR.EXE\"MAINT 2", {"MAINT", "2"}},
      {"\"C:\\V\\VENTAR.EXE", {}},
      // Only the program's name may be quoted.
      {"VENTAR.EXE \"The Pond\"", {"\"The", "Pond\""}},
      {"VENTAR.EXE\tCONFIG\x01x\x1f\x20y\x7f", {"CONFIG", "x", "y\x7f"}},
      {std::string("VENTAR.EXE a\0b", 14), {"a", "b"}},
      {"VENTAR.EXE \x82t\xe9", {"\x82t\xe9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(TextReport, EndsEveryLineWithCarriageReturnAndLineFeedAsTheCsvDoes) {
  TempDir dir;
  const std::string program = testing::InstallBinary(dir.path());
  WriteBytes(dir / "ventar.dat", EncodeActivityTable({{"`2Pond", 3}, {"Mill", 1}}));
  for (const char* format : {"--format=text", "--format=csv"}) {
    testing::RunResult result = testing::RunKeepingErrorsApart(program, {"--report", format});
    ASSERT_EQ(result.status, 0) << format << result.errors;
    // Without a minimum, an empty report would pass the comparison below with zero on both sides.
    ASSERT_GE(testing::Occurrences(result.output, "\n"), 3u) << format;
    // Each CR LF pair holds one line feed, so the counts agree only if no line feed stands alone:
    // "a\r\nb\n" would give 2 and 1.
    EXPECT_EQ(testing::Occurrences(result.output, "\n"), testing::Occurrences(result.output, "\r\n"))
        << format << "\n"
        << result.output;
    // A last line with no ending at all leaves both counts equal, so the end of the output needs
    // its own check.
    EXPECT_EQ(result.output.substr(result.output.size() - 2), "\r\n") << format;
  }
}

TEST(DosCodeForWin32Error, MapsToTheDosCodes) {
  // The writing flag matters where one Win32 error has two DOS codes: ERROR_CRC is a read error or
  // a write error depending on it. A sharing violation has no code of its own here and counts as
  // access denied.
  struct Case {
    DWORD error;
    bool writing;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, false, kFileNotFound},
      {ERROR_PATH_NOT_FOUND, false, kPathNotFound},
      {ERROR_INVALID_NAME, true, kPathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, false, kTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, true, kAccessDenied},
      {ERROR_SHARING_VIOLATION, false, kAccessDenied},
      {ERROR_DISK_FULL, true, kDiskWriteError},
      {ERROR_CRC, false, kDiskReadError},
      {ERROR_CRC, true, kDiskWriteError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosCodeForWin32Error(c.error, c.writing), c.code) << c.error;
  }
}

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void MakeDir(const std::string& name) { ASSERT_TRUE(CreateDirectoryA((dir / name).c_str(), nullptr)); }
  void SetAttributes(const std::string& name, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesA((dir / name).c_str(), attributes));
  }
  // Runs before the members are destroyed, so the attributes are cleared while the directory still
  // exists and before TempDir removes it.
  void TearDown() override {
    // Read-only files would stay behind the TempDir's clean-up.
    for (const std::string& name : ListDir(dir.path())) {
      SetFileAttributesA((dir / name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }

  // The order of these members matters: platform is built from dir and console, so both must be
  // declared before it, and they outlive it because destruction runs in reverse.
  TempDir dir;
  FakeConsole console;
  WindowsPlatform platform{dir / "VENTAR.EXE", console};
};

TEST_F(WindowsPlatformTest, FileExistsIsTrueForFilesOfEveryAttribute) {
  MakeDir("sub");
  for (const char* name : {"hidden", "system", "readonly", "plain"}) WriteBytes(dir / name, "");
  SetAttributes("hidden", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes("system", FILE_ATTRIBUTE_SYSTEM);
  SetAttributes("readonly", FILE_ATTRIBUTE_READONLY);
  // "PLAIN" has no file of its own; it is found because Windows compares names without regard to
  // case.
  for (const char* name : {"hidden", "system", "readonly", "plain", "PLAIN"}) {
    EXPECT_TRUE(FileExists(platform, dir / name)) << name;
  }
  // The path ends in a separator already, so names are appended directly. The detour through sub
  // must resolve to the file, whereas a name ending in a separator means the directory itself and
  // is no file.
  EXPECT_TRUE(FileExists(platform, dir.path() + "sub\\..\\plain"));
  EXPECT_FALSE(FileExists(platform, dir.path() + "sub\\"));
}

TEST_F(WindowsPlatformTest, FindFilesHonoursTheAttributeMaskAndMatchesLongNames) {
  MakeDir("dir.bat");
  // "x.batch" must stay out of every result. Win32's own wildcard search also tries the short 8.3
  // name, whose extension is cut to three letters, so "*.bat" could match it there.
  for (const char* name : {"START.BAT", "run.bat", "lord.exe", "hid.bat", "sys.bat", "x.batch",
                           "ro.bat"}) {
    WriteBytes(dir / name, "");
  }
  SetAttributes("hid.bat", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes("sys.bat", FILE_ATTRIBUTE_SYSTEM);
  SetAttributes("ro.bat", FILE_ATTRIBUTE_READONLY);
  // Keeps the order in which FindFiles returns the entries, and the expected lists are in byte
  // order: "START.BAT" comes first because capital S (0x53) is below the small letters.
  auto names = [&](const std::string& where, uint8_t mask) {
    Words found;
    for (const DirEntry& e : platform.FindFiles(where, "*.bat", mask)) found.push_back(e.name);
    return found;
  };
  // Read-only files are plain files; the others only when asked for.
  EXPECT_EQ(names(dir.path(), 0), (Words{"START.BAT", "ro.bat", "run.bat"}));
  EXPECT_EQ(names(dir.path(), kAttrHidden), (Words{"START.BAT", "hid.bat", "ro.bat", "run.bat"}));
  // 63 sets the six lowest attribute bits, which brings in the directory and the system file as
  // well as the hidden one.
  EXPECT_EQ(names(dir.path(), 63),
            (Words{"START.BAT", "dir.bat", "hid.bat", "ro.bat", "run.bat", "sys.bat"}));
  // Without the final separator too.
  std::string bare = dir.path().substr(0, dir.path().size() - 1);
  EXPECT_EQ(names(bare, 0), (Words{"START.BAT", "ro.bat", "run.bat"}));
  // A directory that does not exist gives an empty list, not an exception.
  EXPECT_EQ(names(dir / "missing", 63), Words{});

  for (const DirEntry& e : platform.FindFiles(dir.path(), "*.bat", 63)) {
    uint8_t expected = e.name == "dir.bat"   ? kAttrDirectory
                       : e.name == "hid.bat" ? kAttrHidden
                       : e.name == "sys.bat" ? kAttrSystem
                       : e.name == "ro.bat"  ? kAttrReadOnly
                                             : 0;
    // Windows sets the archive bit on new files by itself, so it is masked out before the
    // comparison.
    EXPECT_EQ(e.attributes & ~kAttrArchive, expected) << e.name;
  }
}

TEST_F(WindowsPlatformTest, ReplaceWaitsForAReaderThatHoldsTheFileOpen) {
  WriteBytes(dir / "text.asc", "old");
  // A reader that does not share deletion, as many programs open files.
  HANDLE reader = CreateFileA((dir / "text.asc").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The handle stays open for about 300 ms while the main thread calls ReplaceFile, which
  // therefore has to keep trying until the reader is gone instead of failing on the first sharing
  // violation.
  std::thread closer([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(reader);
  });
  platform.ReplaceFile(dir / "text.asc", kNewContentKept, "new");
  closer.join();
  EXPECT_EQ(ReadBytes(dir / "text.asc"), "new");
  // The replaced file is the only name left, so no temporary file has stayed behind.
  EXPECT_EQ(ListDir(dir.path()), Words{"text.asc"});
}

// Wine run as root would open a read-only file for writing all the same.
TEST_F(WindowsPlatformTest, ProbeWriteRefusesAReadOnlyFile) {
  WriteBytes(dir / "ro.txt", "content");
  SetAttributes("ro.txt", FILE_ATTRIBUTE_READONLY);
  // The refusal comes back as a returned code, not an exception. Reading the content afterwards
  // shows that the probe neither truncated nor changed the file.
  EXPECT_EQ(platform.ProbeWrite(dir / "ro.txt"), kAccessDenied);
  EXPECT_EQ(ReadBytes(dir / "ro.txt"), "content");
}

TEST_F(WindowsPlatformTest, AbsolutePathFollowsTheRulesOfDrivesAndRoots) {
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end; Windows would also refuse to remove the temporary directory while it is the current one.
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  const std::string here = dir.path();  // "C:\\...\\", ending in a separator
  const std::string drive = here.substr(0, 2);
  // With "C:\\T\\" as the current directory, "bull\\x.ans" and "C:bull\\x.ans" both become
  // "C:\\T\\bull\\x.ans", but "\\bull\\x.ans" becomes "C:\\bull\\x.ans". Slashes turn into
  // backslashes, "." and ".." are resolved, a final separator is kept and an empty name stays
  // empty.
  struct Case {
    std::string name, absolute;
  } cases[] = {
      {"bull\\x.ans", here + "bull\\x.ans"},
      {drive + "bull\\x.ans", here + "bull\\x.ans"},  // the current directory of its drive
      {"\\bull\\x.ans", drive + "\\bull\\x.ans"},  // the root of the current drive
      {"\\\\server\\share\\x.ans", "\\\\server\\share\\x.ans"},
      {drive + "\\a\\..\\b\\.\\x.ans", drive + "\\b\\x.ans"},
      {drive + "/a/b/", drive + "\\a\\b\\"},
      {"game3\\", here + "game3\\"},
      {"", ""},
  };
  // EXPECT and not ASSERT, so that a failing case does not leave the test before the directory is
  // restored.
  for (const Case& c : cases) EXPECT_EQ(platform.AbsolutePath(c.name), c.absolute) << c.name;
  SetCurrentDirectoryA(saved);
}

TEST_F(WindowsPlatformTest, AppendLeavesAReadOnlyFileAndADirectoryAlone) {
  WriteBytes(dir / "ventar.his", "kept\r\n");
  SetAttributes("ventar.his", FILE_ATTRIBUTE_READONLY);
  MakeDir("sub");
  for (const char* name : {"ventar.his", "sub"}) {
    try {
      platform.AppendToFile(dir / name, "x\r\n", "\n");
      // Reached only if the append did not throw, which is itself a failure.
      ADD_FAILURE() << name;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), kAccessDenied) << e.Report();
      // Searching backwards from position 0 can match only at the start, so this checks the
      // beginning of the report and leaves the rest of its wording open.
      EXPECT_EQ(e.Report().rfind("Runtime error 5: opening " + (dir / name), 0), 0u) << e.Report();
    }
  }
  EXPECT_EQ(ReadBytes(dir / "ventar.his"), "kept\r\n");
}

// A pipe whose read end feeds a console, as when a sysop scripts the screens.
class PipedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePipe(&in_read, &in_write, nullptr, 0));
    // The tests read the output only after the console has written all of it, so the pipe is given
    // 65,536 bytes of buffer to keep those writes from blocking.
    ASSERT_TRUE(CreatePipe(&out_read, &out_write, nullptr, 1 << 16));
  }
  void TearDown() override {
    for (HANDLE h : {in_read, in_write, out_read, out_write}) {
      // EndInput and Output set the handle they close to null, which keeps it from being closed
      // twice here.
      if (h != nullptr) CloseHandle(h);
    }
  }
  void Type(std::string_view keys) {
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(in_write, keys.data(), static_cast<DWORD>(keys.size()), &n, nullptr));
  }
  // Closing the write end is what lets a reader see the end of the input; while it is open, a read
  // from the empty pipe waits.
  void EndInput() {
    CloseHandle(in_write);
    in_write = nullptr;
  }
  // Closes the write end first, or the loop would wait forever once the pipe is empty. No console
  // may write to out_write after this call.
  std::string Output() {
    CloseHandle(out_write);
    out_write = nullptr;
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    return out;
  }

  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
};

TEST_F(PipedConsoleTest, KeysAreBytesWithOneEnterPerLineEnd) {
  WindowsConsole console(in_read, out_write);
  // The 13 bytes give 12 keys: CR LF counts as one Enter, a lone LF as one and CR CR as two, and
  // 0x7F becomes backspace, 8. The length is given because of the NUL inside. 0xE0 must arrive as
  // 224, not as a negative number from a signed char.
  Type(std::string("a\r\nb\nc\r\rd\x7f\x00\x48\xe0", 13));
  EndInput();
  std::vector<int> keys;
  for (int key = console.ReadKey(); key != kEndOfInput; key = console.ReadKey()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<int>{'a', 13, 'b', 13, 'c', 13, 13, 'd', 8, 0, 0x48, 0xE0}));
  // Reading on past the end gives the end again.
  EXPECT_EQ(console.ReadKey(), kEndOfInput);
}

TEST_F(PipedConsoleTest, OutputCarriesNoColourOrClearSequences) {
  {
    WindowsConsole console(in_read, out_write);
    EXPECT_FALSE(console.IsTerminal());
    console.ClearScreen();
    console.SetForeground(14);
    console.Write("Generating \xb3");
    console.EndLine();
    console.SetForeground(2);
    console.Write(std::string("x\x08y", 3));
    console.Restore();
  }
  // Only the text and the line end reach the pipe: 0xB3 passes unconverted and the backspace byte
  // is kept, while clearing, colours and Restore add nothing.
  EXPECT_EQ(Output(), "Generating \xb3\r\nx\x08y");
}

// Whether this process has a console; run at a terminal, it must have one.
bool HaveConsole() {
  if (GetConsoleWindow() != nullptr || AttachConsole(ATTACH_PARENT_PROCESS) || AllocConsole()) {
    return true;
  }
  // A process can have a console without a window, and then attaching and allocating both fail
  // because it already has one. Opening CONIN$ settles that case.
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  CloseHandle(in);
  return true;
}

// A macro because ASSERT_EQ and GTEST_SKIP return from the function they stand in; in a helper
// function they would not end the test. With VENTAR_REQUIRE_CONSOLE set to any value, a missing
// console fails the test instead of skipping it.
#define REQUIRE_CONSOLE()                                                      \
  if (!HaveConsole()) {                                                        \
    ASSERT_EQ(std::getenv("VENTAR_REQUIRE_CONSOLE"), nullptr) << "no console"; \
    GTEST_SKIP() << "no console in this process";                              \
  }

// A console screen buffer of its own, where the process has a console.
TEST(ConsoleScreenTest, ColourKeepsTheBackgroundAndEveryWayOutRestoresIt) {
  REQUIRE_CONSOLE();
  HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  auto attributes = [screen] {
    CONSOLE_SCREEN_BUFFER_INFO info;
    EXPECT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    return info.wAttributes;
  };
  ASSERT_TRUE(SetConsoleTextAttribute(screen, 0x1E));  // yellow on blue
  // The output code page belongs to the console and not to this screen buffer, so it must be given
  // back as it was found.
  UINT code_page = GetConsoleOutputCP();
  HANDLE in_read = nullptr, in_write = nullptr;
  ASSERT_TRUE(CreatePipe(&in_read, &in_write, nullptr, 0));
  {
    WindowsConsole console(in_read, screen);
    EXPECT_TRUE(console.IsTerminal());
    console.Write("\xc4\xc4");
    console.SetForeground(4);
    // The low four bits are the foreground and the high four the background: 0x1E with foreground
    // 4 becomes 0x14, the blue kept.
    EXPECT_EQ(attributes(), 0x14);
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    console.ClearScreen();
    // Filled with question marks so that the blanks compared below must have come from the screen,
    // where the two line characters stood before the clearing.
    char first[2] = {'?', '?'};
    DWORD n = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterA(screen, first, 2, COORD{0, 0}, &n));
    EXPECT_EQ(std::string(first, 2), "  ");
    console.Restore();
    EXPECT_EQ(attributes(), 0x1E);
    EXPECT_EQ(GetConsoleOutputCP(), code_page);
    console.Restore();  // twice is harmless
    EXPECT_EQ(attributes(), 0x1E);
  }
  CloseHandle(in_read);
  CloseHandle(in_write);
  CloseHandle(screen);
}

// Builds one key event as the console would queue it; a character of 0 stands for a key that types
// none.
INPUT_RECORD Key(WORD virtual_key, WORD scan_code, char character, bool down = true) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.wVirtualScanCode = scan_code;
  record.Event.KeyEvent.uChar.AsciiChar = character;
  return record;
}

TEST(ConsoleScreenTest, KeysWithoutEchoAndCursorKeysAsZeroAndScanCode) {
  REQUIRE_CONSOLE();
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  // Events left over from earlier use of the console would otherwise be read before the typed
  // ones.
  FlushConsoleInputBuffer(in);
  INPUT_RECORD typed[] = {
      Key('A', 0x1E, 'a'),          Key('A', 0x1E, 'a', false),  // a key going up is no key
      Key(VK_SHIFT, 0x2A, 0),       Key(VK_UP, 0x48, 0),         // a modifier alone is no key
      Key(VK_F1, 0x3B, 0),          Key(VK_BACK, 0x0E, 8),
      Key(VK_RETURN, 0x1C, '\r'),   Key('Q', 0x10, 'Q'),
  };
  DWORD n = 0;
  ASSERT_TRUE(WriteConsoleInputA(in, typed, sizeof typed / sizeof typed[0], &n));
  HANDLE out_read = nullptr, out_write = nullptr;
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, nullptr, 0));
  std::vector<int> keys;
  {
    WindowsConsole console(in, out_write);
    // Eight calls for eight records is a coincidence: two records give no key, four give one value
    // each, and the cursor and function keys give two each, 0 and then the scan code. A ninth call
    // would wait for a real key.
    for (int i = 0; i < 8; ++i) keys.push_back(console.ReadKey());
    console.Restore();
  }
  EXPECT_EQ(keys, (std::vector<int>{'a', 0, 0x48, 0, 0x3B, 8, 13, 'Q'}));
  CloseHandle(out_write);
  char echo[16];
  DWORD echoed = 0;
  // Peeking does not wait for data. Its result is not checked, since the call can fail on an empty
  // pipe whose write end is closed, and echoed then stays 0.
  PeekNamedPipe(out_read, echo, sizeof echo, &echoed, nullptr, nullptr);
  EXPECT_EQ(echoed, 0u);  // nothing echoed
  CloseHandle(out_read);
  CloseHandle(in);
}

}  // namespace
}  // namespace ventar
