/*
 * Appends a dated line for each use to the history file and turns the file's bytes back into
 * counts for each name. RecordHistory builds the line, appends it and trims the file once the
 * returned size passes the bound. Reading runs from ForEachLine through ParseHistoryLine to
 * CountUse, so only lines with fields in range are counted. Dates become day numbers counted from
 * 1970-01-01, which makes ages plain subtractions. Parsed names are views of the bytes read, so
 * those bytes must outlive them.
 */
#include "history/history.h"

#include <algorithm>

#include "data/records.h"
#include "data/text.h"

namespace ventar {
namespace {

constexpr int64_t kDay = 24 * 60 * 60;

// Fills from the last digit back, so 7 in width 2 gives "07" and digits beyond `width` are lost.
// `width` is at most 8, the size of the buffer, and `value` is not negative.
void PutDigits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

// The number of `width` digits at `at`; -1 when they are not all digits.
int Digits(std::string_view text, size_t at, size_t width) {
  // The caller has checked that all `width` bytes lie within the text.
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table unchecked, so callers test it for 1..12 first.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // The year is taken to start in March, which puts the leap day at its end; January and February
  // belong to the year before. 2024-03-01 gives era 5, year_of_era 24, day_of_year 0 and
  // day_of_era 8766, so the result is 730485 + 8766 - 719468 = 19783.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

struct Moment {
  int64_t seconds;
  int64_t day;
};

void CountUse(NameHistory& history, const LocalTime& when, const Moment& now,
           const std::optional<DayRange>& range) {
  history.last_used = when;
  ++history.per_hour[static_cast<size_t>(when.hour)];
  const int64_t day = CivilDay(when);
  // Counted before the age test, as the hour is, so a line stamped after now still enters both.
  if (range && day >= range->first && day <= range->last) ++history.uses_in_range;
  const int64_t age = now.seconds - CivilSeconds(when);
  if (age < 0) return;  // stamped after now: the clock was put back
  if (age < 7 * kDay) ++history.uses_7d;
  if (age < 30 * kDay) ++history.uses_30d;
  // Goes by date, not by age: at 10:00 a use from 23:00 thirty dates ago is under 30 x 24 hours
  // old and counts in uses_30d, but has no place in per_day.
  const int64_t days_ago = now.day - day;
  if (days_ago < static_cast<int64_t>(kHistoryDays)) {
    ++history.per_day[kHistoryDays - 1 - static_cast<size_t>(days_ago)];
  }
}

// Calls `line(text, entry)` for each line of `bytes`, its CR LF taken off
// (`text` ends before the LF), the entry empty for a damaged line; a last
// line without LF comes as damaged.
template <typename Line>
void ForEachLine(std::string_view bytes, Line line) {
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) {
      line(bytes.substr(start), std::optional<HistoryEntry>());
      return;
    }
    std::string_view text = bytes.substr(start, end - start);
    start = end + 1;
    std::optional<HistoryEntry> entry;
    // A line ended by a bare LF stays without an entry, which is how a fragment closed by
    // RecordHistory's separator shows as damaged.
    if (!text.empty() && text.back() == '\r')
      entry = ParseHistoryLine(text.substr(0, text.size() - 1));
    line(text, entry);
  }
}

void TrimHistory(Platform& platform, const std::string& file) {
  std::unique_ptr<RecordFile> history = platform.OpenRecordFile(file);
  const uint64_t size = history->Size();
  // Only the end that is kept is read, and the byte before it.
  const uint64_t take = std::min<uint64_t>(size, kHistoryKept + 1);
  std::string tail(take, '\0');
  // Cut to the count that was read, so that a short read leaves no NUL padding in the new file.
  tail.resize(history->ReadAt(size - take, &tail[0], take));
  history->Close();
  // Durable: the trim comes once in many thousand passes, and a new file
  // that a power cut leaves empty would lose the whole history.
  platform.ReplaceFile(file, kNewContentKept, NewestLines(tail, kHistoryKept));
}

}  // namespace

std::string LocalTimeText(const LocalTime& when) {
  const int fields[] = {when.year, when.month, when.day, when.hour, when.minute, when.second};
  static const char kBetween[] = "-- ::";
  std::string text;
  text.reserve(19);
  for (int i = 0; i < 6; ++i) {
    PutDigits(text, fields[i], i == 0 ? 4 : 2);
    if (i < 5) text += kBetween[i];
  }
  return text;
}

std::string HistoryLine(const LocalTime& when, std::string_view name) {
  std::string line = LocalTimeText(when);
  line += '\t';
  line.append(name.data(), name.size());
  line += "\r\n";
  return line;
}

std::optional<HistoryEntry> ParseHistoryLine(std::string_view line) {
  // The 19 characters of the time and the tab. A longer line has at least one byte of name, and
  // the size test comes first because the others index up to 19.
  constexpr size_t kNameStart = 20;
  if (line.size() <= kNameStart || line[4] != '-' || line[7] != '-' || line[10] != ' ' ||
      line[13] != ':' || line[16] != ':' || line[19] != '\t') {
    return std::nullopt;
  }
  HistoryEntry entry;
  LocalTime& when = entry.when;
  when.year = Digits(line, 0, 4);
  when.month = Digits(line, 5, 2);
  when.day = Digits(line, 8, 2);
  when.hour = Digits(line, 11, 2);
  when.minute = Digits(line, 14, 2);
  when.second = Digits(line, 17, 2);
  // Digits gives -1 for anything but digits, so the lower limits refuse that too. The month is
  // tested before DaysInMonth uses it, and second 60 allows for a leap second.
  if (when.year < 1 || when.month < 1 || when.month > 12 || when.day < 1 ||
      when.day > DaysInMonth(when.year, when.month) || when.hour < 0 || when.hour > 23 ||
      when.minute < 0 || when.minute > 59 || when.second < 0 || when.second > 60) {
    return std::nullopt;
  }
  entry.name = line.substr(kNameStart);
  for (char c : entry.name) {
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  }
  return entry;
}

std::string_view NewestLines(std::string_view bytes, uint64_t limit) {
  if (bytes.size() <= limit) return bytes;
  const size_t cut = bytes.size() - static_cast<size_t>(limit);
  // With "ab\ncd\n" and limit 3 the cut falls right after an LF and "cd\n" is kept whole. With
  // limit 4 it falls inside the first line, whose rest is skipped, and "cd\n" is again the result.
  if (bytes[cut - 1] == '\n') return bytes.substr(cut);
  const size_t end = bytes.find('\n', cut);
  return end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
}

void RecordHistory(Platform& platform, const ProgramFiles& files, std::string_view name) {
  const std::string& file = files.history;
  // After a cut last line the new one starts a line of its own, and the
  // fragment, ended by a bare LF, is a damaged line.
  const uint64_t size = platform.AppendToFile(file, HistoryLine(platform.LocalNow(), name), "\n");
  if (size > kHistoryBound) TrimHistory(platform, file);
}

int64_t CivilSeconds(const LocalTime& when) {
  return DaysFromCivil(when.year, when.month, when.day) * kDay + when.hour * 3600 +
         when.minute * 60 + when.second;
}

int64_t CivilDay(const LocalTime& when) { return DaysFromCivil(when.year, when.month, when.day); }

LocalTime DateOfDay(int64_t day) {
  day += 719468;
  const int64_t era = (day >= 0 ? day : day - 146096) / 146097;
  const int64_t day_of_era = day - era * 146097;
  // Takes the leap days out before dividing by 365: day 1460, the last of the first four years,
  // gives 1459 / 365 = 3, where 1460 / 365 would already give year 4.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  LocalTime date;
  date.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Needs the month set above: January and February go back to the following civil year, undoing
  // the shift in DaysFromCivil.
  date.year = static_cast<int>(year_of_era + era * 400 + (date.month <= 2));
  return date;
}

std::optional<LocalTime> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  LocalTime date;
  date.year = Digits(text, 0, 4);
  date.month = Digits(text, 5, 2);
  date.day = Digits(text, 8, 2);
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month)) {
    return std::nullopt;
  }
  return date;
}

std::string HistoryWithout(std::string_view bytes, std::string_view name) {
  std::string kept;
  kept.reserve(bytes.size());
  const char* const begin = bytes.data();
  ForEachLine(bytes, [&](std::string_view text, const std::optional<HistoryEntry>& entry) {
    // A damaged line has no entry and so is never taken out, even if the name stands in it.
    if (entry && entry->name == name) return;
    // The line with its LF, when it has one.
    const size_t at = static_cast<size_t>(text.data() - begin);
    kept.append(bytes.substr(at, text.size() + (at + text.size() < bytes.size() ? 1 : 0)));
  });
  return kept;
}

void RemoveHistoryOf(Platform& platform, const ProgramFiles& files, std::string_view name) {
  const std::string& file = files.history;
  if (!FileExists(platform, file)) return;
  const std::string bytes = platform.ReadFile(file);
  std::string kept = HistoryWithout(bytes, name);
  // Lines are only ever left out, so an equal size means that nothing changed and the file need
  // not be rewritten.
  if (kept.size() == bytes.size()) return;  // no line of it
  platform.ReplaceFile(file, kNewContentKept, kept);
}

const NameHistory* HistorySummary::Find(std::string_view name) const {
  if (names.empty()) return nullptr;  // a board without a history yet
  auto it = names.find(name);
  return it == names.end() ? nullptr : &it->second;
}

const NameHistory& HistorySummary::For(std::string_view name) const {
  // One shared empty record, so that a lookup adds no name to the map and the reference stays
  // valid after the call.
  static const NameHistory kNone;
  const NameHistory* found = Find(name);
  return found != nullptr ? *found : kNone;
}

HistorySummary SummarizeHistory(std::string_view bytes, const LocalTime& now,
                                const std::optional<DayRange>& range) {
  HistorySummary summary;
  const Moment moment{CivilSeconds(now), CivilDay(now)};
  ForEachLine(bytes, [&](std::string_view, const std::optional<HistoryEntry>& entry) {
    if (!entry) {
      ++summary.damaged_lines;
      return;
    }
    if (!summary.since) summary.since = entry->when;
    auto it = summary.names.find(entry->name);
    // The map makes its own copy of the name, so the summary can outlive `bytes`, as it must in
    // ReadHistorySummary, where they are a temporary.
    if (it == summary.names.end()) it = summary.names.emplace(entry->name, NameHistory()).first;
    CountUse(it->second, entry->when, moment, range);
  });
  return summary;
}

HistorySummary ReadHistorySummary(Platform& platform, const ProgramFiles& files,
                                  const LocalTime& now) {
  const std::string& file = files.history;
  // A directory of that name is no missing history: reading it fails.
  if (!FileExists(platform, file) && !platform.IsDirectory(file)) return HistorySummary();
  return SummarizeHistory(platform.ReadFile(file), now);
}

}  // namespace ventar
