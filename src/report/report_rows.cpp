#include "report/report_rows.h"

#include <algorithm>
#include <limits>
#include <numeric>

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

// `text` copied into the report's names; `names` has room for it, so the
// bytes of the names kept before stay where they are.
std::string_view Keep(std::vector<char>& names, std::string_view text) {
  const size_t at = names.size();
  names.insert(names.end(), text.begin(), text.end());
  return std::string_view(names.data() + at, text.size());
}

// Largest remainder: each share rounded down to tenths, then the tenths
// still missing from 1000 go to the largest remainders, the higher rank
// first among equal ones. The rows are in the order by uses here, and equal
// counts have equal remainders, so the remainders are sorted a run of equal
// counts at a time.
void AddShares(Report& report) {
  if (report.total == 0) return;
  struct Run {
    int64_t remainder;
    size_t first, end;
  };
  std::vector<Run> runs;
  std::vector<ReportRow>& rows = report.rows;
  int64_t missing = 1000;
  for (size_t first = 0, end; first < rows.size(); first = end) {
    for (end = first + 1; end < rows.size() && rows[end].uses == rows[first].uses;) ++end;
    const int64_t scaled = std::max<int64_t>(rows[first].uses, 0) * 1000;
    const int tenths = static_cast<int>(scaled / report.total);
    for (size_t i = first; i < end; ++i) rows[i].tenths = tenths;
    missing -= tenths * static_cast<int64_t>(end - first);
    runs.push_back({scaled % report.total, first, end});
  }
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& a, const Run& b) { return a.remainder > b.remainder; });
  for (const Run& run : runs) {
    for (size_t i = run.first; i < run.end && missing > 0; ++i, --missing) ++rows[i].tenths;
  }
}

// The records' places, most uses first, equal counts in file order: a
// stable counting sort, one byte of the count at a time, as the counts
// are 16-bit numbers.
std::vector<uint32_t> OrderByUses(const StoredActivity& records) {
  std::vector<uint16_t> fewer(records.size());  // 0 for a full count
  for (size_t i = 0; i < records.size(); ++i) {
    fewer[i] = static_cast<uint16_t>(kFullCount - records.Uses(i));
  }
  std::vector<uint32_t> order(records.size()), sorted(records.size());
  std::iota(order.begin(), order.end(), 0);
  for (int shift : {0, 8}) {
    std::array<size_t, 257> next{};  // where the next place of each byte goes
    for (uint32_t i : order) ++next[((fewer[i] >> shift) & 0xFF) + 1];
    for (size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
    for (uint32_t i : order) sorted[next[(fewer[i] >> shift) & 0xFF]++] = i;
    order.swap(sorted);
  }
  return order;
}

}  // namespace

std::optional<DayRange> ReportFrame::Days() const {
  if (!HasRange()) return std::nullopt;
  DayRange days{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  if (since) days.first = CivilDay(*since);
  if (until) days.last = CivilDay(*until);
  return days;
}

Report BuildReport(const StoredActivity& records, const HistorySummary& history, ReportSort sort,
                   const ReportFrame& frame) {
  const std::vector<uint32_t> order = OrderByUses(records);
  size_t name_bytes = 0;
  for (size_t i = 0; i < records.size(); ++i) name_bytes += records.Name(i).size();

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
  report.rows.reserve(records.size());
  // Each name and, when it holds colour codes, its plain name, copied in
  // the rows' order: the formats read them twice, and so from a few
  // neighbouring pages rather than from all over the records.
  report.names.reserve(2 * name_bytes);
  std::string plain;
  TextSink stripped(plain, 256);
  for (uint32_t i : order) {
    ReportRow row;
    row.rank = static_cast<uint32_t>(report.rows.size() + 1);
    row.name = Keep(report.names, records.Name(i));
    row.plain_name = row.name;
    if (row.name.find('`') != std::string_view::npos) {
      // Stripped into one text kept for all rows.
      stripped.Drop(stripped.size());
      PutStripped(stripped, row.name);
      row.plain_name = Keep(report.names, std::string_view(plain.data(), stripped.size()));
    }
    row.uses = records.Uses(i);
    row.full = row.uses == kFullCount;
    // Most modules of a long list have no line in the history.
    if (const NameHistory* used = history.Find(row.name)) {
      const int64_t counted = std::max<int64_t>(row.uses, 0);
      row.last_used = used->last_used;
      row.uses_7d = static_cast<int32_t>(std::min(used->uses_7d, counted));
      row.uses_30d = static_cast<int32_t>(std::min(used->uses_30d, counted));
      row.uses_in_range = static_cast<int32_t>(std::min(used->uses_in_range, counted));
      for (size_t d = 0; d < kHistoryDays; ++d) report.per_day[d] += used->per_day[d];
      for (size_t h = 0; h < 24; ++h) report.per_hour[h] += used->per_hour[h];
    }
    report.rows.push_back(row);
    report.total += std::max<int64_t>(row.uses, 0);
  }
  AddShares(report);
  if (sort == ReportSort::kRecent) {
    // Stable: equal recent counts stay in the order by uses.
    std::stable_sort(
        report.rows.begin(), report.rows.end(),
        [](const ReportRow& a, const ReportRow& b) { return a.uses_30d > b.uses_30d; });
    for (size_t i = 0; i < report.rows.size(); ++i) {
      report.rows[i].rank = static_cast<uint32_t>(i + 1);
    }
  }
  return report;
}

Report BuildReport(const ActivityTable& table, const HistorySummary& history, ReportSort sort,
                   const ReportFrame& frame) {
  const std::string bytes = EncodeActivityTable(table);
  return BuildReport(StoredActivity(bytes), history, sort, frame);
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
