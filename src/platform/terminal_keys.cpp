/*
 * Decides when the bytes that follow an escape character form a whole key sequence, and turns a
 * whole one into a DOS scan code by searching one table. Ask for completeness first: an unfinished
 * "[1" is not in the table and gives 0, the same as an unknown key.
 */
#include "platform/terminal_keys.h"

namespace ventar {
namespace {

struct KeyEntry {
  std::string_view sequence;
  int scan_code;
};

constexpr KeyEntry kKeys[] = {
    {"[A", 72},    {"[B", 80},    {"[C", 77},    {"[D", 75},    {"OA", 72},    {"OB", 80},
    {"OC", 77},    {"OD", 75},    {"[H", 71},    {"[F", 79},    {"OH", 71},    {"OF", 79},
    {"[1~", 71},   {"[4~", 79},   {"[7~", 71},   {"[8~", 79},   {"[2~", 82},   {"[3~", 83},
    {"[5~", 73},   {"[6~", 81},   {"OP", 59},    {"OQ", 60},    {"OR", 61},    {"OS", 62},
    {"[11~", 59},  {"[12~", 60},  {"[13~", 61},  {"[14~", 62},  {"[15~", 63},  {"[17~", 64},
    {"[18~", 65},  {"[19~", 66},  {"[20~", 67},  {"[21~", 68},  {"[23~", 133}, {"[24~", 134},
};

}  // namespace

bool EscapeSequenceComplete(std::string_view seq) {
  if (seq.empty()) return false;
  if (seq[0] == 'O') return seq.size() >= 2;
  if (seq[0] != '[') return true;  // ESC and one other byte (Alt+key)
  // A lone "[" has to wait here, since 0x5B itself lies in the range of final bytes tested below.
  if (seq.size() < 2) return false;
  unsigned char last = static_cast<unsigned char>(seq.back());
  return last >= 0x40 && last <= 0x7E;
}

int ScanCodeForEscape(std::string_view seq) {
  for (const KeyEntry& key : kKeys) {
    if (key.sequence == seq) return key.scan_code;
  }
  return 0;
}

}  // namespace ventar
