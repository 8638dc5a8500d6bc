/*
 * Drives a terminal or a redirected stream through two file descriptors. Output is built up as
 * bytes, with colour and clear-screen sequences added only when the output is a terminal, and
 * leaves through write. The first key read from a terminal switches it to raw mode, and input
 * bytes are then decoded into single keys. The saved terminal settings and the flags saying what
 * must be undone are globals, so that the destructor and the signal handler share one way back.
 */
#include "platform/posix/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/terminal_keys.h"

namespace ventar {
namespace {

// Terminal state for the signal handler, which may run at any moment.
struct termios g_saved_termios;
volatile sig_atomic_t g_raw_active = 0;
volatile sig_atomic_t g_coloured = 0;
int g_raw_fd = 0;

// Each flag is cleared once its part is undone, so a second call does nothing. It keeps to
// tcsetattr and write, which a signal handler may call.
void RestoreTerminalNow() {
  if (g_raw_active) {
    tcsetattr(g_raw_fd, TCSANOW, &g_saved_termios);
    g_raw_active = 0;
  }
  if (g_coloured) {
    static const char kReset[] = "\x1b[0m";
    ssize_t ignored = ::write(1, kReset, sizeof kReset - 1);
    (void)ignored;
    g_coloured = 0;
  }
}

void OnFatalSignal(int sig) {
  RestoreTerminalNow();
  // With the default action back, the raised signal ends the process as that signal would, and the
  // parent sees it in the exit status.
  signal(sig, SIG_DFL);
  raise(sig);
}

bool LocaleIsUtf8() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    // The first variable that is set and not empty decides alone: LC_ALL=C gives false even when
    // LANG names UTF-8.
    if (value == nullptr || *value == '\0') continue;
    std::string v;
    for (const char* p = value; *p; ++p) v += FoldCase(*p);
    return v.find("UTF-8") != std::string::npos || v.find("UTF8") != std::string::npos;
  }
  return false;
}

// DOS colour order differs from the ANSI one.
constexpr int kAnsiForDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void RestoreTerminalOnFatalSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, OnFatalSignal);
}

PosixConsole::PosixConsole(int in_fd, int out_fd)
    : HostConsole(isatty(in_fd) == 1, isatty(out_fd) == 1),
      in_fd_(in_fd),
      out_fd_(out_fd),
      utf8_(LocaleIsUtf8()) {}

PosixConsole::~PosixConsole() { Restore(); }

void PosixConsole::Append(std::string& out, std::string_view bytes) {
  if (out_terminal() && utf8_) {
    out += Cp437ToUtf8(bytes);
  } else {
    out.append(bytes.data(), bytes.size());
  }
}

void PosixConsole::SetForeground(int colour) {
  if (!out_terminal()) return;
  colour &= 15;
  std::string& out = output();
  // Colour 12 is bright, and 12 & 7 = 4 maps to 1, giving "\x1b[22;91m".
  out += colour >= 8 ? "\x1b[22;9" : "\x1b[22;3";
  out += static_cast<char>('0' + kAnsiForDos[colour & 7]);
  out += 'm';
  g_coloured = 1;
}

void PosixConsole::EndLine() { output() += '\n'; }

void PosixConsole::ClearScreen() {
  if (out_terminal()) output() += "\x1b[H\x1b[2J";
}

bool PosixConsole::WriteOut(std::string_view bytes, size_t& written, std::string& why) {
  for (;;) {
    ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
    if (n >= 0) {
      // This may be fewer bytes than were given; the count tells the caller where to go on.
      written = static_cast<size_t>(n);
      return true;
    }
    if (errno == EINTR) continue;
    why = std::strerror(errno);
    return false;
  }
}

void PosixConsole::RestoreTerminal() { RestoreTerminalNow(); }

void PosixConsole::EnterRawMode() {
  // A second pass would save the raw settings as the ones to restore.
  if (g_raw_active || !in_terminal()) return;
  struct termios raw;
  if (tcgetattr(in_fd_, &raw) != 0) return;
  g_saved_termios = raw;
  g_raw_fd = in_fd_;
  // ISIG stays on, so Ctrl-C still raises SIGINT. Without ICRNL, Enter arrives as 13, which is
  // kKeyEnter.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd_, TCSANOW, &raw) == 0) g_raw_active = 1;
}

int PosixConsole::ReadByte() {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(in_fd_, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;  // end of input, or a terminal that went away
  }
}

bool PosixConsole::ByteWaiting(int timeout_ms) {
  struct pollfd pfd = {in_fd_, POLLIN, 0};
  return poll(&pfd, 1, timeout_ms) > 0;
}

int PosixConsole::ReadTerminalKey() {
  EnterRawMode();
  for (;;) {
    int c = ReadByte();
    if (c < 0) return kEndOfInput;
    if (c == 0x7F) return kKeyBackspace;
    if (c == '\n') return kKeyEnter;
    if (c == 0x1B) {
      // Only timing tells the Escape key from a sequence that begins with the same byte: 50 ms of
      // silence means the key.
      if (!ByteWaiting(50)) return kKeyEscape;
      std::string seq;
      while (seq.size() < 16) {
        int next = ReadByte();
        if (next < 0) return kEndOfInput;
        seq += static_cast<char>(next);
        if (EscapeSequenceComplete(seq) || !ByteWaiting(50)) break;
      }
      int scan = ScanCodeForEscape(seq);
      if (scan == 0) continue;  // a key this program has no use for
      return KeyWithoutCharacter(scan);
    }
    if (c >= 0xC0 && utf8_) {
      int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      // The mask keeps the lead byte's payload bits: for C3 A9, extra is 1, C3 & 1F = 3, and (3 <<
      // 6) | 29 = E9 in hex.
      uint32_t cp = static_cast<uint32_t>(c) & (0x3F >> extra);
      for (int i = 0; i < extra; ++i) {
        int next = ReadByte();
        if (next < 0) return kEndOfInput;
        cp = (cp << 6) | (static_cast<uint32_t>(next) & 0x3F);
      }
      int byte = UnicodeToCp437(cp);
      if (byte < 0) continue;  // no such character in code page 437
      return byte;
    }
    return c;
  }
}

}  // namespace ventar
