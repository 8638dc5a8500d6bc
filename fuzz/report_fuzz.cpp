// Any ventar.dat of whole records, as a damaged disk may leave it, and any
// ventar.his, through the report's writers in both orders: the CSV and the
// JSON parse back strictly to the records and their history in report
// order, no name brings markup into the HTML, and the text stays a table
// of 79 columns without a control character.
//
// The input: a byte that counts the records, the records, then the
// history.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/colour_text.h"
#include "data/records.h"
#include "fuzz_check.h"
#include "strict_readers.h"
#include "history/history.h"
#include "platform/cp437.h"
#include "report/report_formats.h"
#include "report/report_rows.h"

namespace {

using ventar::ActivityTable;
using strict::CodePoints;
using strict::Json;
using strict::JsonParser;
using strict::Member;
using strict::ParseCsv;
using strict::ValidUtf8;

// ---------------------------------------------------------------- HTML

// The tags of a page, everything from each '<' to its '>'.
std::vector<std::string> Tags(const std::string& html) {
  std::vector<std::string> tags;
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    tags.push_back(html.substr(at, html.find('>', at) - at + 1));
  }
  return tags;
}

bool KnownEntities(const std::string& html) {
  for (size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
    bool known = false;
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"}) {
      known = known || html.compare(at, std::string(entity).size(), entity) == 0;
    }
    if (!known) return false;
  }
  return true;
}

// The report with every shown character of its names made an 'x' and
// their codes kept: the same layout and colours, and nothing a page could
// take for markup.
ventar::Report Skeleton(ventar::Report report) {
  // The names are the bytes of the records the report keeps: changed where
  // they lie, and the plain names, made from them as a row is read, follow.
  for (const ventar::ReportRow& row : report.Rows()) {
    char* name = report.kept.data() + (row.name.data() - report.kept.data());
    for (size_t i = 0; i < row.name.size(); ++i) {
      if (name[i] == '`') {
        ++i;
      } else {
        name[i] = 'x';
      }
    }
  }
  return report;
}

// A console that keeps what is written to it.
class KeptConsole : public ventar::Console {
 public:
  void Write(std::string_view bytes) override { written.append(bytes.data(), bytes.size()); }
  void SetForeground(int) override {}
  void EndLine() override { written += '\n'; }
  void ClearScreen() override {}
  int ReadKey() override { return ventar::kEndOfInput; }
  bool IsTerminal() const override { return true; }
  std::string written;
};

std::string TimeText(const std::optional<ventar::LocalTime>& when) {
  return when ? ventar::LocalTimeText(*when) : std::string();
}

void CheckReport(const ActivityTable& table, const ventar::HistorySummary& history,
                 ventar::ReportSort sort) {
  using namespace ventar;
  const Report report = BuildReport(table, history, sort);

  // By uses: most first, equal counts in file order; by recent uses the
  // most of 30 days first, equal ones as by uses.
  std::vector<size_t> order(table.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return table[a].Uses > table[b].Uses; });
  // No figure of the history above the count it goes with.
  auto within = [&](int64_t figure, size_t i) {
    return std::min<int64_t>(figure, std::max<int64_t>(table[i].Uses, 0));
  };
  if (sort == ReportSort::kRecent) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return within(history.For(table[a].Name).uses_30d, a) >
             within(history.For(table[b].Name).uses_30d, b);
    });
  }
  int64_t total = 0;
  for (const ActivityRecord& record : table) total += std::max<int64_t>(record.Uses, 0);
  const std::vector<ReportRow> rows = report.Rows();
  FUZZ_CHECK(report.total == total && rows.size() == table.size() && report.size() == rows.size());
  FUZZ_CHECK(report.history_since == history.since &&
             report.history_damaged_lines == history.damaged_lines);
  int64_t tenths = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    const NameHistory used = history.For(table[order[i]].Name);
    FUZZ_CHECK(row.name == table[order[i]].Name && row.rank == i + 1);
    FUZZ_CHECK(row.last_used == used.last_used && row.uses_7d == within(used.uses_7d, order[i]) &&
               row.uses_30d == within(used.uses_30d, order[i]));
    FUZZ_CHECK(row.full == (row.uses == 32767));
    const int64_t counted = std::max<int64_t>(row.uses, 0);
    // Within a tenth of the exact share, and all of them add up.
    FUZZ_CHECK(total == 0 ? row.tenths == 0
                          : std::abs(row.tenths * total - counted * 1000) < total);
    tenths += row.tenths;
  }
  FUZZ_CHECK(tenths == (total > 0 ? 1000 : 0));

  const std::string csv = ReportText(ReportFormat::kCsv, report);
  FUZZ_CHECK(ValidUtf8(csv));
  std::vector<std::vector<std::string>> records;
  FUZZ_CHECK(ParseCsv(csv, records));
  FUZZ_CHECK(records.size() == table.size() + 1);
  FUZZ_CHECK(
      (records[0] == std::vector<std::string>{"rank", "name", "plain_name", "uses", "percent",
                                              "last_used", "uses_7d", "uses_30d", "full", "made",
                                              "uses_in_range", "range_complete"}));
  for (size_t i = 0; i < table.size(); ++i) {
    const ActivityRecord& record = table[order[i]];
    const ReportRow& row = rows[i];
    FUZZ_CHECK(
        (records[i + 1] ==
         std::vector<std::string>{std::to_string(i + 1), Cp437ToUtf8(record.Name),
                                  Cp437ToUtf8(StripCodes(record.Name)), std::to_string(record.Uses),
                                  PercentText(row.tenths), TimeText(row.last_used),
                                  std::to_string(row.uses_7d), std::to_string(row.uses_30d),
                                  row.full ? "true" : "false", MadeText(report.made), "", ""}));
  }

  const std::string json_text = ReportText(ReportFormat::kJson, report);
  FUZZ_CHECK(ValidUtf8(json_text));
  Json json;
  FUZZ_CHECK(JsonParser(json_text).Parse(json));
  FUZZ_CHECK(json.kind == Json::kObject && json.members.size() == 7);
  const Json* json_total = Member(json, "total");
  const Json* since = Member(json, "history_since");
  const Json* damaged = Member(json, "history_damaged_lines");
  const Json* modules = Member(json, "modules");
  FUZZ_CHECK(json_total != nullptr && json_total->kind == Json::kNumber &&
             json_total->text == std::to_string(total));
  FUZZ_CHECK(since != nullptr && since->kind == (history.since ? Json::kString : Json::kNull) &&
             since->text == TimeText(history.since));
  FUZZ_CHECK(damaged != nullptr && damaged->kind == Json::kNumber &&
             damaged->text == std::to_string(history.damaged_lines));
  FUZZ_CHECK(modules != nullptr && modules->kind == Json::kArray &&
             modules->items.size() == table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const Json& module = modules->items[i];
    const ActivityRecord& record = table[order[i]];
    const ReportRow& row = rows[i];
    FUZZ_CHECK(module.kind == Json::kObject && module.members.size() == 10);
    const std::pair<const char*, std::string> expected[] = {
        {"rank", std::to_string(i + 1)},
        {"name", Cp437ToUtf8(record.Name)},
        {"plain_name", Cp437ToUtf8(StripCodes(record.Name))},
        {"uses", std::to_string(record.Uses)},
        {"percent", PercentText(row.tenths)},
        {"last_used", TimeText(row.last_used)},
        {"uses_7d", std::to_string(row.uses_7d)},
        {"uses_30d", std::to_string(row.uses_30d)}};
    for (const auto& [key, value] : expected) {
      const Json* field = Member(module, key);
      FUZZ_CHECK(field != nullptr && field->text == value);
    }
    FUZZ_CHECK(Member(module, "last_used")->kind == (row.last_used ? Json::kString : Json::kNull));
  }

  const std::string html = ReportText(ReportFormat::kHtml, report);
  FUZZ_CHECK(ValidUtf8(html));
  FUZZ_CHECK(KnownEntities(html));
  for (unsigned char c : html) FUZZ_CHECK(c >= 0x20 || c == '\n');
  FUZZ_CHECK(Tags(html) == Tags(ReportText(ReportFormat::kHtml, Skeleton(BuildReport(table, history, sort)))));

  const std::string text = ReportText(ReportFormat::kText, report);
  FUZZ_CHECK(ValidUtf8(text));
  size_t lines = 0;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1, ++lines) {
    const std::string line = text.substr(start, end - start);
    FUZZ_CHECK(CodePoints(line) <= 79);
    for (unsigned char c : line) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
  // The time of making, and the note of a full count.
  const bool full =
      std::any_of(rows.begin(), rows.end(), [](const ReportRow& row) { return row.full; });
  FUZZ_CHECK(report.any_full == full);
  FUZZ_CHECK(lines == table.size() + 7 + (full ? 2 : 0));

  // At a terminal no control character of a name reaches the screen.
  KeptConsole console;
  WriteTextReport(console, report);
  for (unsigned char c : console.written) FUZZ_CHECK((c >= 0x20 && c != 0x7F) || c == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ventar;
  if (size == 0) return 0;
  const size_t records = data[0];
  if (size < 1 + records * kActivityRecordSize) return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  ActivityTable table;
  try {
    table = DecodeActivityTable(std::string(bytes, records * kActivityRecordSize), "ventar.dat");
  } catch (const RuntimeError&) {
    return 0;  // a name longer than its field: the report is that runtime error
  }
  const std::string_view history(bytes + records * kActivityRecordSize,
                                 size - 1 - records * kActivityRecordSize);
  const HistorySummary summary = SummarizeHistory(history, LocalTime{2024, 3, 31, 12, 0, 0});
  CheckReport(table, summary, ReportSort::kUses);
  CheckReport(table, summary, ReportSort::kRecent);
  return 0;
}
