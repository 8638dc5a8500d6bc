// ventar.his beside the program: a line for every use a recording pass
// counted, "YYYY-MM-DD HH:MM:SS<TAB>name<CR><LF>" in local time, oldest
// first, kept under a bound. Deleting a module in the listing editor takes
// its lines out; a reset archives the file with ventar.dat.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

// Past this size the pass that sees it keeps only the newest whole lines
// that fit in kHistoryKept bytes.
inline constexpr uint64_t kHistoryBound = 4 * 1024 * 1024;
inline constexpr uint64_t kHistoryKept = 3 * 1024 * 1024;

struct HistoryEntry {
  LocalTime when;
  std::string_view name;  // within the line it was read from
};

// "YYYY-MM-DD HH:MM:SS", as the lines give a time.
std::string LocalTimeText(const LocalTime& when);
// The line for a use of `name` at `when`, with its CR LF.
std::string HistoryLine(const LocalTime& when, std::string_view name);

// A line without its CR LF; nothing for a line that is damaged: a date or
// time that is not one, no tab after it, or a name that is empty or holds
// a control character (no name that the program counts does).
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

// The newest whole lines of `bytes` (lines end in LF) that fit in `limit`
// bytes. `bytes` is a whole file or at least limit + 1 bytes of its end, so
// that it shows whether the cut falls at the start of a line.
std::string_view NewestLines(std::string_view bytes, uint64_t limit);

// Adds the line for a use of `name` now to ventar.his, creating
// the file, and trims it when it has grown past the bound. Throws the
// RuntimeError of a failure: the file then holds the new line or not, and
// a trim that failed leaves it untrimmed.
void RecordHistory(Platform& platform, const ProgramFiles& files, std::string_view name);

// The whole seconds of a civil date and time counted from 1970-01-01
// 00:00:00, as if every day had 24 hours.
int64_t CivilSeconds(const LocalTime& when);
// The days of its date counted from 1970-01-01, and back: the date (at
// midnight) of such a day.
int64_t CivilDay(const LocalTime& when);
LocalTime DateOfDay(int64_t day);
// A date "YYYY-MM-DD" that the calendar has; nothing for anything else.
std::optional<LocalTime> ParseDate(std::string_view text);

// `bytes` of a history without the lines of `name` (byte for byte, as a
// line gives it); every other line, damaged ones too, stays as it was.
std::string HistoryWithout(std::string_view bytes, std::string_view name);
// Takes the lines of `name` out of ventar.his in one durable replacement,
// when there are any. The caller holds the recorder's lock.
void RemoveHistoryOf(Platform& platform, const ProgramFiles& files, std::string_view name);

// Days of the calendar, both ends counted (CivilDay numbers).
struct DayRange {
  int64_t first = 0;
  int64_t last = 0;
};

// The days of the daily figures: today and the 29 before it.
inline constexpr size_t kHistoryDays = 30;

struct NameHistory {
  // The time of the name's last line in the file, which is the order in
  // which the uses came whatever the clock did.
  std::optional<LocalTime> last_used;
  // Lines stamped in the last 7 and 30 days: later than `now` less 7 x 24
  // (30 x 24) hours and not later than `now`. A line exactly 7 x 24 hours
  // old is out of the 7 days; one stamped after `now` is in no count.
  int64_t uses_7d = 0;
  int64_t uses_30d = 0;
  // Lines dated within the range asked for; 0 without one.
  int64_t uses_in_range = 0;
  // Lines of each of the last kHistoryDays days, by date, today last.
  std::array<int64_t, kHistoryDays> per_day{};
  // Lines of each hour of the day, 0..23, over the whole history.
  std::array<int64_t, 24> per_hour{};
};

struct HistorySummary {
  // By the name as it stands in the line, byte for byte: names that are
  // no longer in ventar.dat come too.
  std::map<std::string, NameHistory, std::less<>> names;
  // The time of the first line that is not damaged.
  std::optional<LocalTime> since;
  // Lines that do not parse, a last line cut short among them.
  int64_t damaged_lines = 0;

  // The name's history; empty (no last use, no uses) for one without lines.
  const NameHistory& For(std::string_view name) const;
  // The same, or none for a name without lines.
  const NameHistory* Find(std::string_view name) const;
};

HistorySummary SummarizeHistory(std::string_view bytes, const LocalTime& now,
                                const std::optional<DayRange>& range = std::nullopt);
// The summary of ventar.his; an empty one when there is no such file,
// which this never creates.
HistorySummary ReadHistorySummary(Platform& platform, const ProgramFiles& files,
                                  const LocalTime& now);

}  // namespace ventar
