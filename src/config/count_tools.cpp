/*
 * Carries out the two commands that rewrite the counts: one archives and empties them, the other
 * sorts them and writes the bulletins from the result. Both refuse unknown words first, then take
 * the lock and hold it until they return, so reading, rewriting and the bulletins form one step
 * for others who honour the lock. Files are read whole and replaced whole through the platform.
 * Missing counts are no error: both say so and return 0.
 */
#include "config/count_tools.h"

#include <algorithm>
#include <numeric>

#include "activity/bulletins.h"
#include "console/coded_console.h"
#include "data/paths.h"
#include "data/protected_files.h"
#include "data/records.h"
#include "data/text.h"

namespace ventar {
namespace {

// Stops at the first unknown word and names it on standard error; the caller then returns
// kUsageStatus. For --reset the line ends "it takes only --yes", for --rank "it takes no other
// words". A known word given twice passes.
bool TakesOnly(Platform& platform, const std::vector<std::string>& options,
               const std::vector<std::string>& known, const char* option) {
  for (const std::string& word : options) {
    if (std::find(known.begin(), known.end(), word) == known.end()) {
      std::string takes = known.empty() ? "takes no other words" : "takes only " + known.front();
      for (size_t i = 1; i < known.size(); ++i) takes += " and " + known[i];
      platform.WriteErrorLine(std::string(option) + ": unknown word \"" + word + "\"; it " +
                              takes);
      return false;
    }
  }
  return true;
}

// Whether the sysop said yes: Y goes on, N, Escape or the end of the
// keyboard input does not; other keys are ignored.
bool Confirmed(Console& console) {
  console.Write("Reset all counts? [Y/N] ");
  // The question has no line end, so it is flushed before the wait for a key.
  console.Flush();
  for (;;) {
    const int key = console.ReadKey();
    if (key == kEndOfInput || key == kKeyEscape || key == 'n' || key == 'N') {
      console.EndLine();
      return false;
    }
    // Left unread, the second code would be taken for the next key and could pass for a Y or an N.
    if (key == kKeyScanCodeLead) {
      console.ReadKey();  // the scan code of a key without a character
      continue;
    }
    if (key == 'y' || key == 'Y') {
      console.WriteLine("Y");
      return true;
    }
  }
}

// Pads with zeros on the left: 7 in width 2 gives "07". A value wider than the width is written
// whole; the comparison also keeps the unsigned subtraction from wrapping round.
void PutDigits(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<size_t>(width)) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

// Fixed widths make the names of different seconds sort by time.
std::string ResetArchiveName(const LocalTime& when, const std::string& extension, int second_of) {
  std::string name = "ventar-";
  PutDigits(name, when.year, 4);
  PutDigits(name, when.month, 2);
  PutDigits(name, when.day, 2);
  name += '-';
  PutDigits(name, when.hour, 2);
  PutDigits(name, when.minute, 2);
  PutDigits(name, when.second, 2);
  if (second_of > 1) name += "-" + std::to_string(second_of);
  return name + extension;
}

int RunReset(Platform& platform, const ProgramFiles& files,
             const std::vector<std::string>& options) {
  if (!TakesOnly(platform, options, {"--yes"}, "--reset")) return kUsageStatus;
  // TakesOnly let nothing but --yes through, so one word or more means yes.
  const bool yes = !options.empty();
  Console& console = platform.console();
  if (!yes && !console.IsTerminal()) {
    platform.WriteErrorLine("--reset: without a terminal to ask at it needs --yes");
    return kUsageStatus;
  }
  if (!yes && !Confirmed(console)) {
    console.WriteLine("Nothing was reset.");
    return 0;
  }
  // Taken only after the answer, so that a question left standing on the screen does not hold up a
  // recording. The files are looked for after this, under the lock.
  std::unique_ptr<FileLock> lock = platform.LockExclusive(files.lock);
  // The two arrays run in parallel: kept[i] is archived with extensions[i].
  const std::string* const kept[] = {&files.data, &files.history};
  const char* const extensions[] = {".dat", ".his"};
  if (!FileExists(platform, files.data) && !FileExists(platform, files.history)) {
    console.WriteLine("No counts yet: nothing was reset.");
    return 0;
  }
  // One moment names both; a second reset within the same second is
  // numbered, so that it never writes over the first one's files.
  const LocalTime when = platform.LocalNow();
  int second_of = 1;
  // A number is free only if neither name exists, even when just one file will be archived. If the
  // .his of number 1 is there and nothing of number 2, both archives get number 2.
  auto taken = [&] {
    for (const char* extension : extensions) {
      if (FileExists(platform, files.dir + ResetArchiveName(when, extension, second_of))) {
        return true;
      }
    }
    return false;
  };
  while (taken()) ++second_of;
  std::vector<std::string> archives;
  // Each archive is on the disk before its file is emptied: a failure or a
  // power cut between them leaves the counts twice, never nowhere.
  for (int i = 0; i < 2; ++i) {
    const std::string& file = *kept[i];
    // One of the two may be missing, but not both after the check above, so archives.front() below
    // has an element.
    if (!FileExists(platform, file)) continue;
    const std::string archive = ResetArchiveName(when, extensions[i], second_of);
    platform.ReplaceFile(files.dir + archive, kNewContentKept, platform.ReadFile(file));
    // The file stays, with no content, instead of being deleted.
    platform.ReplaceFile(file, kNewContentKept, std::string_view());
    archives.push_back(archive);
  }
  console.WriteLine("The counts start again; the old ones are kept in " + archives.front() +
                    (archives.size() > 1 ? " and " + archives.back() : std::string()) + ".");
  return 0;
}

// Sorts positions, then copies the records in that order, so their bytes are never re-encoded.
// Uses of 3, 9 and 3 give the order 1, 0, 2: the stable sort keeps the two equal ones as they
// stood.
std::string RankedRecords(std::string_view bytes) {
  const StoredActivity records(bytes);
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return records.Uses(a) > records.Uses(b); });
  std::string ranked;
  ranked.reserve(bytes.size());
  for (size_t i : order) ranked.append(bytes.substr(i * kActivityRecordSize, kActivityRecordSize));
  return ranked;
}

int RunRank(Platform& platform, const ProgramFiles& files,
            const std::vector<std::string>& options) {
  if (!TakesOnly(platform, options, {}, "--rank")) return kUsageStatus;
  Console& console = platform.console();
  std::unique_ptr<FileLock> lock = platform.LockExclusive(files.lock);
  if (!FileExists(platform, files.data)) {
    console.WriteLine("No counts yet: nothing to rank.");
    return 0;
  }
  const std::string bytes = platform.ReadFile(files.data);
  // Refuses a file of part records, and leaves out a last record that a
  // power cut left as zeros, which would rank as a nameless row.
  const size_t kept = DecodeActivityTable(bytes, files.data).size();
  const std::string ranked =
      RankedRecords(std::string_view(bytes).substr(0, kept * kActivityRecordSize));
  // Counts already in order are not written again, but the bulletins still are.
  if (ranked != bytes) platform.ReplaceFile(files.data, kNewContentKept, ranked);
  const StoredActivity records(ranked);
  console.WriteLine("Ranked " + std::to_string(records.size()) +
                    (records.size() == 1 ? " module" : " modules") + " by uses.");
  if (!FileExists(platform, files.config)) {
    console.WriteLine(std::string("No ") + kConfigFileName + ": no bulletins written.");
    return 0;
  }
  // Summed in 64 bits, so that many large counts do not overflow the total.
  int64_t total = 0;
  for (size_t i = 0; i < records.size(); ++i) total += records.Uses(i);
  const ConfigRecord config = ConfigForBulletins(platform, files);
  const ProtectedFiles protected_files(platform, config);
  return WriteBulletins(platform, config, files.config, protected_files, records, total);
}

}  // namespace ventar
