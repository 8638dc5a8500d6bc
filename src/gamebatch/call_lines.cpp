#include "gamebatch/call_lines.h"

#include <cstdint>

#include "data/game_files.h"
#include "data/records.h"
#include "data/text.h"
#include "data/text_sink.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/hook.h"
#include "platform/command_tail.h"
#include "platform/dos_names.h"

namespace ventar {

std::vector<ModuleEntry> ParseModuleList(std::string_view content) {
  std::vector<std::string> lines = SplitLines(content);
  std::vector<ModuleEntry> entries;
  size_t i = 0;
  while (i < lines.size()) {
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

std::string DosemuProgramWord(std::string_view program_path) {
  return "UNIX " + PercentsDoubled(ShellWord(program_path));
}

std::string DosemuCallLine(std::string_view program_path, std::string_view second_line) {
  // The record keeps no more of the name; a shorter line fits DOS better.
  const std::string_view name = FirstTailWord(second_line).substr(0, kMaxNameLength);
  // DOS has no escape for these: the line would redirect or pipe.
  if (name.find_first_of("<>|") != std::string_view::npos) return {};
  const std::string words = ShellWord(program_path) + " " + ShellQuoted(name);
  // Cut by DOS, the name's quote would stay open and sh would run nothing.
  if (1 + words.size() > kDosTailLength) return {};
  return "UNIX " + PercentsDoubled(words);
}

// The recording pass takes the first word of its command tail.
bool NamesModule(std::string_view second_line) {
  const std::string_view word = FirstTailWord(second_line);
  if (word.empty() || word[0] == '-' || word[0] == '/') return false;
  const std::string upper = UpperCased(word);
  return upper != "CONFIG" && upper != "MAINT";
}

std::optional<size_t> LabelNumber(std::string_view line) {
  if (line.size() < 6 || line.compare(0, 5, ":PROC") != 0) return std::nullopt;
  size_t number = 0;
  size_t i = 5;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    const size_t digit = static_cast<size_t>(line[i] - '0');
    number = number > (SIZE_MAX - digit) / 10 ? SIZE_MAX : number * 10 + digit;
  }
  if (i == 5) return std::nullopt;
  return number;
}

namespace {

bool SameName(std::string_view a, std::string_view b, NameCase name_case) {
  return name_case == NameCase::kSignificant ? a == b : SameIgnoringCase(a, b);
}

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::string_view LastComponent(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

bool IsWordBlank(char c) { return c == ' ' || c == '\t'; }

// The first word of a command, without its quotes. Plain loops: this runs
// on the line after every label, and a set search would cost a call a byte.
std::string_view FirstWord(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && IsWordBlank(line[start])) ++start;
  size_t end = start;
  if (start < line.size() && line[start] == '"') {
    end = line.find('"', ++start);
    if (end == std::string_view::npos) end = line.size();
  } else {
    while (end < line.size() && !IsWordBlank(line[end])) ++end;
  }
  return line.substr(start, end - start);
}

// Whether a line runs a program through dosemu2's UNIX; `rest` gets what
// follows that word.
bool RunsThroughUnix(std::string_view line, std::string_view& rest) {
  size_t start = 0;
  while (start < line.size() && IsWordBlank(line[start])) ++start;
  if (line.size() - start < 5 || !SameIgnoringCase(line.substr(start, 4), "UNIX") ||
      !IsWordBlank(line[start + 4])) {
    return false;
  }
  rest = line.substr(start + 5);
  return true;
}

// What the rewrite writes after each label and how it knows its own lines.
class CallLines {
 public:
  CallLines(const std::vector<ModuleEntry>& entries, std::string_view program_path,
            NameCase name_case, CallForm form)
      : file_name_(LastComponent(program_path)), name_case_(name_case) {
    const std::string word =
        form == CallForm::kDosemu ? DosemuProgramWord(program_path) : BatchWord(program_path);
    word_size_ = word.size();
    for (const ModuleEntry& entry : entries) {
      const bool called = UpperCased(entry.first_line).find("ZOLT") == std::string::npos &&
                          NamesModule(entry.second_line);
      if (!called) {
        calls_.emplace_back();
      } else if (form == CallForm::kDosemu) {
        calls_.push_back(DosemuCallLine(program_path, entry.second_line));
      } else {
        // CallLine, with the program's word made once.
        calls_.push_back(word + " " + EscapeBatchText(entry.second_line));
      }
    }
  }

  // The call line after label k; nullptr where it gets none.
  const std::string* For(size_t k) const {
    if (k == 0 || k > calls_.size() || calls_[k - 1].empty()) return nullptr;
    return &calls_[k - 1];
  }

  bool Runs(std::string_view line) const {
    if (file_name_.empty()) return false;
    std::string_view rest;
    if (RunsThroughUnix(line, rest)) {
      const std::string path = ShellFirstWord(PercentsUndoubled(rest));
      return SameName(LastComponent(path), file_name_, name_case_);
    }
    const std::string_view name = LastComponent(FirstWord(line));
    if (name.empty()) return false;
    if (name.find('%') == std::string_view::npos) return SameName(name, file_name_, name_case_);
    return SameName(PercentsUndoubled(name), file_name_, name_case_);
  }

  // Whether `line` is `call` as far as the host can tell.
  bool IsCurrent(std::string_view line, std::string_view call) const {
    return line.size() == call.size() &&
           SameName(line.substr(0, word_size_), call.substr(0, word_size_), name_case_) &&
           line.substr(word_size_) == call.substr(word_size_);
  }

 private:
  std::string file_name_;
  NameCase name_case_;
  size_t word_size_ = 0;
  std::vector<std::string> calls_;
};

// The rewrite over the lines that `next` gives one after the other (false
// when there is none left); `emit` takes each piece of the result and the
// line end that follows it. Handed a flag, `next` may give instead a run
// of lines that holds no start label, each line ended by CR LF, and set
// the flag: such a run is its own rewrite.
template <typename Next, typename Emit>
void RewriteLines(Next next, const CallLines& calls, Emit emit) {
  std::string_view line, following;
  bool run = false;
  for (bool more = next(line, &run); more; line = following) {
    if (run) {
      emit(line, "");
      more = next(following, &run);
      continue;
    }
    emit(line, "\r\n");
    const std::optional<size_t> k = LabelNumber(line);
    if (!k) {
      more = next(following, &run);
      continue;
    }
    // The label's own lines are looked at one by one.
    more = next(following, nullptr);
    // The label's call lines, from every earlier pass, give way to one.
    const std::string* call = calls.For(*k);
    // The usual case, the current call line, is told without a search.
    const bool current = call != nullptr && more && calls.IsCurrent(following, *call);
    const std::string_view kept = following;
    size_t dropped = 0;
    if (current) {
      ++dropped;
      more = next(following, nullptr);
    }
    while (more && calls.Runs(following)) {
      ++dropped;
      more = next(following, nullptr);
    }
    if (call != nullptr) emit(current && dropped == 1 ? kept : std::string_view(*call), "\r\n");
  }
}

// The rewrite over a file's bytes, walked where it can be a run at a time.
template <typename Emit>
void RewriteBytes(std::string_view bytes, const CallLines& calls, Emit emit) {
  BatchLineCursor cursor(bytes);
  auto next = [&cursor](std::string_view& line, bool* run) {
    if (run != nullptr) {
      *run = cursor.NextRun(line, ":PROC");
      if (*run) return true;
    }
    return cursor.Next(line);
  };
  RewriteLines(next, calls, emit);
}

// Whether the rewrite changes any byte; nothing is copied.
bool Changes(std::string_view bytes, const CallLines& calls) {
  size_t same = 0;
  bool differs = false;
  auto compare = [&](std::string_view piece) {
    if (differs) return;
    // An old line in its old place is itself.
    if (piece.data() == bytes.data() + same || bytes.compare(same, piece.size(), piece) == 0) {
      same += piece.size();
    } else {
      differs = true;
    }
  };
  RewriteBytes(bytes, calls, [&compare](std::string_view piece, std::string_view end) {
    compare(piece);
    if (!end.empty()) compare(end);
  });
  return differs || same != bytes.size();
}

void PutRewrite(std::string_view bytes, const CallLines& calls, TextSink& sink) {
  RewriteBytes(bytes, calls, [&sink](std::string_view piece, std::string_view end) {
    // A long run goes in parts, so that the sink's buffer keeps its size.
    constexpr size_t kPart = 16 * 1024;
    for (; piece.size() > kPart; piece.remove_prefix(kPart)) {
      sink.Put(piece.substr(0, kPart));
      sink.LineDone();
    }
    sink.Put(piece);
    sink.Put(end);
    sink.LineDone();
  });
}

CallForm FormOf(HookForm form) {
  return form == HookForm::kDosemu ? CallForm::kDosemu : CallForm::kCommand;
}

}  // namespace

bool RunsProgram(std::string_view line, std::string_view program_path, NameCase name_case) {
  return CallLines({}, program_path, name_case, CallForm::kCommand).Runs(line);
}

std::vector<std::string> RewriteNodeBatch(const std::vector<std::string>& lines,
                                          const std::vector<ModuleEntry>& entries,
                                          std::string_view program_path, NameCase name_case,
                                          CallForm form) {
  std::vector<std::string> out;
  out.reserve(lines.size() + entries.size());
  size_t i = 0;
  auto next = [&](std::string_view& line, bool*) {
    if (i == lines.size()) return false;
    line = lines[i++];
    return true;
  };
  RewriteLines(next, CallLines(entries, program_path, name_case, form),
               [&out](std::string_view line, std::string_view) { out.emplace_back(line); });
  return out;
}

std::optional<std::string> RewriteNodeBatchBytes(std::string_view bytes,
                                                 const std::vector<ModuleEntry>& entries,
                                                 std::string_view program_path,
                                                 NameCase name_case, CallForm form) {
  const CallLines calls(entries, program_path, name_case, form);
  if (!Changes(bytes, calls)) return std::nullopt;
  std::string out;
  {
    TextSink sink(out, bytes.size());
    PutRewrite(bytes, calls, sink);
  }
  return out;
}

void MaintainNodeBatch(Platform& platform, const ProgramFiles& files, const std::string& node) {
  const ConfigRecord config = ReadConfigOrEnd(platform, files);

  const std::string list_name = config.LordPath + kModuleListName;
  if (!FileExists(platform, list_name)) throw ProgramEnd{0, ""};
  const std::vector<ModuleEntry> entries = ParseModuleList(platform.ReadFile(list_name));

  const std::string node_name = NodeBatchName(config.LordPath, node);
  if (!FileExists(platform, node_name)) throw ProgramEnd{0, ""};
  // Held where the host likes (a long file is mapped) and split as it is
  // walked: a long file is neither copied nor split whole.
  const std::unique_ptr<FileContent> content = platform.ReadFileContent(node_name);
  const std::string_view old_bytes = content->bytes();
  const CallLines calls(entries, platform.ProgramPath(), platform.FileNameCase(),
                        FormOf(InstalledHookForm(platform, files, config)));
  // First only compared, so a file that needs no change (every pass after
  // the first) is never copied.
  if (!Changes(old_bytes, calls)) return;
  platform.ReplaceFile(node_name, kNewContentKept, [&](FileWriter& writer) {
    TextSink sink(writer);
    PutRewrite(old_bytes, calls, sink);
    sink.Finish();
  });
}

}  // namespace ventar
