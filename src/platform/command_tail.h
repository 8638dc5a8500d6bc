// How a DOS command tail falls into words: every byte of code 0x00 to 0x20
// separates, and nothing quotes.
#pragma once

#include <string_view>

namespace ventar {

inline bool IsTailSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The first word of `text`, as the command tail would give it.
inline std::string_view FirstTailWord(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsTailSeparator(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !IsTailSeparator(text[end])) ++end;
  return text.substr(start, end - start);
}

}  // namespace ventar
