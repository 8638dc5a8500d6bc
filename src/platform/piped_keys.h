// Keys from a standard input that is not a terminal (a pipe or a file), so
// that the screens can be scripted: each byte is a key, CR LF or a lone LF
// is Enter, DEL is Backspace.
#pragma once

#include "platform/platform.h"

namespace ventar {

class PipedKeyDecoder {
 public:
  // Returned for a byte that is no key of its own (the LF of a CR LF).
  static constexpr int kNoKey = -2;

  int Decode(unsigned char byte) {
    bool after_cr = last_was_cr_;
    last_was_cr_ = byte == '\r';
    if (byte == '\n') return after_cr ? kNoKey : kKeyEnter;
    if (byte == 0x7F) return kKeyBackspace;
    return byte;
  }

 private:
  bool last_was_cr_ = false;
};

}  // namespace ventar
