// The rows of a report: the recorded modules sorted by uses, each with its
// share of all uses, and the names in the forms the formats need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

namespace ventar {

struct ReportRow {
  size_t rank = 0;         // 1 for the most used
  std::string name;        // as stored: code page 437, colour codes kept
  std::string plain_name;  // the colour codes removed
  int16_t uses = 0;        // as stored
  int tenths = 0;          // share of the total in tenths of a percent
};

struct Report {
  // The uses of all modules. A negative count (a damaged record, or one an
  // old version let run over) counts as none here and in the shares.
  int64_t total = 0;
  std::vector<ReportRow> rows;
};

// Most uses first, equal counts in file order. The shares are rounded to
// tenths by largest remainder, so they add up to exactly 100.0 (0.0 each
// when the total is 0).
Report BuildReport(const ActivityTable& table);

// "45.6" for 456 tenths.
std::string PercentText(int tenths);

// The name as UTF-8 with each control character (a byte below 0x20, or
// 0x7F) shown as '?': safe on a terminal.
std::string SafeUtf8(std::string_view cp437);
// The same bytes, still code page 437, for the console.
std::string SafeCp437(std::string_view cp437);
// UTF-8 with the control characters shown as the PC shows them (0x01 as
// a smiling face, ...), so that a page holds no control character.
std::string GlyphUtf8(std::string_view cp437);

}  // namespace ventar
