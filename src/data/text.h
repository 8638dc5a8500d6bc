// Text helpers shared by every mode. Texts are std::string holding code
// page 437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ventar {

// A copy with a..z made capitals; every other byte is kept.
std::string UpperCased(std::string_view text);

// Whether a file of that name is there (not a directory; hidden files count).
bool FileExists(Platform& platform, const std::string& name);

// The colour number 1..15 that a colour-code character selects, or 0 for
// a character that selects none.
int ColourNumber(char code_character);

// `digits` with spaces in front up to `width` characters; never cut.
std::string PadLeft(std::string digits, size_t width);

// Eight bytes at a time, as loaded from memory into one word: `Marks`
// sets the top bit of each byte equal to `c`, the first byte lowest (and
// maybe of bytes after one: only the first mark is exact); `FirstMarked`
// is the place of the first marked byte, 0..7, or 8 when none is.
inline uint64_t Marks(uint64_t word, char c) {
  if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) word = __builtin_bswap64(word);
  constexpr uint64_t kOnes = 0x0101010101010101u;
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));  // c becomes a zero byte
  return (x - kOnes) & ~x & (kOnes * 0x80);
}
inline unsigned FirstMarked(uint64_t marks) {
  return marks == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
}

// The lines of a text one after the other, as SplitLines splits them, for
// a long text that need not be split whole.
class LineCursor {
 public:
  explicit LineCursor(std::string_view content) : content_(content) {}
  // The next line; false when there is none left.
  bool Next(std::string_view& line);

 private:
  std::string_view content_;
  size_t start_ = 0;
  bool first_ = true;
};

// The lines of a text file. A line ends at CR LF, LF or CR; a last line
// without an end counts; an empty file is one empty line.
std::vector<std::string> SplitLines(std::string_view content);
// The same lines as views into `content`, for a long file.
std::vector<std::string_view> SplitLineViews(std::string_view content);

// Lines each ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace ventar
