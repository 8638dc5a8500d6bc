// ventar.his as a crash, a full disk or a hand may leave it: summarised,
// trimmed and added to.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "history/history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ventar::LocalTime now{2024, 3, 31, 12, 0, 0};
  const ventar::HistorySummary summary = ventar::SummarizeHistory(bytes, now);

  int64_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  if (!bytes.empty() && bytes.back() != '\n') ++lines;
  int64_t valid = 0;
  for (const auto& [name, history] : summary.names) {
    FUZZ_CHECK(history.last_used.has_value());
    FUZZ_CHECK(0 <= history.uses_7d && history.uses_7d <= history.uses_30d);
    // A name and its last time make a line that reads back as itself.
    const std::string line = ventar::HistoryLine(*history.last_used, name);
    auto entry = ventar::ParseHistoryLine(std::string_view(line).substr(0, line.size() - 2));
    FUZZ_CHECK(entry && entry->name == name && entry->when == *history.last_used);
    valid += history.uses_30d;
  }
  FUZZ_CHECK(summary.names.empty() == !summary.since.has_value());
  FUZZ_CHECK(valid + summary.damaged_lines <= lines);
  FUZZ_CHECK(summary.names.empty() || summary.damaged_lines < lines);

  // The trim keeps whole lines of the end.
  const std::string_view kept = ventar::NewestLines(bytes, size / 2);
  FUZZ_CHECK(kept.size() <= size / 2 || size <= 1);
  FUZZ_CHECK(bytes.compare(size - kept.size(), kept.size(), kept) == 0);
  FUZZ_CHECK(kept.empty() || kept.size() == size || bytes[size - kept.size() - 1] == '\n');

  // A line added as a pass adds it is counted, and damages nothing more.
  std::string added = bytes;
  if (!added.empty() && added.back() != '\n') added += '\n';
  added += ventar::HistoryLine(now, "`2Pond");
  const ventar::HistorySummary after = ventar::SummarizeHistory(added, now);
  FUZZ_CHECK(after.For("`2Pond").last_used == now);
  // One more, or two where the LF made a last line whole that had lost only it.
  const int64_t more = after.For("`2Pond").uses_7d - summary.For("`2Pond").uses_7d;
  const int64_t mended = summary.damaged_lines - after.damaged_lines;
  FUZZ_CHECK((mended == 0 && more == 1) || (mended == 1 && more <= 2));
  return 0;
}
