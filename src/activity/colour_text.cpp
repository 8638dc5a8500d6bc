#include "activity/colour_text.h"

#include "data/text.h"

namespace ventar {
namespace {

constexpr std::string_view kAnsiTable[16] = {
    "",           "\x1b[0;34m",   "\x1b[0;32m",   "\x1b[0;36m",   "\x1b[0;31m",   "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0m",      "\x1b[0;1;30m", "\x1b[0;1;34m", "\x1b[0;1;32m", "\x1b[0;1;36m",
    "\x1b[0;1;31m", "\x1b[0;1;35m", "\x1b[0;1;33m", "\x1b[0;1m",
};

// Codes are met left to right; a backquote takes the byte after it (any
// byte, a backquote too) as its code character.
struct Translation {
  std::string text;
  long codes = 0;
};

Translation Translate(std::string_view source, bool ansi) {
  Translation out;
  out.text.reserve(source.size() + 16);
  std::string_view last;  // sequence of the nearest recognised code so far
  size_t i = 0;
  while (i < source.size()) {
    if (source[i] != '`') {
      out.text += source[i++];
      continue;
    }
    ++out.codes;
    if (ansi) {
      int colour = i + 1 < source.size() ? ColourNumber(source[i + 1]) : 0;
      if (colour != 0) last = kAnsiTable[colour];
      out.text += last;
    }
    i += 2;
  }
  return out;
}

long WidthEstimate(std::string_view text, const Translation& t) {
  return static_cast<long>(text.size()) - 2 * t.codes;
}

}  // namespace

std::string_view AnsiSequence(int colour) {
  return colour >= 1 && colour <= 15 ? kAnsiTable[colour] : std::string_view();
}

std::string StripCodes(std::string_view text) { return Translate(text, false).text; }

std::string AnsiName(std::string_view name) {
  Translation t = Translate(name, true);
  long estimate = WidthEstimate(name, t);
  if (estimate >= 0 && estimate <= 59) t.text.append(static_cast<size_t>(60 - estimate), ' ');
  t.text += kAnsiGreen;
  return t.text;
}

std::string AnsiLabel(std::string_view name) {
  if (name.size() > 10) return FitPlainLabel(name) + kAnsiGreen;
  Translation t = Translate(name, true);
  long estimate = WidthEstimate(name, t);
  std::string label;
  if (estimate >= 0 && estimate <= 9) label.assign(static_cast<size_t>(10 - estimate), ' ');
  label += t.text;
  label += kAnsiGreen;
  return label;
}

std::string FitPlainLabel(std::string_view text) {
  std::string plain = StripCodes(text);
  plain.resize(10, ' ');
  return plain;
}

}  // namespace ventar
