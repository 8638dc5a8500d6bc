#include "activity/record_use.h"

#include <cstdint>
#include <optional>

#include "activity/bulletins.h"
#include "data/text.h"
#include "history/history.h"
#include "platform/command_tail.h"

namespace ventar {
namespace {

// A failure that does not end the pass at once, told as it would be then.
void ShowFailure(Platform& platform, const RuntimeError& failure) {
  platform.console().Write(failure.Report());
  platform.console().EndLine();
}

}  // namespace

size_t MatchingRecord(const ActivityTable& table, const std::string& argument) {
  size_t match = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string& name = table[i].Name;
    if (!name.empty() && argument.compare(0, name.size(), name) == 0) match = i + 1;
  }
  return match;
}

void RecordUse(Platform& platform) {
  const std::vector<std::string>& args = platform.Arguments();
  // The name is the first word, as the node batch file's command tail gives it.
  const std::string argument(args.empty() ? "" : FirstTailWord(args[0]));
  const std::string dir = ProgramDir(platform);
  const std::string data_file = dir + kDataFileName;

  std::unique_ptr<FileLock> lock = platform.LockExclusive(dir + kLockFileName);

  ActivityTable table;
  size_t counted = 0;  // the record this use counts for, from 1
  if (!FileExists(platform, data_file)) {
    table.push_back({argument.substr(0, kMaxNameLength), 1});
    platform.ReplaceFile(data_file, EncodeActivity(table.back()));
    counted = 1;
  } else {
    std::unique_ptr<RecordFile> file = platform.OpenRecordFile(data_file);
    table = ReadActivityTable(*file, data_file);
    size_t match = MatchingRecord(table, argument);
    counted = match != 0 ? match : table.size() + 1;
    if (match != 0) {
      ActivityRecord& record = table[match - 1];
      if (record.Uses < INT16_MAX) ++record.Uses;  // a full count stays full
      // Only the count changes; the rest of the record stays byte for byte.
      // Two bytes over bytes the file already has need no new space.
      file->WriteAt((match - 1) * kActivityRecordSize + kUsesOffset, EncodeUses(record.Uses));
      file->Close();
    } else {
      table.push_back({argument.substr(0, kMaxNameLength), 1});
      const std::string record = EncodeActivity(table.back());
      // Appended in place only where it cannot land in part: half a record
      // would spoil every later pass. Elsewhere the file is replaced whole.
      const uint64_t end = (table.size() - 1) * kActivityRecordSize;
      if (file->AppendWhole(end, record)) {
        file->Close();
      } else {
        // Read again rather than kept, as this is the rare case.
        std::string bytes = file->ReadAll();
        file->Close();
        platform.ReplaceFile(data_file, bytes + record);
      }
    }
  }

  // The history line follows the count at once, so that a pass that ends
  // before its bulletins keeps it too; a failure is told after them.
  std::optional<RuntimeError> history_failure;
  try {
    RecordHistory(platform, dir, table[counted - 1].Name);
  } catch (const RuntimeError& e) {
    history_failure = e;
  }

  int64_t total = 0;
  for (const ActivityRecord& record : table) total += record.Uses;

  int failure = 0;
  try {
    failure = WriteNumbersBulletins(platform, dir, table, total);
    int graph_failure = WriteGraphBulletins(platform, dir, table, total);
    if (failure == 0) failure = graph_failure;
  } catch (const RuntimeError& e) {
    if (!history_failure) throw;
    ShowFailure(platform, e);
    failure = e.code();
  } catch (const ProgramEnd& end) {  // no bulletins without ventar.cfg
    if (!history_failure || end.status != 0) throw;
  }
  if (history_failure) {
    ShowFailure(platform, *history_failure);
    if (failure == 0) failure = history_failure->code();
  }
  if (failure != 0) throw ProgramEnd{failure, ""};
}

}  // namespace ventar
