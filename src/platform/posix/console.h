// The console on POSIX: raw mode while keys are read from a terminal,
// SGR colours, code page 437 shown as UTF-8 where the locale is UTF-8, and
// the escape sequences of cursor and function keys read as DOS scan codes.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_console.h"

namespace ventar {

class PosixConsole : public HostConsole {
 public:
  PosixConsole(int in_fd, int out_fd);
  ~PosixConsole() override;
  void SetForeground(int colour) override;
  void EndLine() override;
  void ClearScreen() override;

 protected:
  void Append(std::string& out, std::string_view bytes) override;
  bool WriteOut(std::string_view bytes, size_t& written, std::string& why) override;
  int ReadByte() override;
  int ReadTerminalKey() override;
  void RestoreTerminal() override;

 private:
  bool ByteWaiting(int timeout_ms);
  void EnterRawMode();

  int in_fd_;
  int out_fd_;
  bool utf8_;
};

// The terminal is given back as it was found when one of these signals
// ends the process.
void RestoreTerminalOnFatalSignals();

}  // namespace ventar
