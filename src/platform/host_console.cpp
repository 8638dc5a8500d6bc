/*
 * Gathers output until 8192 bytes or a flush, and takes keys from the terminal or a pipe.
 */
#include "platform/host_console.h"

namespace ventar {

void HostConsole::Write(std::string_view bytes) {
  Prepare();
  Append(buffer_, bytes);
  if (buffer_.size() >= 8192) Flush();
}

void HostConsole::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    size_t written = 0;
    std::string why;
    if (!WriteOut(std::string_view(buffer_).substr(done), written, why)) {
      // Dropped before the throw, so that a later Flush, such as the one in Restore, does not try
      // the same bytes again.
      buffer_.clear();
      throw RuntimeError(kDiskWriteError, "writing", "the console", why);
    }
    done += written;
  }
  buffer_.clear();
}

void HostConsole::Restore() {
  try {
    Flush();
  } catch (const RuntimeError&) {
    // The console is gone; nothing more can be shown on it.
  }
  RestoreTerminal();
}

int HostConsole::ReadKey() {
  // Whatever was written must be on the screen before the program waits for a key.
  Flush();
  if (pending_scan_code_ >= 0) {
    int code = pending_scan_code_;
    pending_scan_code_ = -1;
    return code;
  }
  return in_terminal_ ? ReadTerminalKey() : ReadPipedKey();
}

int HostConsole::ReadPipedKey() {
  for (;;) {
    int c = ReadByte();
    if (c < 0) return kEndOfInput;
    int key = piped_keys_.Decode(static_cast<unsigned char>(c));
    if (key != PipedKeyDecoder::kNoKey) return key;
  }
}

}  // namespace ventar
