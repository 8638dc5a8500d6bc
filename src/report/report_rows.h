// The rows of a report: the recorded modules sorted by uses or by recent
// uses, each with its share of all uses and its history, and the names in
// the forms the formats need.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity/colour_text.h"
#include "data/records.h"
#include "history/history.h"

namespace ventar {

// A row as the formats read it, made when it is read (Report::ReadRow).
struct ReportRow {
  std::string_view name;  // as stored: code page 437, colour codes kept
  // The name with its colour codes removed.
  std::string_view plain_name() const { return std::string_view(plain_bytes, plain_size); }
  // From ventar.his, for exactly this name; none and zeros without a line.
  // No figure exceeds the count, which holds at most 32767.
  std::optional<LocalTime> last_used;
  int32_t uses_7d = 0;
  int32_t uses_30d = 0;
  int32_t uses_in_range = 0;  // within the dates asked for
  uint32_t rank = 0;          // 1 for the most used
  int tenths = 0;             // share of the total in tenths of a percent
  int16_t uses = 0;           // as stored
  // The count is at 32767, the most it holds: later uses are not counted.
  bool full = false;
  // Where ReadRow strips the name, with the room the stripping takes;
  // empty when the plain name was not asked for.
  char plain_bytes[kMaxNameLength + kStripRoom];
  size_t plain_size = 0;
};

// What a format reads of a row beyond its name, count and share: a long
// page skips what a part of it does not show.
struct RowParts {
  bool plain_name = true;
  bool history = true;
};
inline constexpr RowParts kAllOfRow{};
inline constexpr RowParts kRowWithoutPlainName{false, true};
inline constexpr RowParts kRowCountOnly{false, false};

enum class ReportSort {
  kUses,    // most uses first
  kRecent,  // most uses in the last 30 days first
};

// What the report is about besides the records and their history.
struct ReportFrame {
  LocalTime made;     // when the report is made
  std::string title;  // the board's name, colour codes removed; may be empty
  // Inclusive local dates of the uses asked for (--since, --until); a
  // missing end leaves the range open on that side.
  std::optional<LocalTime> since;
  std::optional<LocalTime> until;

  bool HasRange() const { return since || until; }
  // The days of the range for the history's summary; none without one.
  std::optional<DayRange> Days() const;
};

// A report holds for each row only where its record is and its share, so
// that a long list takes little memory; a row's names and history are
// made each time it is read. Its names view the records it was made from,
// or its own copy of them, so it can be moved but not copied.
struct Report {
  Report() = default;
  Report(Report&&) = default;
  Report& operator=(Report&&) = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  LocalTime made;
  std::string title;
  std::optional<LocalTime> since;  // as in the frame
  std::optional<LocalTime> until;
  bool has_range = false;
  // The range begins before the history's first line, whose uses are
  // not known.
  bool range_before_history = false;
  // Uses of the recorded modules per day over the last kHistoryDays days
  // (today last), and per hour of the day over the whole history.
  std::array<int64_t, kHistoryDays> per_day{};
  std::array<int64_t, 24> per_hour{};

  // The uses of all modules. A negative count (a damaged record, or one an
  // old version let run over) counts as none here and in the shares.
  int64_t total = 0;
  int64_t most_uses = 0;  // the highest count, 0 when none is higher
  bool any_full = false;  // a count is at 32767
  // The time of the history's first readable line; none without one.
  std::optional<LocalTime> history_since;
  int64_t history_damaged_lines = 0;

  size_t size() const { return places.size(); }
  bool empty() const { return places.empty(); }
  // Row `i` (0 for the first) into `row`.
  void ReadRow(size_t i, ReportRow& row, RowParts parts = kAllOfRow) const;
  ReportRow Row(size_t i) const;
  // All rows at once, for a short list.
  std::vector<ReportRow> Rows() const;

  struct Place {
    uint32_t record;  // in `records`
    int32_t tenths;
  };
  std::vector<Place> places;  // in the report's order
  StoredActivity records;
  HistorySummary history;
  std::vector<char> kept;  // the records' bytes when made from decoded ones
};

// Calls `row_done(row)` for each row in order, one row's room for all.
template <typename RowDone>
void ForEachRow(const Report& report, RowDone row_done, RowParts parts = kAllOfRow) {
  ReportRow row;
  for (size_t i = 0; i < report.size(); ++i) {
    report.ReadRow(i, row, parts);
    row_done(static_cast<const ReportRow&>(row));
  }
}

// By uses: most first, equal counts in file order. By recent uses: most
// uses in the last 30 days first, then as by uses. The shares are rounded
// to tenths by largest remainder in the order by uses, whatever the sort,
// so they add up to exactly 100.0 (0.0 each when the total is 0). Lines of
// `history` for names no record has are left out, and no figure of the
// history exceeds the count it goes with: lines of a module deleted and
// counted anew do not outnumber its uses. The report views `records`,
// which must outlive it, and keeps `history`.
Report BuildReport(const StoredActivity& records, HistorySummary history = {},
                   ReportSort sort = ReportSort::kUses, const ReportFrame& frame = {});
// The same over decoded records, which the report keeps encoded.
Report BuildReport(const ActivityTable& table, HistorySummary history = {},
                   ReportSort sort = ReportSort::kUses, const ReportFrame& frame = {});

// The count a record holds at most.
inline constexpr int16_t kFullCount = 32767;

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
