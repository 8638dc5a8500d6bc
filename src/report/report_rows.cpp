#include "report/report_rows.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "activity/colour_text.h"
#include "data/text_sink.h"
#include "platform/cp437.h"

namespace ventar {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// What the PC's character ROM shows for the control codes 0x00..0x1F.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDeleteGlyph = 0x2302;

// Largest remainder: each share rounded down to tenths, then the tenths
// still missing from 1000 go to the largest remainders, the higher rank
// first among equal ones. The places are in the order by uses here, and
// equal counts have equal remainders, so the remainders are sorted a run
// of equal counts at a time.
void AddShares(Report& report, const std::vector<int16_t>& uses_of) {
  if (report.total == 0) return;
  struct Run {
    int64_t remainder;
    size_t first, end;
  };
  std::vector<Run> runs;
  std::vector<Report::Place>& places = report.places;
  auto uses_at = [&](size_t i) { return uses_of[places[i].record]; };
  int64_t missing = 1000;
  for (size_t first = 0, end; first < places.size(); first = end) {
    const int16_t uses = uses_at(first);
    for (end = first + 1; end < places.size() && uses_at(end) == uses;) ++end;
    const int64_t scaled = std::max<int64_t>(uses, 0) * 1000;
    const auto tenths = static_cast<int32_t>(scaled / report.total);
    for (size_t i = first; i < end; ++i) places[i].tenths = tenths;
    missing -= tenths * static_cast<int64_t>(end - first);
    runs.push_back({scaled % report.total, first, end});
  }
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& a, const Run& b) { return a.remainder > b.remainder; });
  for (const Run& run : runs) {
    for (size_t i = run.first; i < run.end && missing > 0; ++i, --missing) ++places[i].tenths;
  }
}

// The records' places, most uses first, equal counts in file order: a
// stable counting sort, one byte of the count at a time (the counts are
// 16-bit numbers), the low byte's pass into a list of record numbers, the
// high byte's straight into the places. The places are made before the
// list, so that the list, freed on return, is the top of the heap that the
// page's buffer takes next: fewer fresh pages to fault in.
std::vector<Report::Place> PlacesByUses(const std::vector<int16_t>& uses) {
  const auto size = static_cast<uint32_t>(uses.size());
  // 0 for a full count, so that the most uses come first.
  auto fewer = [&](uint32_t i) { return static_cast<uint16_t>(kFullCount - uses[i]); };
  // Where the first place of each value of the byte at `shift` goes.
  auto starts = [&](int shift) {
    std::array<size_t, 257> next{};
    for (uint32_t i = 0; i < size; ++i) ++next[((fewer(i) >> shift) & 0xFF) + 1];
    for (size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
    return next;
  };
  std::vector<Report::Place> places(size);
  std::vector<uint32_t> by_low(size);
  std::array<size_t, 257> next = starts(0);
  for (uint32_t i = 0; i < size; ++i) by_low[next[fewer(i) & 0xFF]++] = i;
  next = starts(8);
  for (uint32_t i : by_low) places[next[fewer(i) >> 8]++] = {i, 0};
  return places;
}

}  // namespace

std::optional<DayRange> ReportFrame::Days() const {
  if (!HasRange()) return std::nullopt;
  DayRange days{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  if (since) days.first = CivilDay(*since);
  if (until) days.last = CivilDay(*until);
  return days;
}

Report BuildReport(const StoredActivity& records, HistorySummary history, ReportSort sort,
                   const ReportFrame& frame) {
  Report report;
  report.made = frame.made;
  report.title = StripCodes(frame.title);
  report.since = frame.since;
  report.until = frame.until;
  report.has_range = frame.HasRange();
  report.range_before_history =
      frame.since && (!history.since || CivilDay(*frame.since) < CivilDay(*history.since));
  report.history_since = history.since;
  report.history_damaged_lines = history.damaged_lines;
  report.records = records;
  report.history = std::move(history);

  // The counts read once, in file order: the sort and the shares look
  // them up here rather than in records spread over the whole file.
  std::vector<int16_t> uses_of(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const int16_t uses = uses_of[i] = records.Uses(i);
    report.total += std::max<int64_t>(uses, 0);
    report.most_uses = std::max<int64_t>(report.most_uses, uses);
    report.any_full = report.any_full || uses == kFullCount;
    // Most modules of a long list have no line in the history.
    if (const NameHistory* used = report.history.Find(records.Name(i))) {
      for (size_t d = 0; d < kHistoryDays; ++d) report.per_day[d] += used->per_day[d];
      for (size_t h = 0; h < 24; ++h) report.per_hour[h] += used->per_hour[h];
    }
  }
  report.places = PlacesByUses(uses_of);
  AddShares(report, uses_of);
  if (sort == ReportSort::kRecent) {
    // Stable: equal recent counts stay in the order by uses.
    std::vector<std::pair<int32_t, Report::Place>> by_recent;
    by_recent.reserve(report.places.size());
    ReportRow row;
    for (size_t i = 0; i < report.size(); ++i) {
      report.ReadRow(i, row, kRowWithoutPlainName);
      by_recent.push_back({row.uses_30d, report.places[i]});
    }
    std::stable_sort(by_recent.begin(), by_recent.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < by_recent.size(); ++i) report.places[i] = by_recent[i].second;
  }
  return report;
}

Report BuildReport(const ActivityTable& table, HistorySummary history, ReportSort sort,
                   const ReportFrame& frame) {
  const std::string bytes = EncodeActivityTable(table);
  std::vector<char> kept(bytes.begin(), bytes.end());
  Report report = BuildReport(StoredActivity(std::string_view(kept.data(), kept.size())),
                              std::move(history), sort, frame);
  report.kept = std::move(kept);  // its bytes stay where the records view them
  return report;
}

void Report::ReadRow(size_t i, ReportRow& row, RowParts parts) const {
  const Place& place = places[i];
  row.rank = static_cast<uint32_t>(i + 1);
  row.name = records.Name(place.record);
  row.plain_size = 0;
  if (parts.plain_name) {
    row.plain_size = static_cast<size_t>(PutStrippedAt(row.plain_bytes, row.name) - row.plain_bytes);
  }
  row.uses = records.Uses(place.record);
  row.full = row.uses == kFullCount;
  row.tenths = place.tenths;
  row.last_used.reset();
  row.uses_7d = row.uses_30d = row.uses_in_range = 0;
  if (!parts.history) return;
  if (const NameHistory* used = history.Find(row.name)) {
    const int64_t counted = std::max<int64_t>(row.uses, 0);
    row.last_used = used->last_used;
    row.uses_7d = static_cast<int32_t>(std::min(used->uses_7d, counted));
    row.uses_30d = static_cast<int32_t>(std::min(used->uses_30d, counted));
    row.uses_in_range = static_cast<int32_t>(std::min(used->uses_in_range, counted));
  }
}

ReportRow Report::Row(size_t i) const {
  ReportRow row;
  ReadRow(i, row);
  return row;
}

std::vector<ReportRow> Report::Rows() const {
  std::vector<ReportRow> rows(size());
  for (size_t i = 0; i < rows.size(); ++i) ReadRow(i, rows[i]);
  return rows;
}

std::string PercentText(int tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string SafeCp437(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out) {
    if (IsControl(static_cast<unsigned char>(c))) c = '?';
  }
  return out;
}

std::string SafeUtf8(std::string_view cp437) { return Cp437ToUtf8(SafeCp437(cp437)); }

std::string GlyphUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  size_t start = 0;
  for (size_t i = 0; i <= cp437.size(); ++i) {
    if (i < cp437.size() && !IsControl(static_cast<unsigned char>(cp437[i]))) continue;
    out += Cp437ToUtf8(cp437.substr(start, i - start));
    if (i < cp437.size()) {
      const unsigned char c = static_cast<unsigned char>(cp437[i]);
      AppendUtf8(out, c == 0x7F ? kDeleteGlyph : kControlGlyphs[c]);
    }
    start = i + 1;
  }
  return out;
}

}  // namespace ventar
