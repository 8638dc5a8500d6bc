// The console on Windows: the console's own colours and code page 437, or
// standard input and output when they are pipes or files. The handles are
// Win32 HANDLEs, kept as void* so that this header needs no Windows header.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_console.h"

namespace ventar {

class WindowsConsole : public HostConsole {
 public:
  WindowsConsole(void* in, void* out);
  ~WindowsConsole() override;
  void SetForeground(int colour) override;
  void EndLine() override;
  void ClearScreen() override;

 protected:
  void Prepare() override;
  bool WriteOut(std::string_view bytes, size_t& written, std::string& why) override;
  int ReadByte() override;
  int ReadTerminalKey() override;
  void RestoreTerminal() override;

 private:
  void* in_;
  void* out_;
  bool prepared_ = false;
  unsigned short attributes_ = 7;
};

// The console is given back as it was found when Ctrl-C or Ctrl-Break
// ends the process.
void RestoreConsoleOnControlEvents();

}  // namespace ventar
