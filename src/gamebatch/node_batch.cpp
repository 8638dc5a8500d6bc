#include "gamebatch/node_batch.h"

#include "data/records.h"
#include "data/text.h"
#include "data/text_sink.h"
#include "gamebatch/batch_text.h"

namespace ventar {

std::vector<ModuleEntry> ParseModuleList(std::string_view content) {
  std::vector<std::string> lines = SplitLines(content);
  std::vector<ModuleEntry> entries;
  size_t i = 0;
  while (i < lines.size() && entries.size() < kMaxModuleEntries) {
    std::string first = lines[i++].substr(0, kMaxModuleLineLength);
    if (first.empty() || first[0] == ';') continue;
    std::string second;
    if (i < lines.size()) second = lines[i++].substr(0, kMaxModuleLineLength);
    entries.push_back({std::move(first), std::move(second)});
  }
  return entries;
}

std::string CallLine(std::string_view program_path, std::string_view second_line) {
  return BatchWord(program_path) + " " + EscapeBatchText(second_line);
}

int LabelEntry(std::string_view line) {
  if (line.size() < 6 || line.substr(0, 5) != ":PROC") return 0;
  char digit = line[5];
  if (digit < '1' || digit > '9') return 0;
  return digit - '0';
}

namespace {

// The rewrite over the lines that `next` gives one after the other (false
// when there is none left); `emit` takes each line of the result.
template <typename Next, typename Emit>
void RewriteLines(Next next, const std::vector<ModuleEntry>& entries,
                  std::string_view program_path, Emit emit) {
  std::string_view line, following;
  for (bool more = next(line); more; line = following) {
    more = next(following);
    emit(line);
    int k = LabelEntry(line);
    if (k == 0 || static_cast<size_t>(k) > entries.size()) continue;
    const ModuleEntry& entry = entries[k - 1];
    if (UpperCased(entry.first_line).find("ZOLT") != std::string::npos) continue;
    std::string call = CallLine(program_path, entry.second_line);
    if (more && following == call) continue;
    emit(std::string_view(call));
  }
}

}  // namespace

std::vector<std::string> RewriteNodeBatch(const std::vector<std::string>& lines,
                                          const std::vector<ModuleEntry>& entries,
                                          std::string_view program_path) {
  std::vector<std::string> out;
  out.reserve(lines.size() + entries.size());
  size_t i = 0;
  auto next = [&](std::string_view& line) {
    if (i == lines.size()) return false;
    line = lines[i++];
    return true;
  };
  RewriteLines(next, entries, program_path,
               [&out](std::string_view line) { out.emplace_back(line); });
  return out;
}

std::string NodeBatchName(const std::string& lord_path, const std::string& node) {
  return lord_path + "lss" + node + ".bat";
}

void MaintainNodeBatch(Platform& platform) {
  const std::string config_name = ProgramDir(platform) + kConfigFileName;
  if (!FileExists(platform, config_name)) throw ProgramEnd{0, ""};
  const ConfigRecord config = ReadConfig(platform, config_name);

  const std::string list_name = config.LordPath + kModuleListName;
  if (!FileExists(platform, list_name)) throw ProgramEnd{0, ""};
  const std::vector<ModuleEntry> entries = ParseModuleList(platform.ReadFile(list_name));

  const std::vector<std::string>& args = platform.Arguments();
  const std::string node_name = NodeBatchName(config.LordPath, args.size() > 1 ? args[1] : "");
  if (!FileExists(platform, node_name)) throw ProgramEnd{0, ""};
  // Held where the host likes (a long file is mapped) and split as it is
  // walked: a long file is neither copied nor split whole.
  const std::unique_ptr<FileContent> content = platform.ReadFileContent(node_name);
  const std::string_view old_bytes = content->bytes();
  auto lines = [&old_bytes] {
    return [cursor = LineCursor(old_bytes)](std::string_view& line) mutable {
      return cursor.Next(line);
    };
  };
  // First only compared with the old content, so a file that needs no
  // change (every pass after the first) is never copied.
  size_t same = 0;
  bool differs = false;
  auto compare = [&](std::string_view piece) {
    if (differs) return;
    // An old line in its old place is itself.
    if (piece.data() == old_bytes.data() + same ||
        old_bytes.compare(same, piece.size(), piece) == 0) {
      same += piece.size();
    } else {
      differs = true;
    }
  };
  RewriteLines(lines(), entries, platform.ProgramPath(), [&compare](std::string_view line) {
    compare(line);
    compare("\r\n");
  });
  if (!differs && same == old_bytes.size()) return;  // the file is left alone

  platform.ReplaceFileInPieces(
      node_name,
      [&](FileWriter& writer) {
        TextSink sink(writer);
        RewriteLines(lines(), entries, platform.ProgramPath(), [&sink](std::string_view line) {
          sink.Put(line);
          sink.Put("\r\n");
          sink.LineDone();
        });
        sink.Finish();
      },
      /*durable=*/true);
}

}  // namespace ventar
