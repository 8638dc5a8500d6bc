#include "activity/record_use.h"

#include <cstdint>

#include "activity/bulletins.h"
#include "data/text.h"
#include "platform/command_tail.h"

namespace ventar {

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
  if (!FileExists(platform, data_file)) {
    table.push_back({argument.substr(0, kMaxNameLength), 1});
    platform.ReplaceFile(data_file, EncodeActivity(table.back()));
  } else {
    std::unique_ptr<RecordFile> file = platform.OpenRecordFile(data_file);
    table = ReadActivityTable(*file, data_file);
    size_t match = MatchingRecord(table, argument);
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

  int64_t total = 0;
  for (const ActivityRecord& record : table) total += record.Uses;

  int failure = WriteNumbersBulletins(platform, dir, table, total);
  int graph_failure = WriteGraphBulletins(platform, dir, table, total);
  if (failure == 0) failure = graph_failure;
  if (failure != 0) throw ProgramEnd{failure, ""};
}

}  // namespace ventar
