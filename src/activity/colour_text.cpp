#include "activity/colour_text.h"

#include <algorithm>

#include "data/text.h"

namespace ventar {
namespace {

constexpr std::string_view kAnsiTable[16] = {
    "",           "\x1b[0;34m",   "\x1b[0;32m",   "\x1b[0;36m",   "\x1b[0;31m",   "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0m",      "\x1b[0;1;30m", "\x1b[0;1;34m", "\x1b[0;1;32m", "\x1b[0;1;36m",
    "\x1b[0;1;31m", "\x1b[0;1;35m", "\x1b[0;1;33m", "\x1b[0;1m",
};

// Puts `source` with its codes translated (ansi) or left out; returns how
// many codes it met. Codes are met left to right; a backquote takes the
// byte after it (any byte, a backquote too) as its code character.
long PutTranslated(TextSink& out, std::string_view source, bool ansi) {
  long codes = 0;
  std::string_view last;  // the nearest recognised code's sequence so far
  for (;;) {
    const size_t mark = source.find('`');
    out.Put(source.substr(0, mark));
    if (mark == std::string_view::npos) return codes;
    ++codes;
    if (ansi) {
      if (mark + 1 < source.size()) {
        const int colour = ColourNumber(source[mark + 1]);
        if (colour != 0) last = kAnsiTable[colour];
      }
      out.Put(last);  // repeats the nearest known code; none before a known one
    }
    source.remove_prefix(std::min(mark + 2, source.size()));
  }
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

// Exactly 10 characters without codes.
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

std::string StripCodes(std::string_view text) {
  std::string out;
  TextSink sink(out, text.size());
  PutStripped(sink, text);
  sink.Finish();
  return out;
}

}  // namespace ventar
