#include "data/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/dos_names.h"

namespace ventar {

std::string UpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

bool FileExists(Platform& platform, const std::string& name) {
  return !name.empty() && platform.IsPlainFile(name);
}

int ColourNumber(char code_character) {
  switch (code_character) {
    case '1': return 1;
    case '2': return 2;
    case '3': return 3;
    case '4': return 4;
    case '5': return 5;
    case '6': return 6;
    case '7': return 7;
    case '8': return 8;
    case '9': return 9;
    case '0': return 10;
    case '!': return 11;
    case '@': return 12;
    case '#': return 13;
    case '$': return 14;
    case '%': return 15;
    default: return 0;
  }
}

std::string PadLeft(std::string digits, size_t width) {
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Sixteen bytes compared at once (the compiler's vectors: SSE2, NEON);
// a comparison gives all ones in each byte where it holds.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// Where the line from `start` ends: its CR or LF, or the size of the text.
// Sixteen, then eight bytes at a time: a long file has many lines, most of
// them long.
size_t LineEnd(std::string_view text, size_t start) {
  const char* data = text.data();
  size_t i = start;
  for (; text.size() - i >= 16; i += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, data + i, 16);
    const auto ends = (bytes == '\r') | (bytes == '\n');
    uint64_t halves[2];
    std::memcpy(halves, &ends, 16);
    if ((halves[0] | halves[1]) == 0) continue;
    for (int half = 0; half < 2; ++half) {
      uint64_t word = halves[half];
      if (!kLittleEndian) word = __builtin_bswap64(word);  // the first byte lowest
      if (word != 0) return i + 8 * half + static_cast<unsigned>(__builtin_ctzll(word)) / 8;
    }
  }
  for (; text.size() - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    unsigned end = FirstMarked(Marks(word, '\r') | Marks(word, '\n'));
    if (end != 8) return i + end;
  }
  for (; i < text.size(); ++i) {
    if (data[i] == '\r' || data[i] == '\n') return i;
  }
  return i;
}

}  // namespace

bool LineCursor::Next(std::string_view& line) {
  if (start_ >= content_.size()) {
    if (!first_) return false;
    first_ = false;
    line = std::string_view();  // an empty file is one empty line
    return true;
  }
  first_ = false;
  size_t end = LineEnd(content_, start_);
  line = content_.substr(start_, end - start_);
  start_ = end + 1;
  if (end < content_.size() && content_[end] == '\r' && start_ < content_.size() &&
      content_[start_] == '\n') {
    ++start_;
  }
  return true;
}

std::vector<std::string_view> SplitLineViews(std::string_view content) {
  std::vector<std::string_view> lines;
  // Room for every line at once: growing step by step would touch about
  // twice the memory of a long file's lines.
  // The line feeds are counted by the library's fast search: a plain count
  // looks at each byte in turn and costs as much as the split itself.
  size_t feeds = 0;
  for (const char *p = content.data(), *end = p + content.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;
       ++p) {
    ++feeds;
  }
  lines.reserve(feeds + 1);
  LineCursor cursor(content);
  for (std::string_view line; cursor.Next(line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SplitLines(std::string_view content) {
  std::vector<std::string_view> views = SplitLineViews(content);
  return std::vector<std::string>(views.begin(), views.end());
}

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace ventar
