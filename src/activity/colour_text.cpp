#include "activity/colour_text.h"

#include <cstring>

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
  // A byte gives at most one byte, a code of two at most one sequence.
  char* p = out.Open(source.size() * 6 + 16);
  long codes = 0;
  std::string_view last;  // sequence of the nearest recognised code so far
  const char* text = source.data();
  const size_t size = source.size();
  size_t i = 0;
  while (i < size) {
    char c = text[i];
    if (c != '`') {
      *p++ = c;
      ++i;
      continue;
    }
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
