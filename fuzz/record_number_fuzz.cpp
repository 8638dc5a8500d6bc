// The number typed in the listing editor: the parse against a plain
// reference in wider arithmetic, so no overflow slips through.
#include <cstdint>
#include <optional>
#include <string>

#include "config/listing_editor.h"
#include "fuzz_check.h"

namespace {

// Skips leading spaces, then takes one optional sign, an optional '$' for hexadecimal and digits
// up to the end of the text, so "-$1F" gives -31 and a trailing space gives nullopt; the fuzz
// target requires ParseRecordNumber to agree with it.
std::optional<int64_t> Reference(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  __int128 value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // Ends a long run of digits before it could overflow 128 bits; a value past 2^64 fits int64_t
    // with neither sign.
    if (value > (static_cast<__int128>(1) << 64)) return std::nullopt;
  }
  // Negated before the range check, so 9223372036854775808 passes only with a minus.
  if (negative) value = -value;
  if (value < INT64_MIN || value > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(ventar::ParseRecordNumber(text) == Reference(text));
  return 0;
}
