#include "config/listing_editor.h"

#include <algorithm>
#include <limits>
#include <string>

#include "console/coded_console.h"
#include "data/records.h"
#include "data/text.h"
#include "history/history.h"

namespace ventar {
namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

ActivityTable ReadTable(Platform& platform, const std::string& name) {
  if (!FileExists(platform, name)) return {};
  return DecodeActivityTable(platform.ReadFile(name), name);
}

void List(Console& console, const ActivityTable& table) {
  for (size_t j = 1; j <= table.size(); ++j) {
    WriteCodedLine(console, std::string(j < 10 ? "   `2(`0" : "  `2(`0") + std::to_string(j) +
                                "`2) " + table[j - 1].Name);
    if (j % 20 == 0) {
      WaitAtMore(console);
      console.EndLine();
    }
  }
}

// Deletes record `number` (counted from 1) of the file as it is now, under
// the recorder's lock, so a use recorded meanwhile is neither lost nor
// written back over, and its lines of ventar.his with it. Returns the table
// as the file now holds it, or nothing when the number is out of range.
std::optional<ActivityTable> Delete(Platform& platform, const ProgramFiles& files,
                                    int64_t number) {
  std::unique_ptr<FileLock> lock = platform.LockExclusive(files.lock);
  ActivityTable table = ReadTable(platform, files.data);
  if (number < 1 || static_cast<uint64_t>(number) > table.size()) return std::nullopt;
  const std::string name = table[number - 1].Name;
  table.erase(table.begin() + (number - 1));
  // The history goes first: a failure between the two leaves a count with
  // fewer lines, never lines that claim more uses than a count.
  const bool shared = std::any_of(table.begin(), table.end(),
                                  [&](const ActivityRecord& r) { return r.Name == name; });
  if (!shared) RemoveHistoryOf(platform, files, name);
  platform.ReplaceFile(files.data, kNewContentKept, EncodeActivityTable(table));
  return table;
}

}  // namespace

std::optional<int64_t> ParseRecordNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // Gathered as a negative number, whose range reaches one further.
  int64_t value = 0;
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    if (value < (lowest + digit) / base) return std::nullopt;
    value = value * base - digit;
  }
  if (negative) return value;
  if (value == lowest) return std::nullopt;
  return -value;
}

void EditListing(Platform& platform, const ProgramFiles& files) {
  Console& console = platform.console();
  if (!FileExists(platform, files.data)) {
    WriteCodedLine(console, "`2Please let Ventar run a couple of times first.");
    WaitAtMore(console);
    return;
  }
  ActivityTable table = ReadTable(platform, files.data);
  console.ClearScreen();

  for (;;) {
    console.EndLine();
    WriteCodedLine(console,
                   "`2(`5D`2)elete IGM from Ventar's Listing  `2(`5L`2)ist  `2(`5Q`2)uit");
    char key = ReadChoiceKey(console);
    if (key == 'Q') return;
    if (key == 'L') {
      List(console, table);
      continue;
    }
    if (key != 'D') continue;  // any other key: the menu line again
    console.EndLine();
    WriteCoded(console, "`2Which IGM (#)?`% ");
    std::optional<int64_t> number = ParseRecordNumber(EditLine(console, ""));
    std::optional<ActivityTable> rest;
    if (number) rest = Delete(platform, files, *number);
    if (rest) {
      table = std::move(*rest);
    } else {
      WriteCodedLine(console, "`2Number out of range.");
      console.EndLine();
    }
  }
}

}  // namespace ventar
