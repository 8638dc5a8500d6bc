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

// The index of the first backquote among the 8 bytes of `word` (in memory
// order), or 8 when there is none.
unsigned FirstBackquote(uint64_t word) {
  constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  if (kBigEndian) word = __builtin_bswap64(word);  // the first byte lowest
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const uint64_t x = word ^ (kOnes * '`');  // a backquote becomes a zero byte
  // Set in every zero byte's top bit, and maybe above one: the lowest is exact.
  const uint64_t zeros = (x - kOnes) & ~x & kHighs;
  return zeros == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(zeros)) / 8;
}

// Puts `source` with its codes translated (ansi) or left out; returns how
// many codes it met. Codes are met left to right; a backquote takes the
// byte after it (any byte, a backquote too) as its code character.
long PutTranslated(TextSink& out, std::string_view source, bool ansi) {
  // A byte gives at most one byte, a code of two at most one sequence.
  char* p = out.Open(source.size() * 6 + 16);
  long codes = 0;
  std::string_view last;  // sequence of the nearest recognised code so far
  const char* text = source.data();
  const size_t size = source.size();
  size_t i = 0;
  while (i < size) {
    // Eight bytes at a time up to the next backquote: the room opened
    // above takes the whole word even where only part of it counts.
    // The last few bytes come as a word too, zeros after them.
    const size_t left = std::min<size_t>(size - i, 8);
    uint64_t word = 0;
    std::memcpy(&word, text + i, left);
    const size_t plain = std::min<size_t>(FirstBackquote(word), left);
    std::memcpy(p, &word, 8);
    p += plain;
    i += plain;
    if (i == size) break;
    if (plain == 8) continue;
    ++codes;
    if (ansi) {
      int colour = i + 1 < size ? ColourNumber(text[i + 1]) : 0;
      if (colour != 0) last = kAnsiTable[colour];
      if (!last.empty()) std::memcpy(p, last.data(), last.size());  // none before a known code
      p += last.size();
    }
    i += 2;
  }
  out.Close(p);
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

void PutAnsiName(TextSink& out, std::string_view name) {
  long estimate = WidthEstimate(name, PutTranslated(out, name, true));
  if (estimate >= 0 && estimate <= 59) out.Fill(static_cast<size_t>(60 - estimate), ' ');
  out.Put(kAnsiGreen);
}

void PutAnsiLabel(TextSink& out, std::string_view name) {
  if (name.size() > 10) {
    PutFitPlainLabel(out, name);
  } else {
    long estimate = WidthEstimate(name, CountCodes(name));
    if (estimate >= 0 && estimate <= 9) out.Fill(static_cast<size_t>(10 - estimate), ' ');
    PutTranslated(out, name, true);
  }
  out.Put(kAnsiGreen);
}

void PutFitPlainLabel(TextSink& out, std::string_view text) {
  size_t start = out.size();
  PutStripped(out, text);
  size_t length = out.size() - start;
  if (length < 10) {
    out.Fill(10 - length, ' ');
  } else {
    out.Drop(length - 10);
  }
}

std::string StripCodes(std::string_view text) {
  std::string out;
  TextSink sink(out, text.size());
  PutStripped(sink, text);
  sink.Finish();
  return out;
}

std::string AnsiName(std::string_view name) {
  std::string out;
  TextSink sink(out, name.size() + 80);
  PutAnsiName(sink, name);
  sink.Finish();
  return out;
}

std::string AnsiLabel(std::string_view name) {
  std::string out;
  TextSink sink(out, 32);
  PutAnsiLabel(sink, name);
  sink.Finish();
  return out;
}

std::string FitPlainLabel(std::string_view text) {
  std::string out;
  TextSink sink(out, text.size() + 10);
  PutFitPlainLabel(sink, text);
  sink.Finish();
  return out;
}

}  // namespace ventar
