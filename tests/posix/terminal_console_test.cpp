// The POSIX console at a real pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "app/dispatch.h"
#include "data/records.h"
#include "platform/cp437.h"
#include "platform/posix/console.h"
#include "platform/terminal_keys.h"
#include "support/faulty_platform.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

// A pseudo-terminal pair. The test plays the user at the master end, and the console under test
// gets the slave. The destructor closes both ends, so a Pty is declared before the console that
// uses it and outlives it.
class Pty {
 public:
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // Reads until 100 ms pass with nothing new, so output that comes in pieces is gathered into one
  // string. What it returns is used up: a later call sees only what was shown since.
  std::string Drain() {
    std::string out;
    char buffer[1024];
    pollfd pfd = {master, POLLIN, 0};
    while (poll(&pfd, 1, 100) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  int master = -1, slave = -1;
};

TEST(TerminalConsole, KeysArriveAsDosCodes) {
  Pty pty;
  PosixConsole console(pty.slave, pty.slave);
  pty.Type("x");  // typed before raw mode began, so the terminal echoed it
  EXPECT_EQ(console.ReadKey(), 'x');
  // Throws away the echo of the early key, so that the check for echo below sees only what was
  // shown after raw mode began.
  pty.Drain();
  // An extended key takes two reads, a 0 and then its scan code: the up arrow, "\x1b[A", gives 0
  // and then 72.
  struct Case {
    std::string typed;
    std::vector<int> keys;
  } cases[] = {
      {"a", {'a'}},          {"\x7f", {8}},          {"\b", {8}},
      {"\r", {13}},          {"\x1b[A", {0, 72}},   {"\x1b[6~", {0, 81}},
      {"\x1bOP", {0, 59}},   {"\x1b[15~", {0, 63}}, {"\x1b[99~z", {'z'}},  // unknown: dropped
  };
  for (const Case& c : cases) {
    pty.Type(c.typed);
    for (int expected : c.keys) EXPECT_EQ(console.ReadKey(), expected) << c.typed;
  }
  // Raw mode: no echo while reading keys; given back on Restore.
  EXPECT_EQ(pty.Drain().find('a'), std::string::npos);
  // The settings belong to the terminal and not to a descriptor, so reading them through the slave
  // shows what the console has set.
  termios raw;
  tcgetattr(pty.slave, &raw);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  console.Restore();
  termios restored;
  tcgetattr(pty.slave, &restored);
  EXPECT_NE(restored.c_lflag & ICANON, 0u);
}

TEST(TerminalConsole, ColoursKeepTheBackgroundAndCp437ShowsAsUtf8) {
  setenv("LC_ALL", "C.UTF-8", 1);
  Pty pty;
  PosixConsole console(pty.slave, pty.slave);
  // DOS and ANSI number red and blue the other way round: DOS 1 is ANSI 4, hence 34. DOS 12 is 8 +
  // 4, a bright red, hence 91 and not 31.
  console.SetForeground(1);   // blue: ANSI 34
  console.SetForeground(12);  // light red: bright ANSI 31
  console.Write("\xB3\xDF\x82");
  console.Flush();
  std::string shown = pty.Drain();
  EXPECT_NE(shown.find("\x1b[22;34m"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[22;91m"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\u2502\u2580\u00e9"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("[0m\x1b[22"), std::string::npos);  // never a reset of the background
  unsetenv("LC_ALL");
}

// The pipe holds these few bytes until they are read, so no second thread is needed. Clearing and
// colour must add nothing, the byte B3 must stay unconverted, and the line must end in a bare line
// feed.
TEST(TerminalConsole, NotATerminalGetsNoEscapeSequences) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PosixConsole console(fds[0], fds[1]);
    console.ClearScreen();
    console.SetForeground(14);
    console.Write("\xB3x");
    console.EndLine();
    console.Flush();
  }
  char buffer[64];
  ssize_t n = read(fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "\xB3x\n");
  close(fds[0]);
  close(fds[1]);
}

// A host that fails in a way nothing plans for, once a screen is up: its
// second look for a file throws.
class Unplanned : public testing::FaultyPlatform {
 public:
  Unplanned(Platform& inner, std::function<void()> fail) : FaultyPlatform(inner), fail_(fail) {}
  bool IsPlainFile(const std::string& name) override {
    // Only the look that brings the count to 2 fails; the one before it and those after it go on
    // to the real platform.
    if (++looks_ == 2) fail_();
    return FaultyPlatform::IsPlainFile(name);
  }

 private:
  std::function<void()> fail_;
  int looks_ = 0;
};

TEST(TerminalConsole, AnUnplannedFailureInAScreenGivesTheTerminalBack) {
  // A length_error counts as a heap overflow just as bad_alloc does. A thrown int carries no text,
  // so its line has no part in parentheses.
  struct Case {
    const char* what;
    std::function<void()> fail;
    int status;
    const char* line;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, kHeapOverflow,
       "Runtime error 203: allocating memory: heap overflow"},
      {"too long", [] { throw std::length_error("basic_string::_M_create"); }, kHeapOverflow,
       "Runtime error 203: allocating memory: heap overflow"},
      {"anything else", [] { throw std::logic_error("odd"); }, kUnexpectedFailure,
       "Runtime error 217: running: unexpected failure (odd)"},
      {"not even an exception", [] { throw 42; }, kUnexpectedFailure,
       "Runtime error 217: running: unexpected failure"},
  };
  for (const Case& c : cases) {
    testing::Installation install;
    const testing::TempDir& dir = install.root();
    install.Configure({dir.path(), dir / "START.BAT", "---", "---", "---", "---"});
    Pty pty;
    // Taken before the console exists, so this is the state the terminal must be back in after the
    // failure.
    termios before;
    tcgetattr(pty.slave, &before);
    PosixConsole console(pty.slave, pty.slave);
    std::unique_ptr<Platform> host = install.MakePlatform(console);
    Unplanned platform(*host, c.fail);
    pty.Type("C");  // the menu reads it in raw mode; the crucial values screen fails
    EXPECT_EQ(RunProgram(platform, {}), c.status) << c.what;
    termios after;
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << c.what;
    EXPECT_NE(pty.Drain().find(c.line), std::string::npos) << c.what;
  }
}

TEST(Cp437, HighBytesAndTypedCharacters) {
  EXPECT_EQ(Cp437ToUtf8("A\b\r\n"), "A\b\r\n");
  EXPECT_EQ(Cp437ToUtf8("\xC0\xC4\xC2\xBF"), "\u2514\u2500\u252c\u2510");
  // The way back for typed text: é becomes the byte 82 that is shown as é above, and -1 marks a
  // character without a byte.
  EXPECT_EQ(UnicodeToCp437(0x00E9), 0x82);
  EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // the euro sign has no place in code page 437
}

}  // namespace
}  // namespace ventar
