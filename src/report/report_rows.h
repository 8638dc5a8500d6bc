// The rows of a report: the recorded modules sorted by uses or by recent
// uses, each with its share of all uses and its history, and the names in
// the forms the formats need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "history/history.h"

namespace ventar {

struct ReportRow {
  size_t rank = 0;         // 1 for the most used
  std::string name;        // as stored: code page 437, colour codes kept
  std::string plain_name;  // the colour codes removed
  int16_t uses = 0;        // as stored
  int tenths = 0;          // share of the total in tenths of a percent
  // From ventar.his, for exactly this name; none and zeros without a line.
  std::optional<LocalTime> last_used;
  int64_t uses_7d = 0;
  int64_t uses_30d = 0;
};

enum class ReportSort {
  kUses,    // most uses first
  kRecent,  // most uses in the last 30 days first
};

struct Report {
  // The uses of all modules. A negative count (a damaged record, or one an
  // old version let run over) counts as none here and in the shares.
  int64_t total = 0;
  // The time of the history's first readable line; none without one.
  std::optional<LocalTime> history_since;
  int64_t history_damaged_lines = 0;
  std::vector<ReportRow> rows;
};

// By uses: most first, equal counts in file order. By recent uses: most
// uses in the last 30 days first, then as by uses. The shares are rounded
// to tenths by largest remainder in the order by uses, whatever the sort,
// so they add up to exactly 100.0 (0.0 each when the total is 0). Lines of
// `history` for names no record has are left out.
Report BuildReport(const ActivityTable& table, const HistorySummary& history = {},
                   ReportSort sort = ReportSort::kUses);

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
