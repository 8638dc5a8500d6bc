/*
 * Puts a call of the maintenance pass in front of the start batch file's lines that run the node
 * batch file, recognises that call later and takes it out again. HookFor builds the HookBlock that
 * install, uninstall and InstalledHookForm compare with, so they agree on what a hook line is.
 * HookLineOf judges a line alone, and HookLineAt adds the line above it. The planning functions
 * touch no file: they work on lines and their old indexes, from which Rejoined makes the new
 * bytes. InstallHook and UninstallHook add the messages and replace the file.
 */
#include "gamebatch/hook.h"

#include "console/coded_console.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"

namespace ventar {
namespace {

// Takes only CD and a blank at the very start, in either case; an indented line or CD\GAME does
// not count.
bool IsChangeDirectoryLine(std::string_view line) { return UpperCased(line.substr(0, 3)) == "CD "; }

// The bare file name is enough where the host looks in the current directory, since the block's
// first line changes into it; elsewhere the full path is needed. The full path goes along in both
// cases for the dosemu2 line, which has no such line before it.
HookBlock HookFor(Platform& platform, const ProgramFiles& files, const ConfigRecord& config) {
  const std::string path = platform.ProgramPath();
  return MakeHookBlock(platform.ChangeDirectoryCommand(), files.dir,
                       platform.FindsProgramsInCurrentDirectory() ? FileNameOf(path) : path,
                       config.LordPath, path);
}

std::string_view WithoutSurroundingBlanks(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// In capitals, so that it can be both written as it stands and compared with upper-cased lines.
constexpr std::string_view kMaintTail = " MAINT %1";

// The comparison of sizes is strict: a tail with no program in front of it is no hook.
bool EndsWithMaintTail(std::string_view upper) {
  return upper.size() > kMaintTail.size() &&
         upper.substr(upper.size() - kMaintTail.size()) == kMaintTail;
}

// The directory a change-directory line names, as the interpreter reads
// it (upper-cased unless `as_written`); empty when the line is none.
std::string ChangedInto(std::string_view line, bool as_written = false) {
  if (!IsChangeDirectoryLine(line)) return {};
  std::string_view rest = WithoutSurroundingBlanks(line.substr(3));
  // The switch must end at a blank or at the line's end, so that a directory such as /data keeps
  // its first letters.
  if (rest.size() >= 2 && (rest[0] == '/') && (rest[1] == 'd' || rest[1] == 'D') &&
      (rest.size() == 2 || rest[2] == ' ' || rest[2] == '\t')) {
    rest = WithoutSurroundingBlanks(rest.substr(2));
  }
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    rest = rest.substr(1, rest.size() - 2);
  }
  std::string dir = PercentsUndoubled(rest);
  if (!as_written) dir = UpperCased(dir);
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') &&
         !(dir.size() == 3 && dir[1] == ':')) {
    dir.pop_back();
  }
  return dir;
}

bool HasDrive(std::string_view dir) { return dir.size() >= 2 && dir[1] == ':'; }

// Whether the directory a hook changes into is another than the program's:
// one named without a drive is compared with the program's directory
// without its drive.
bool NamesAnotherDirectory(const std::string& changed, const std::string& program_dir) {
  // An unknown directory on either side is no proof of another one, so the hook then counts as
  // this program's.
  if (changed.empty() || program_dir.empty()) return false;
  // \GAMES and C:\GAMES count as the same directory here. Both arguments must be upper-cased
  // already, as the comparison is exact.
  if (!HasDrive(changed) && HasDrive(program_dir)) return changed != program_dir.substr(2);
  return changed != program_dir;
}

// What the hint shows: the program in the directory the hook runs it in.
std::string InDirectory(const std::string& dir, std::string_view line) {
  const char sep = dir.find('\\') == std::string::npos && dir.find('/') != std::string::npos
                       ? '/'
                       : '\\';
  std::string out = dir;
  // `dir` must not be empty. InstallHookLines keeps to this: it calls here only after HookLineAt
  // found a directory that differs.
  if (out.back() != sep) out += sep;
  return out + std::string(WithoutSurroundingBlanks(line));
}

}  // namespace

// The block changes into the program's directory, runs the pass and changes to the game's
// directory, where the node batch line after it then starts. The order of `markers` matters:
// HookLineAt takes the last one as the bare-name form. Markers, program_name and program_dir are
// upper-cased for comparing; the lines to be written keep their case.
HookBlock MakeHookBlock(std::string_view change_directory_command, std::string_view program_dir,
                        std::string_view program, std::string_view lord_path,
                        std::string_view program_path) {
  const std::string cd(change_directory_command);
  const std::string middle = BatchWord(program) + " MAINT %1";
  HookBlock hook;
  hook.lines = {cd + BatchWord(DirectoryWithoutSeparator(program_dir)), middle,
                cd + BatchWord(DirectoryWithoutSeparator(lord_path))};
  // Hooks installed before the middle line named the program's full path
  // ran it by its bare name; they are still this program's to remove.
  hook.markers = {UpperCased(middle), UpperCased(BatchWord(FileNameOf(program)) + " MAINT %1")};
  hook.program_name = UpperCased(FileNameOf(program));
  // Doubling comes after the quoting for sh, because DOS reads the line first and halves each %%
  // before sh sees the word.
  hook.dosemu_line =
      "UNIX " + PercentsDoubled(ShellWord(program_path.empty() ? program : program_path)) +
      std::string(kMaintTail);
  hook.program_dir = UpperCased(DirectoryWithoutSeparator(program_dir));
  return hook;
}

bool IsDosemuHookLine(std::string_view line) {
  const std::string upper = UpperCased(WithoutSurroundingBlanks(line));
  // More than five characters means that something follows UNIX and its blank.
  return upper.size() > 5 && upper.compare(0, 4, "UNIX") == 0 &&
         (upper[4] == ' ' || upper[4] == '\t');
}

// The limit counts the blank after UNIX, the word as quoted for sh, and 12 for the tail: 126 - 1 -
// 12 leaves 113 characters, or 111 for a path that needs the two quotes. A % counts once here,
// though the hook line holds it twice.
bool DosemuCanRun(std::string_view program_path) {
  for (size_t i = 0; i < program_path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(program_path[i]);
    if (c < 0x20 || c == '<' || c == '>' || c == '|') return false;
    if (c == ' ' && i + 1 < program_path.size() && program_path[i + 1] == ' ') return false;
  }
  // Room left for " MAINT " and a node of up to five digits.
  return !program_path.empty() && 1 + ShellWord(program_path).size() + 12 <= kDosTailLength;
}

namespace {

// Whether a middle line runs a program of this name from a directory of its
// own naming: a hook installed before the program moved.
bool RunsFromElsewhere(std::string_view trimmed, const HookBlock& hook) {
  // `trimmed` must be upper-cased and without outer blanks. HookLineOf has ruled out this
  // program's own lines before it calls, so a path that ends in the same file name here is one
  // spelled differently.
  if (hook.program_name.empty() || !EndsWithMaintTail(trimmed)) return false;
  if (IsDosemuHookLine(trimmed)) {
    // The program's path as sh gets it, after DOS took %% for %.
    const std::string words =
        PercentsUndoubled(trimmed.substr(5, trimmed.size() - 5 - kMaintTail.size()));
    std::string_view rest;
    const std::string path = ShellFirstWord(words, &rest);
    // Text left between the path and MAINT makes it another command. A path no longer than its
    // file name has no directory, so it cannot tell of another place.
    return WithoutSurroundingBlanks(rest).empty() && FileNameOf(path) == hook.program_name &&
           FileNameOf(path).size() < path.size();
  }
  std::string_view word = trimmed.substr(0, trimmed.size() - kMaintTail.size());
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    word = word.substr(1, word.size() - 2);
  } else if (word.find_first_of(" \t\"") != std::string_view::npos) {
    // Without quotes around the whole, a blank means several words, as in CALL C:\V\X.EXE MAINT
    // %1, and that is no middle line.
    return false;
  }
  const std::string file_name = FileNameOf(word);
  return PercentsUndoubled(file_name) == hook.program_name && file_name.size() < word.size();
}

}  // namespace

// Judges the line by its own text. The exact forms are tried first, since this program's full path
// would also pass the looser test of RunsFromElsewhere.
HookLine HookLineOf(std::string_view line, const HookBlock& hook) {
  const std::string upper = UpperCased(line);
  const std::string_view trimmed = WithoutSurroundingBlanks(upper);
  for (const std::string& marker : hook.markers) {
    if (trimmed == marker) return HookLine::kHere;
  }
  if (!hook.dosemu_line.empty() && trimmed == UpperCased(hook.dosemu_line)) {
    return HookLine::kHere;
  }
  if (RunsFromElsewhere(trimmed, hook)) return HookLine::kElsewhere;
  // This search takes the marker anywhere in the line, so it comes last: a line that names another
  // directory has been told apart by then.
  return upper.find(kDosHookMarker) != std::string::npos ? HookLine::kHere : HookLine::kNone;
}

bool IsHookLine(std::string_view line, const HookBlock& hook) {
  return HookLineOf(line, hook) != HookLine::kNone;
}

// Refines HookLineOf for bare names: with CD C:\OLD above it and the program in C:\NEW, the line
// is kElsewhere. Without a change-directory line directly above, it stays kHere. A line that holds
// a full path needs no such look.
HookLine HookLineAt(const std::vector<std::string>& lines, size_t i, const HookBlock& hook) {
  const HookLine kind = HookLineOf(lines[i], hook);
  if (kind != HookLine::kHere || i == 0) return kind;
  // A middle line that runs the program by its bare name runs it in the
  // directory the line above changes into.
  const std::string trimmed(WithoutSurroundingBlanks(UpperCased(lines[i])));
  if (trimmed != hook.markers.back() && trimmed != std::string(kDosHookMarker) + " %1") {
    return kind;
  }
  return NamesAnotherDirectory(ChangedInto(lines[i - 1]), hook.program_dir) ? HookLine::kElsewhere
                                                                             : kind;
}

// The name may stand anywhere, so a line with CALL in front counts too. The % must follow
// directly: a line that names one fixed node's file does not count.
bool RunsNodeBatch(std::string_view line) {
  return UpperCased(line).find(std::string(kNodeBatchStem) + "%") != std::string::npos;
}

// The first loop only judges and the second builds, so nothing is inserted when any line is
// already a hook; kHere wins over a kElsewhere found earlier. In the result, from[j] is the old
// index of lines[j], or kNewLine. For two lines, the second running the node batch, the three-line
// block gives from = 0, kNewLine, kNewLine, kNewLine, 1.
InstallResult InstallHookLines(const std::vector<std::string>& lines, const HookBlock& hook,
                               HookForm form) {
  bool runs_node_batch = false;
  std::string elsewhere;
  bool found_elsewhere = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    switch (HookLineAt(lines, i, hook)) {
      case HookLine::kHere: return {InstallOutcome::kAlreadyInstalled, {}, {}, {}};
      case HookLine::kElsewhere:
        // Where HookLineOf alone says kHere, HookLineAt judged by the line above, so i is at least
        // 1 and lines[i - 1] exists.
        found_elsewhere = true;
        // The bare name's hint names the directory it runs in.
        elsewhere = HookLineOf(lines[i], hook) == HookLine::kHere
                        ? InDirectory(ChangedInto(lines[i - 1], true), lines[i])
                        : lines[i];
        break;
      case HookLine::kNone: break;
    }
    runs_node_batch = runs_node_batch || RunsNodeBatch(lines[i]);
  }
  // A second block would run the maintenance pass twice a start, once of a
  // program that may be gone.
  if (found_elsewhere) return {InstallOutcome::kInstalledElsewhere, {}, elsewhere, {}};
  if (!runs_node_batch) return {InstallOutcome::kNoNodeBatchLine, {}, {}, {}};
  InstallResult result{InstallOutcome::kInstalled, {}, {}, {}};
  const std::vector<std::string> dosemu = {hook.dosemu_line};
  const std::vector<std::string>& block = form == HookForm::kDosemu ? dosemu : hook.lines;
  result.lines.reserve(lines.size() + block.size() * 4);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (RunsNodeBatch(lines[i])) {
      result.lines.insert(result.lines.end(), block.begin(), block.end());
      result.from.insert(result.from.end(), block.size(), kNewLine);
    }
    result.lines.push_back(lines[i]);
    result.from.push_back(i);
  }
  return result;
}

// Returns the old indexes that stay, in order. With the middle line at 2 of five lines and
// change-directory lines at 1 and 3, that is 0 and 4. No value means that there is no hook, while
// an empty list means that the file held nothing else.
std::optional<std::vector<size_t>> UninstallHookKeeps(const std::vector<std::string>& lines,
                                                      const HookBlock& hook) {
  size_t marker = lines.size();
  for (size_t i = lines.size(); i-- > 0;) {
    if (HookLineAt(lines, i, hook) != HookLine::kNone) {
      marker = i;
      break;
    }
  }
  if (marker == lines.size()) return std::nullopt;
  // The dosemu2 form is one line: the sysop's own cd lines beside it stay.
  const bool one_line = IsDosemuHookLine(lines[marker]);
  std::vector<size_t> keep;
  keep.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == marker) continue;
    // Only the hook's own change-directory lines go with it.
    if (!one_line && (i + 1 == marker || i == marker + 1) && IsChangeDirectoryLine(lines[i])) {
      continue;
    }
    keep.push_back(i);
  }
  return keep;
}

std::optional<std::vector<std::string>> UninstallHookLines(
    const std::vector<std::string>& lines, const HookBlock& hook) {
  std::optional<std::vector<size_t>> keep = UninstallHookKeeps(lines, hook);
  if (!keep) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(keep->size());
  for (size_t i : *keep) out.push_back(lines[i]);
  return out;
}

// MaintainNodeBatch asks this, so that its call lines take the same form as the hook. A missing
// start batch file or no dosemu2 hook gives kCommand. HookLineOf is enough, as a UNIX line is not
// judged by the line above it, and a hook of the program in another directory counts too.
HookForm InstalledHookForm(Platform& platform, const ProgramFiles& files,
                           const ConfigRecord& config) {
  if (!FileExists(platform, config.BatchFile)) return HookForm::kCommand;
  const std::vector<std::string> lines = SplitBatchLines(platform.ReadFile(config.BatchFile));
  const HookBlock hook = HookFor(platform, files, config);
  for (size_t i = lines.size(); i-- > 0;) {
    if (IsDosemuHookLine(lines[i]) && HookLineOf(lines[i], hook) != HookLine::kNone) {
      return HookForm::kDosemu;
    }
  }
  return HookForm::kCommand;
}

std::string HandOffContent(std::string_view program_path) {
  return JoinLines({std::string(program_path),
                    "Ok, if you're that nosy, this is the file where ZOLT",
                    "and Ventar communicate.  OKKKAAAAYYY??"});
}

namespace {

// The new file from the old one's lines: each old line with the end it had,
// so that U gives back the sysop's file byte for byte; new lines end with
// CR LF.
std::string Rejoined(const std::vector<std::string>& ends, const std::vector<std::string>& new_lines,
                     const std::vector<size_t>& from) {
  std::string out;
  for (size_t j = 0; j < new_lines.size(); ++j) {
    out += new_lines[j];
    if (from[j] == kNewLine) {
      out += "\r\n";
    } else if (!ends[from[j]].empty() || j + 1 < new_lines.size()) {
      // An old line without an end keeps none while it is the last; with another line after it, it
      // gets CR LF, or the two would run together.
      out += ends[from[j]].empty() ? "\r\n" : ends[from[j]];
    }
  }
  return out;
}

}  // namespace

void InstallHook(Platform& platform, const ProgramFiles& files,
                 const std::function<HookForm()>& ask_form) {
  Console& console = platform.console();
  console.EndLine();
  const ConfigRecord config =
      ReadConfigOrEnd(platform, files, "VENTAR.CFG no existo.  Please run ZOLT CONFIG");
  if (!FileExists(platform, config.BatchFile)) {
    WriteCodedLine(console, config.BatchFile + " no existo.  Please run VENTAR");
    WriteCodedLine(console, "Put that file back, or delete " + files.config +
                                " and start Ventar again to run the setup.");
    throw ProgramEnd{0, ""};
  }
  const std::string program_path = platform.ProgramPath();
  // Written before the start batch file is read, so the hand-off file names this program even when
  // the hook turns out to be there already.
  platform.ReplaceFile(config.LordPath + kHandOffFileName, kNewContentKept,
                       HandOffContent(program_path));

  std::vector<std::string> ends;
  const std::vector<std::string> lines = SplitBatchLines(platform.ReadFile(config.BatchFile), ends);
  const HookBlock hook = HookFor(platform, files, config);
  // The outcome depends on the old lines and not on the form, so this first try tells whether
  // there is anything to ask about.
  InstallResult result = InstallHookLines(lines, hook);
  if (result.outcome == InstallOutcome::kInstalled && ask_form) {
    const HookForm form = ask_form();
    if (form == HookForm::kDosemu && !DosemuCanRun(program_path)) {
      WriteCodedLine(console, "`2A DOS batch file cannot run " + program_path +
                                  " (it is too long or holds < > | or blanks in a row); nothing was changed.");
      WaitAtMore(console, MoreColours::kHook);
      return;
    }
    // Built afresh from the old lines; the first result already holds a block.
    result = InstallHookLines(lines, hook, form);
  }
  switch (result.outcome) {
    case InstallOutcome::kAlreadyInstalled:
      WriteCodedLine(console, "`2Already installed!");
      break;
    case InstallOutcome::kInstalledElsewhere:
      WriteCodedLine(console, "`2Already installed!");
      WriteCodedLine(console, "`2From another directory: the hook runs " + result.elsewhere +
                                  ". Press U, then I, to hook this program instead.");
      break;
    case InstallOutcome::kNoNodeBatchLine:
      WriteCodedLine(console, "`2No line of " + config.BatchFile + " runs the node batch file (" +
                                  kNodeBatchStem + "%); nothing was changed.");
      break;
    case InstallOutcome::kInstalled:
      // The one outcome that writes the start batch file; the others leave its bytes alone.
      platform.ReplaceFile(config.BatchFile, kNewContentKept,
                           Rejoined(ends, result.lines, result.from));
      WriteCodedLine(console, "`2Installed!");
      break;
  }
  WaitAtMore(console, MoreColours::kHook);
}

void InstallHook(Platform& platform, const ProgramFiles& files, HookForm form) {
  InstallHook(platform, files, [form] { return form; });
}

// An empty function counts as false in the test of ask_form, so nobody is asked and the first
// result is installed.
void InstallHook(Platform& platform, const ProgramFiles& files) {
  InstallHook(platform, files, std::function<HookForm()>());
}

void UninstallHook(Platform& platform, const ProgramFiles& files) {
  Console& console = platform.console();
  console.EndLine();
  const ConfigRecord config =
      ReadConfigOrEnd(platform, files, "Ventar.CFG no existo.  Please run VENTAR");
  // No test beforehand: a missing start batch file is a run-time error.
  std::vector<std::string> ends;
  const std::vector<std::string> lines = SplitBatchLines(platform.ReadFile(config.BatchFile), ends);
  std::optional<std::vector<size_t>> keep =
      UninstallHookKeeps(lines, HookFor(platform, files, config));
  if (!keep) {
    WriteCodedLine(console, "`2Not installed!");
    WaitAtMore(console, MoreColours::kHook);
    return;
  }
  std::vector<std::string> kept;
  for (size_t i : *keep) kept.push_back(lines[i]);
  // kept[j] is lines[(*keep)[j]], so the kept indexes serve as Rejoined's `from`, and each line
  // finds the end it had.
  platform.ReplaceFile(config.BatchFile, kNewContentKept,
                       Rejoined(ends, kept, *keep));
}

}  // namespace ventar
