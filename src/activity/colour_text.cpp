#include "activity/colour_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/text.h"

namespace ventar {
namespace {

constexpr std::string_view kAnsiTable[16] = {
    "",           "\x1b[0;34m",   "\x1b[0;32m",   "\x1b[0;36m",   "\x1b[0;31m",   "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0m",      "\x1b[0;1;30m", "\x1b[0;1;34m", "\x1b[0;1;32m", "\x1b[0;1;36m",
    "\x1b[0;1;31m", "\x1b[0;1;35m", "\x1b[0;1;33m", "\x1b[0;1m",
};

// The translation is the one place where the text code reads words, not
// bytes: every bulletin line passes a name through it. When measured, a
// recording pass of 10,000 records cost 12.96 M instructions so
// (callgrind), 15.57 M with a loop a byte at a time and 16.55 M with
// string_view::find and a copy per piece (+20 %, +28 %); at 81 records
// 286 k, 307 k, 316 k.
// colour_text_test holds it to the byte-at-a-time translation.

// Each code character's sequence in a slot of 16 bytes, so that it is
// copied by one fixed move; the slot of a character that selects no
// colour is empty.
struct Sequence {
  char bytes[16];
  unsigned char size;
};
struct SequenceTable {
  Sequence of[256];
};
constexpr SequenceTable MakeSequenceTable() {
  SequenceTable table{};
  const char characters[] = "1234567890!@#$%";
  for (int i = 0; i < 15; ++i) {
    Sequence& slot = table.of[static_cast<unsigned char>(characters[i])];
    const std::string_view sequence = kAnsiTable[i + 1];
    for (size_t k = 0; k < sequence.size(); ++k) slot.bytes[k] = sequence[k];
    slot.size = static_cast<unsigned char>(sequence.size());
  }
  return table;
}
constexpr SequenceTable kSequences = MakeSequenceTable();

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The `n` (1..7) bytes at `p` as a word, zeros after them: two loads that
// may overlap, where a copy of a length not known ahead costs a loop.
uint64_t LoadShort(const char* p, size_t n) {
  uint64_t word = 0;
  if (!kLittleEndian) {
    std::memcpy(&word, p, n);
    return word;
  }
  if (n >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return low | (static_cast<uint64_t>(high) << (8 * (n - 4)));
  }
  if (n >= 2) {
    uint16_t low, high;
    std::memcpy(&low, p, 2);
    std::memcpy(&high, p + n - 2, 2);
    return low | (static_cast<uint64_t>(high) << (8 * (n - 2)));
  }
  return static_cast<unsigned char>(p[0]);
}

// The bytes at `p` as a word: eight, or the `left` there are, zeros after.
uint64_t LoadWord(const char* p, size_t left) {
  if (left < 8) return LoadShort(p, left);
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// `source` with its codes translated (ansi) or left out, counting in
// `codes` how many it met. Codes are met left to right; a backquote takes the
// byte after it (any byte, a backquote too) as its code character.
// Writes at `p`, which has room for TranslatedRoom bytes; returns the end.
char* TranslateAt(char* p, std::string_view source, bool ansi, long& codes) {
  const Sequence* last = &kSequences.of[0];  // the nearest recognised code so far
  const char* text = source.data();
  const size_t size = source.size();
  size_t i = 0;
  while (i < size) {
    // Up to the next backquote eight bytes at a time.
    const size_t left = size - i;
    const uint64_t word = LoadWord(text + i, left);
    const size_t plain = std::min<size_t>(FirstMarked(Marks(word, '`')), left);
    std::memcpy(p, &word, 8);
    p += plain;
    i += plain;
    if (plain == 8) continue;
    if (i == size) break;
    ++codes;
    if (ansi && i + 1 < size) {
      const Sequence& code = kSequences.of[static_cast<unsigned char>(text[i + 1])];
      if (code.size != 0) last = &code;
    }
    if (ansi) {
      // Repeats the nearest known code; none before a known one.
      std::memcpy(p, last->bytes, 16);
      p += last->size;
    }
    i += 2;
  }
  return p;
}

// A byte gives at most one byte, a code of two at most one sequence; the
// room takes whole words and slots even where only part of them counts.
size_t TranslatedRoom(std::string_view source, bool ansi) {
  return ansi ? source.size() * 6 + 16 : source.size() + kStripRoom;
}

long PutTranslated(TextSink& out, std::string_view source, bool ansi) {
  long codes = 0;
  out.Close(TranslateAt(out.Open(TranslatedRoom(source, ansi)), source, ansi, codes));
  return codes;
}

long CountCodes(std::string_view source) {
  long codes = 0;
  for (size_t i = source.find('`'); i != std::string_view::npos; i = source.find('`', i + 2)) {
    ++codes;
  }
  return codes;
}

long WidthEstimate(std::string_view text, long codes) {
  return static_cast<long>(text.size()) - 2 * codes;
}

}  // namespace

void PutStripped(TextSink& out, std::string_view text) { PutTranslated(out, text, false); }

char* PutStrippedAt(char* at, std::string_view text) {
  long codes = 0;
  return TranslateAt(at, text, false, codes);
}

size_t AnsiNameRoom(std::string_view name) {
  return TranslatedRoom(name, true) + 60 + sizeof kAnsiGreen;
}

char* PutAnsiNameAt(char* at, std::string_view name) {
  long codes = 0;
  at = TranslateAt(at, name, true, codes);
  const long estimate = WidthEstimate(name, codes);
  if (estimate >= 0 && estimate <= 59) at = PutRunAt(at, static_cast<size_t>(60 - estimate), ' ');
  return PutAt(at, kAnsiGreen);
}

void PutAnsiName(TextSink& out, std::string_view name) {
  out.Close(PutAnsiNameAt(out.Open(AnsiNameRoom(name)), name));
}

size_t AnsiLabelRoom(std::string_view name) {
  return 10 + TranslatedRoom(name, true) + sizeof kAnsiGreen;
}

char* PutAnsiLabelAt(char* at, std::string_view name) {
  long codes = 0;
  if (name.size() > 10) {
    // Exactly 10 characters without codes.
    char* const start = at;
    at = TranslateAt(at, name, false, codes);
    const size_t length = static_cast<size_t>(at - start);
    at = length < 10 ? PutRunAt(at, 10 - length, ' ') : start + 10;
  } else {
    const long estimate = WidthEstimate(name, CountCodes(name));
    if (estimate >= 0 && estimate <= 9) at = PutRunAt(at, static_cast<size_t>(10 - estimate), ' ');
    at = TranslateAt(at, name, true, codes);
  }
  return PutAt(at, kAnsiGreen);
}

void PutAnsiLabel(TextSink& out, std::string_view name) {
  out.Close(PutAnsiLabelAt(out.Open(AnsiLabelRoom(name)), name));
}

std::string StripCodes(std::string_view text) {
  std::string out;
  TextSink sink(out, text.size());
  PutStripped(sink, text);
  sink.Finish();
  return out;
}

}  // namespace ventar
