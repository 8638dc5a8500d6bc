#include "activity/record_use.h"

#include <cstdint>
#include <optional>

#include "activity/bulletins.h"
#include "data/text.h"
#include "history/history.h"

namespace ventar {
namespace {

// A failure that does not end the pass at once, told as it would be then.
void ShowFailure(Platform& platform, const RuntimeError& failure) {
  platform.console().WriteLine(failure.Report());
}

}  // namespace

// Whole names only: a record that matched every argument beginning with its
// name would merge Fish with Fishing and Mod1 with Mod10 to Mod199. A file
// in which a short name already collected such uses keeps them; the longer
// name gets its own record from its next use.
size_t MatchingRecord(const StoredActivity& records, const std::string& argument) {
  const std::string_view stored = std::string_view(argument).substr(0, kMaxNameLength);
  size_t match = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records.Name(i) == stored) match = i + 1;
  }
  return match;
}

void RecordUse(Platform& platform, const ProgramFiles& files, const std::string& argument) {
  const std::string& data_file = files.data;

  std::unique_ptr<FileLock> lock = platform.LockExclusive(files.lock);

  // The records are read where they lie: in the open file, or in the first
  // record ever, which makes the file.
  std::unique_ptr<RecordFile> file;
  std::string first;
  StoredActivity records;
  size_t counted = 1;  // the record this use counts for, from 1
  if (!FileExists(platform, data_file)) {
    first = EncodeActivity({argument.substr(0, kMaxNameLength), 1});
    platform.ReplaceFile(data_file, kNewContentKept, first);
    records = StoredActivity(first);
  } else {
    file = platform.OpenRecordFile(data_file);
    records = ViewStoredActivity(*file, data_file);
    size_t match = MatchingRecord(records, argument);
    counted = match != 0 ? match : records.size() + 1;
    if (match != 0) {
      int16_t uses = records.Uses(match - 1);
      if (uses < INT16_MAX) ++uses;  // a full count stays full
      records.SetUses(match - 1, uses);
      // Only the count changes; the rest of the record stays byte for byte.
      // Two bytes over bytes the file already has need no new space.
      file->WriteAt((match - 1) * kActivityRecordSize + kUsesOffset, EncodeUses(uses));
      file->Close();
    } else {
      std::string record = EncodeActivity({argument.substr(0, kMaxNameLength), 1});
      // Appended in place only where it cannot land in part: half a record
      // would spoil every later pass. Elsewhere the file is replaced whole.
      if (file->AppendAllOrNothing(records.bytes().size(), record)) {
        file->Close();
      } else {
        std::string bytes = std::string(records.bytes()) + record;
        file->Close();
        platform.ReplaceFile(data_file, kNewContentKept, bytes);
      }
      records.Add(std::move(record));
    }
  }

  // The history line follows the count at once, so that a pass that ends
  // before its bulletins keeps it too; a failure is told after them.
  std::optional<RuntimeError> history_failure;
  try {
    RecordHistory(platform, files, records.Name(counted - 1));
  } catch (const RuntimeError& e) {
    history_failure = e;
  }

  int64_t total = 0;
  for (size_t i = 0; i < records.size(); ++i) total += records.Uses(i);

  int failure = 0;
  try {
    const ConfigRecord config = ConfigForBulletins(platform, files);
    const ProtectedFiles protected_files(platform, config);
    failure = WriteBulletins(platform, config, files.config, protected_files, records, total);
  } catch (const RuntimeError& e) {
    if (!history_failure) throw;
    ShowFailure(platform, e);
    failure = e.code();
  } catch (const ProgramEnd& end) {  // no bulletins without ventar.cfg
    if (end.status != 0) throw;
  }
  if (history_failure) {
    ShowFailure(platform, *history_failure);
    if (failure == 0) failure = history_failure->code();
  }
  if (failure != 0) throw ProgramEnd{failure, ""};
}

}  // namespace ventar
