// The skeleton that the consoles of both hosts share: output gathered in a
// buffer and written out in large pieces, keys from a pipe or a file, the
// scan code that follows the 0 of a key without a character, and the way
// back to the terminal as it was found.
#pragma once

#include <string>
#include <string_view>

#include "platform/piped_keys.h"
#include "platform/platform.h"

namespace ventar {

class HostConsole : public Console {
 public:
  void Write(std::string_view bytes) override;
  int ReadKey() override;
  bool IsTerminal() const override { return out_terminal_; }
  void Flush() override;
  void Restore() override;

 protected:
  // Whether keys come from a terminal (else a byte is a key) and whether
  // output goes to one (else no colour or screen control goes out).
  HostConsole(bool in_terminal, bool out_terminal)
      : in_terminal_(in_terminal), out_terminal_(out_terminal) {}

  // Gets the console ready before anything is written to it.
  virtual void Prepare() {}
  // Adds code page 437 bytes to `out` as this console shows them.
  virtual void Append(std::string& out, std::string_view bytes) {
    out.append(bytes.data(), bytes.size());
  }
  // Writes the first `written` bytes of `bytes`; false, with why, when it cannot.
  virtual bool WriteOut(std::string_view bytes, size_t& written, std::string& why) = 0;
  // The next byte of input; -1 at its end.
  virtual int ReadByte() = 0;
  // One key from the terminal.
  virtual int ReadTerminalKey() = 0;
  // Gives the terminal back as it was found.
  virtual void RestoreTerminal() = 0;

  // A key without a character: its 0 now, its scan code with the next ReadKey.
  int KeyWithoutCharacter(int scan_code) {
    pending_scan_code_ = scan_code;
    return kKeyScanCodeLead;
  }
  // What is gathered to go out.
  std::string& output() { return buffer_; }
  bool in_terminal() const { return in_terminal_; }
  bool out_terminal() const { return out_terminal_; }

 private:
  int ReadPipedKey();

  bool in_terminal_;
  bool out_terminal_;
  PipedKeyDecoder piped_keys_;
  int pending_scan_code_ = -1;
  std::string buffer_;
};

}  // namespace ventar
