/*
 * Builds the hook's three lines, finds them again among the lines of the start batch file, and
 * adds or removes them. MakeHookBlock makes both the lines to write and the upper-cased patterns
 * by which HookLineOf later knows them, so a change to the written form must keep the two in step.
 * InstallHookLines and UninstallHookLines work on lines in memory only. InstallHook and
 * UninstallHook read the configuration, pass them the file's lines and write the batch file back
 * only when there is a new version of it.
 */
#include "gamebatch/start_batch.h"

#include "console/coded_console.h"
#include "data/paths.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"

namespace ventar {
namespace {

// Matches only at the very start of the line: "cd game" counts, an indented " cd game" does not. A
// line shorter than three characters simply compares unequal.
bool IsChangeDirectoryLine(std::string_view line) { return UpperCased(line.substr(0, 3)) == "CD "; }

void ShowMoreAndWait(Console& console) {
  WriteCoded(console, "`0<`2MORE`0>");
  ReadKeyOrEnd(console);
}

HookBlock HookFor(Platform& platform, const ProgramFiles& files, const ConfigRecord& config) {
  const std::string path = platform.ProgramPath();
  return MakeHookBlock(platform.ChangeDirectoryCommand(), files.dir,
                       platform.FindsProgramsInCurrentDirectory() ? FileNameOf(path) : path,
                       config.LordPath);
}

// The result points into the caller's text, which must outlive it; a line of blanks alone gives an
// empty view.
std::string_view WithoutSurroundingBlanks(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

}  // namespace

HookBlock MakeHookBlock(std::string_view change_directory_command, std::string_view program_dir,
                        std::string_view program, std::string_view lord_path) {
  const std::string cd(change_directory_command);
  // The first marker is made from this same string, so what is installed now is recognised later.
  const std::string middle = BatchWord(program) + " MAINT %1";
  HookBlock hook;
  hook.lines = {cd + BatchWord(DirectoryWithoutSeparator(program_dir)), middle,
                cd + BatchWord(DirectoryWithoutSeparator(lord_path))};
  // Hooks installed before the middle line named the program's full path
  // ran it by its bare name; they are still this program's to remove.
  hook.markers = {UpperCased(middle), UpperCased(BatchWord(FileNameOf(program)) + " MAINT %1")};
  hook.program_name = UpperCased(FileNameOf(program));
  return hook;
}

HookLine HookLineOf(std::string_view line, const HookBlock& hook) {
  const std::string upper = UpperCased(line);
  // Found anywhere in the line, so a directory before the program's name does not hide the hook.
  if (upper.find(kDosHookMarker) != std::string::npos) return HookLine::kThisHook;
  const std::string_view trimmed = WithoutSurroundingBlanks(upper);
  for (const std::string& marker : hook.markers) {
    if (trimmed == marker) return HookLine::kThisHook;
  }
  // The middle line as MakeHookBlock writes it, of a program of this name
  // in any directory: a hook installed before the program moved.
  static constexpr std::string_view kTail = " MAINT %1";
  // The size test comes first so that the subtraction cannot wrap below zero, and so that at least
  // one character is left before the nine of kTail.
  if (hook.program_name.empty() || trimmed.size() <= kTail.size() ||
      trimmed.substr(trimmed.size() - kTail.size()) != kTail) {
    return HookLine::kNone;
  }
  std::string_view word = trimmed.substr(0, trimmed.size() - kTail.size());
  // What precedes the tail must be a single word, quoted or free of blanks. "REM /opt/v/ventar
  // MAINT %1" leaves "REM /OPT/V/VENTAR", which has a blank, and is no hook.
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    word = word.substr(1, word.size() - 2);
  } else if (word.find_first_of(" \t\"") != std::string_view::npos) {
    return HookLine::kNone;
  }
  // The size comparison demands a directory in front of the name. Percent signs are undoubled
  // because program_name holds the plain name, not its batch file spelling.
  const std::string file_name = FileNameOf(word);
  return PercentsUndoubled(file_name) == hook.program_name && file_name.size() < word.size()
             ? HookLine::kOtherPlace
             : HookLine::kNone;
}

// Hooks run from another directory count too, which lets UninstallHook take out what InstallHook
// reports as installed elsewhere.
bool HoldsMarker(std::string_view line, const HookBlock& hook) {
  return HookLineOf(line, hook) != HookLine::kNone;
}

// "call lss%1.bat" matches; a line with a fixed node number, such as "call lss5.bat", does not.
bool RunsNodeBatch(std::string_view line) {
  return UpperCased(line).find("LSS%") != std::string::npos;
}

InstallResult InstallHookLines(const std::vector<std::string>& lines, const HookBlock& hook) {
  bool runs_node_batch = false;
  const std::string* elsewhere = nullptr;
  // The whole file is looked at before anything is decided, so this program's own hook anywhere
  // outweighs one from another directory further up. Of several from elsewhere, the last is
  // reported.
  for (const std::string& line : lines) {
    switch (HookLineOf(line, hook)) {
      case HookLine::kThisHook: return {InstallOutcome::kAlreadyInstalled, {}, {}};
      case HookLine::kOtherPlace: elsewhere = &line; break;
      case HookLine::kNone: break;
    }
    runs_node_batch = runs_node_batch || RunsNodeBatch(line);
  }
  // A second block would run the maintenance pass twice a start, once of a
  // program that may be gone.
  if (elsewhere != nullptr) return {InstallOutcome::kInstalledElsewhere, {}, *elsewhere};
  if (!runs_node_batch) return {InstallOutcome::kNoNodeBatchLine, {}, {}};
  InstallResult result{InstallOutcome::kInstalled, {}, {}};
  result.lines.reserve(lines.size() + 3 * 4);
  for (const std::string& line : lines) {
    // The block goes before the line because its last command returns to the game directory, where
    // the batch file then carries on. Ten lines with one match become thirteen; two matches get a
    // block each.
    if (RunsNodeBatch(line)) {
      result.lines.insert(result.lines.end(), hook.lines.begin(), hook.lines.end());
    }
    result.lines.push_back(line);
  }
  return result;
}

std::optional<std::vector<std::string>> UninstallHookLines(
    const std::vector<std::string>& lines, const HookBlock& hook) {
  size_t marker = lines.size();
  // Searching from the end means one call removes one block, the last. The index is tested before
  // it is lowered, so an empty file ends the loop at once.
  for (size_t i = lines.size(); i-- > 0;) {
    if (HoldsMarker(lines[i], hook)) {
      marker = i;
      break;
    }
  }
  if (marker == lines.size()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == marker) continue;
    // Only the hook's own change-directory lines go with it.
    if ((i + 1 == marker || i == marker + 1) && IsChangeDirectoryLine(lines[i])) continue;
    out.push_back(lines[i]);
  }
  return out;
}

std::string HandOffContent(std::string_view program_path) {
  return JoinLines({std::string(program_path),
                    "Ok, if you're that nosy, this is the file where ZOLT",
                    "and Ventar communicate.  OKKKAAAAYYY??"});
}

void InstallHook(Platform& platform, const ProgramFiles& files) {
  Console& console = platform.console();
  console.EndLine();
  const ConfigRecord config =
      ReadConfigOrEnd(platform, files, "VENTAR.CFG no existo.  Please run ZOLT CONFIG");
  // Tested before the first write, so a missing start batch file leaves the hand-off file
  // untouched as well.
  if (!FileExists(platform, config.BatchFile)) {
    WriteCodedLine(console, config.BatchFile + " no existo.  Please run VENTAR");
    WriteCodedLine(console, "Put that file back, or delete " + files.config +
                                " and start Ventar again to run the setup.");
    throw ProgramEnd{0, ""};
  }

  // Written before the hook is looked for, so the hand-off file gets the current program path even
  // when the batch file turns out to need no change.
  platform.ReplaceFile(config.LordPath + kHandOffFileName, kNewContentKept,
                       HandOffContent(platform.ProgramPath()));

  const std::vector<std::string> lines = SplitLines(platform.ReadFile(config.BatchFile));
  InstallResult result = InstallHookLines(lines, HookFor(platform, files, config));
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
      WriteCodedLine(console, "`2No line of " + config.BatchFile +
                                  " runs the node batch file (LSS%); nothing was changed.");
      break;
    case InstallOutcome::kInstalled:
      platform.ReplaceFile(config.BatchFile, kNewContentKept, JoinLines(result.lines));
      WriteCodedLine(console, "`2Installed!");
      break;
  }
  ShowMoreAndWait(console);
}

void UninstallHook(Platform& platform, const ProgramFiles& files) {
  Console& console = platform.console();
  console.EndLine();
  const ConfigRecord config =
      ReadConfigOrEnd(platform, files, "Ventar.CFG no existo.  Please run VENTAR");
  // No test beforehand: a missing start batch file is a run-time error.
  const std::vector<std::string> lines = SplitLines(platform.ReadFile(config.BatchFile));
  std::optional<std::vector<std::string>> out =
      UninstallHookLines(lines, HookFor(platform, files, config));
  // Without a hook the function returns before the write and the batch file stays as it was.
  if (!out) {
    WriteCodedLine(console, "`2Not installed!");
    ShowMoreAndWait(console);
    return;
  }
  platform.ReplaceFile(config.BatchFile, kNewContentKept, JoinLines(*out));
}

}  // namespace ventar
