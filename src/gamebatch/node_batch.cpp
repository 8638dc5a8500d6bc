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

bool NamesModule(std::string_view second_line) {
  // The recording pass takes its arguments split at these, as the host does.
  for (char c : second_line) {
    if (static_cast<unsigned char>(c) > 0x20) return true;
  }
  return false;
}

int LabelEntry(std::string_view line) {
  if (line.size() < 6 || line.substr(0, 5) != ":PROC") return 0;
  char digit = line[5];
  if (digit < '1' || digit > '9') return 0;
  return digit - '0';
}

namespace {

bool SameName(std::string_view a, std::string_view b, NameCase name_case) {
  if (name_case == NameCase::kSignificant) return a == b;
  return a.size() == b.size() && UpperCased(a) == UpperCased(b);
}

std::string_view LastComponent(std::string_view path) {
  size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

// The first word of a command as the interpreter hands it on: without its
// quotes, with %% as %.
std::string FirstWord(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  size_t end;
  if (line[start] == '"') {
    end = line.find('"', ++start);
  } else {
    end = line.find_first_of(" \t", start);
  }
  if (end == std::string_view::npos) end = line.size();
  std::string word;
  for (size_t i = start; i < end; ++i) {
    word += line[i];
    if (line[i] == '%' && i + 1 < end && line[i + 1] == '%') ++i;
  }
  return word;
}

// What the rewrite writes after each label and how it knows its own lines.
class CallLines {
 public:
  CallLines(const std::vector<ModuleEntry>& entries, std::string_view program_path,
            NameCase name_case)
      : file_name_(LastComponent(program_path)),
        word_size_(BatchWord(program_path).size()),
        name_case_(name_case) {
    for (const ModuleEntry& entry : entries) {
      const bool called = UpperCased(entry.first_line).find("ZOLT") == std::string::npos &&
                          NamesModule(entry.second_line);
      calls_.push_back(called ? CallLine(program_path, entry.second_line) : std::string());
    }
  }

  // The call line after a label of entry k; nullptr where it gets none.
  const std::string* For(int k) const {
    if (static_cast<size_t>(k) > calls_.size() || calls_[k - 1].empty()) return nullptr;
    return &calls_[k - 1];
  }

  bool Runs(std::string_view line) const {
    const std::string word = FirstWord(line);
    return !file_name_.empty() && SameName(LastComponent(word), file_name_, name_case_);
  }

  // Whether `line` is `call` as far as the host can tell.
  bool IsCurrent(std::string_view line, std::string_view call) const {
    return line.size() == call.size() &&
           SameName(line.substr(0, word_size_), call.substr(0, word_size_), name_case_) &&
           line.substr(word_size_) == call.substr(word_size_);
  }

 private:
  std::string file_name_;
  size_t word_size_;
  NameCase name_case_;
  std::vector<std::string> calls_;
};

// The rewrite over any kind of line; `emit` takes each line of the result.
template <typename Line, typename Emit>
void RewriteLines(const std::vector<Line>& lines, const CallLines& calls, Emit emit) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line(lines[i]);
    emit(line);
    const int k = LabelEntry(line);
    if (k == 0) continue;
    // The label's call lines, from every earlier pass, give way to one.
    size_t end = i + 1;
    while (end < lines.size() && calls.Runs(lines[end])) ++end;
    if (const std::string* call = calls.For(k)) {
      const bool kept = end == i + 2 && calls.IsCurrent(lines[i + 1], *call);
      emit(kept ? std::string_view(lines[i + 1]) : std::string_view(*call));
    }
    i = end - 1;
  }
}

}  // namespace

bool RunsProgram(std::string_view line, std::string_view program_path, NameCase name_case) {
  return CallLines({}, program_path, name_case).Runs(line);
}

std::vector<std::string> RewriteNodeBatch(const std::vector<std::string>& lines,
                                          const std::vector<ModuleEntry>& entries,
                                          std::string_view program_path, NameCase name_case) {
  std::vector<std::string> out;
  out.reserve(lines.size() + entries.size());
  RewriteLines(lines, CallLines(entries, program_path, name_case),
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
  const std::string old_bytes = platform.ReadFile(node_name);

  // Views into the old content: a long file is not copied line by line.
  const std::vector<std::string_view> lines = SplitLineViews(old_bytes);
  // First only compared with the old content, so a file that needs no
  // change (every pass after the first) is never copied.
  size_t same = 0;
  bool differs = false;
  auto compare = [&](std::string_view piece) {
    if (differs) return;
    if (old_bytes.compare(same, piece.size(), piece) == 0) {
      same += piece.size();
    } else {
      differs = true;
    }
  };
  const std::string program_path = platform.ProgramPath();
  const CallLines calls(entries, program_path, platform.FileNameCase());
  RewriteLines(lines, calls, [&compare](std::string_view line) {
    compare(line);
    compare("\r\n");
  });
  if (!differs && same == old_bytes.size()) return;  // the file is left alone

  platform.ReplaceFileInPieces(
      node_name,
      [&](FileWriter& writer) {
        TextSink sink(writer);
        RewriteLines(lines, calls, [&sink](std::string_view line) {
          sink.Put(line);
          sink.Put("\r\n");
          sink.LineDone();
        });
        sink.Finish();
      },
      /*durable=*/true);
}

}  // namespace ventar
