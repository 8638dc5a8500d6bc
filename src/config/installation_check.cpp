/*
 * Turns the state of an installation into a list of findings, each with a level, a subject and a
 * text that often says what to do. CheckInstallation hands one Findings collector to the check
 * functions in turn; RunCheck prints what comes back and derives the exit status. The start batch
 * is looked at before the module list and the node batches, because the call form it yields
 * decides which entries can have a call line. The parsed entries then feed the node batch check,
 * where an entry's place in the list is its label number. An unreadable configuration stops only
 * the checks that need it.
 */
#include "config/installation_check.h"

#include <algorithm>

#include "data/game_files.h"
#include "data/paths.h"
#include "data/protected_files.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/call_lines.h"
#include "gamebatch/hook.h"
#include "history/history.h"
#include "platform/command_tail.h"

namespace ventar {
namespace {

// Keeps the findings in the order they are reported, which is also the order they are shown in.
// One object is passed by reference through all the checks, and its vector is moved out at the
// end.
class Findings {
 public:
  void Ok(std::string subject, std::string text) { Add(FindingLevel::kOk, subject, text); }
  void Warn(std::string subject, std::string text) { Add(FindingLevel::kWarn, subject, text); }
  void Fail(std::string subject, std::string text) { Add(FindingLevel::kFail, subject, text); }
  std::vector<Finding> all;

 private:
  // The references are to the by-value parameters of Ok, Warn and Fail, so moving from them
  // empties no string a caller still holds.
  void Add(FindingLevel level, std::string& subject, std::string& text) {
    all.push_back({level, std::move(subject), std::move(text)});
  }
};

// Makes text from a batch file or list fit for a one-line finding: a tab or an escape character
// becomes '?', so it can neither break the line nor act on the terminal.
std::string Quoted(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters would turn into '?' too.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return "\"" + shown + "\"";
}

// The game's module list and whether each entry gets a call line.
std::vector<ModuleEntry> CheckModuleList(Platform& platform, const ConfigRecord& config,
                                         CallForm form, Findings& out) {
  // The name is appended as it is, so LordPath has to end in a separator.
  const std::string list = config.LordPath + kModuleListName;
  if (!FileExists(platform, list)) {
    out.Warn(list, "no module list: no module gets a call line");
    // With no entries, CheckNodeBatches goes on to report every numbered label it meets as one
    // without an entry.
    return {};
  }
  const std::string content = platform.ReadFile(list);
  const std::vector<ModuleEntry> entries = ParseModuleList(content);
  out.Ok(list, std::to_string(entries.size()) + (entries.size() == 1 ? " entry" : " entries"));
  // A line of blanks is not skipped as an empty line is: it begins an
  // entry, and every later entry moves one place.
  size_t entry_starts = 0;
  // True where the first line of an entry is expected. Empty lines and ';' lines are skipped only
  // there; after a first line, whatever comes next is its second line, even an empty one. So "A",
  // "", "B" makes two entries: A with an empty second line, then B.
  bool first_line = true;
  for (std::string_view line : SplitLineViews(content)) {
    if (first_line && (line.empty() || line.front() == ';')) continue;
    if (first_line) {
      ++entry_starts;
      // Empty lines have been skipped by now, so finding no other character means the line holds
      // at least one blank.
      if (line.find_first_not_of(" \t") == std::string_view::npos) {
        out.Warn(list, "entry " + std::to_string(entry_starts) +
                           " begins with a line of blanks, which shifts every later entry; "
                           "delete the line");
      }
    }
    first_line = !first_line;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const ModuleEntry& entry = entries[i];
    const std::string subject = "entry " + std::to_string(i + 1) + " " + Quoted(entry.first_line);
    // These tests must agree with those of GetsCallLine. If only one of the two is changed, the
    // node batch check may ask for a label for an entry that is said here to have no call line.
    if (UpperCased(entry.first_line).find("ZOLT") != std::string::npos) {
      out.Ok(subject, "the companion's own entry: no call line");
    } else if (!NamesModule(entry.second_line)) {
      out.Warn(subject, "no call line: its second line names no module, or its first word "
                        "(CONFIG, MAINT, an option) would start another mode");
    } else if (form == CallForm::kDosemu &&
               DosemuCallLine(platform.ProgramPath(), entry.second_line).empty()) {
      out.Warn(subject, "no call line: the dosemu2 form cannot pass a name with < > or |");
    } else {
      // The name shown comes from the second line, the one that starts the module, and not from
      // the title on the first.
      out.Ok(subject, "counted as " + Quoted(FirstTailWord(entry.second_line)));
    }
  }
  return entries;
}

// Whether the maintenance pass gives the entry a call line, so that its
// uses are counted.
bool GetsCallLine(Platform& platform, const ModuleEntry& entry, CallForm form) {
  // The word is looked for anywhere in the title and in either case, so a title such as "Zolt's
  // Shop" is left out as well.
  if (UpperCased(entry.first_line).find("ZOLT") != std::string::npos) return false;
  if (!NamesModule(entry.second_line)) return false;
  return form != CallForm::kDosemu ||
         !DosemuCallLine(platform.ProgramPath(), entry.second_line).empty();
}

// Goes over each node batch three times: line by line for labels, entry by entry for labels that
// are missing, and once as a whole against what RewriteNodeBatch would make of it. `found` counts
// the findings of the first two, so that "call lines current" is said only of a file that drew
// none.
void CheckNodeBatches(Platform& platform, const ConfigRecord& config,
                      const std::vector<ModuleEntry>& entries, CallForm form, Findings& out) {
  const std::vector<DirEntry> batches =
      platform.FindFiles(config.LordPath, NodeBatchWildcard(), kAttrReadOnly | kAttrArchive);
  if (batches.empty()) {
    out.Warn(config.LordPath + NodeBatchWildcard(), "no node batch file yet: the game makes them");
    return;
  }
  for (const DirEntry& batch : batches) {
    const std::string name = config.LordPath + batch.name;
    const std::vector<std::string> lines = SplitBatchLines(platform.ReadFile(name));
    size_t found = 0;
    std::vector<bool> labelled(entries.size(), false);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const std::string at = name + " line " + std::to_string(i + 1);
      const std::optional<size_t> label = LabelNumber(line);
      // Labels count from 1 and the vector from 0. With three entries, label 3 sets labelled[2],
      // while 0 and 4 are reported below; the test for 1 also keeps 0 - 1 from wrapping round to a
      // huge index.
      if (label && *label >= 1 && *label <= entries.size()) labelled[*label - 1] = true;
      if (label && (*label == 0 || *label > entries.size())) {
        out.Warn(at, Quoted(line) + " is a label without an entry in the module list");
        ++found;
      }
      // Catches lines that LabelNumber turned down although their first text is ":PROC" in either
      // case. The test for npos has to come before substr, which throws for a start past the end;
      // rfind with position 0 matches at the start only.
      const size_t text = line.find_first_not_of(" \t");
      if (!label && text != std::string::npos &&
          UpperCased(std::string_view(line).substr(text)).rfind(":PROC", 0) == 0) {
        out.Warn(at, Quoted(line) + " looks like a start label but is none, so it gets no "
                                    "call line; write it \":PROC\" and the entry's number at "
                                    "the start of the line");
        ++found;
      }
    }
    // The game jumps to the label of the entry's number: without it the
    // module is never counted on this node.
    for (size_t i = 0; i < entries.size(); ++i) {
      // An entry that gets no call line is not counted with a label either, so a missing one is
      // not worth a warning.
      if (labelled[i] || !GetsCallLine(platform, entries[i], form)) continue;
      const std::string label = ":PROC" + std::to_string(i + 1);
      out.Warn(name, "no label " + Quoted(label) + " for entry " + std::to_string(i + 1) + " " +
                         Quoted(entries[i].first_line) +
                         ", so its uses are not counted on this node; add the line " + label +
                         " where that module starts");
      ++found;
    }
    // Makes the rewritten lines in memory and only compares them; any difference at all counts as
    // not current. A file whose lines match but which drew findings above gets no further word
    // here.
    if (RewriteNodeBatch(lines, entries, platform.ProgramPath(), platform.FileNameCase(), form) !=
        lines) {
      out.Warn(name, "its call lines are not current; the next maintenance pass rewrites them");
    } else if (found == 0) {
      out.Ok(name, "call lines current");
    }
  }
}

// Returns the form the call lines take: that of the hook installed.
CallForm CheckStartBatch(Platform& platform, const ProgramFiles& files, const ConfigRecord& config,
                         Findings& out) {
  if (!FileExists(platform, config.BatchFile)) {
    out.Fail(config.BatchFile, "the start batch file is not there; set it with C in the "
                               "configuration");
    // The later checks still need a form. With no batch file to find a hook in, they go by the
    // plain command form.
    return CallForm::kCommand;
  }
  const std::vector<std::string> lines = SplitBatchLines(platform.ReadFile(config.BatchFile));
  const std::string path = platform.ProgramPath();
  // The hook as it would be written for the program's present place, against which the lines are
  // compared. It names the bare file where the host finds programs in the current directory, and
  // the full path elsewhere.
  const HookBlock hook =
      MakeHookBlock(platform.ChangeDirectoryCommand(), files.dir,
                    platform.FindsProgramsInCurrentDirectory() ? FileNameOf(path) : path,
                    config.LordPath, path);
  const HookForm form = InstalledHookForm(platform, files, config);
  bool runs_node_batch = false, hooked = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    runs_node_batch = runs_node_batch || RunsNodeBatch(lines[i]);
    switch (HookLineAt(lines, i, hook)) {
      case HookLine::kHere:
        hooked = true;
        break;
      case HookLine::kElsewhere:
        // A hook for another directory still counts as a hook, so this warning is followed by the
        // verdict below but never by "no hook".
        hooked = true;
        out.Warn(config.BatchFile, "the hook " + Quoted(lines[i]) +
                                       " runs the program from another directory; remove it "
                                       "with U and install it again with I");
        break;
      case HookLine::kNone:
        break;
    }
  }
  // Only the first case that applies is reported: a file that runs no node batch gets that failure
  // and no word about its hook.
  if (!runs_node_batch) {
    out.Fail(config.BatchFile, "no line runs the node batch file (LSS%)");
  } else if (!hooked) {
    out.Warn(config.BatchFile, "no hook: install it with I in the configuration");
  } else if (form == HookForm::kDosemu) {
    if (DosemuCanRun(path)) {
      out.Ok(config.BatchFile, "hooked, in the dosemu2 form (UNIX)");
    } else {
      out.Fail(config.BatchFile, "hooked in the dosemu2 form, which cannot run the program "
                                 "from " + path + "; move the program to a shorter path "
                                 "without < > | or blanks in a row");
    }
  } else {
    out.Ok(config.BatchFile, "hooked");
  }
  // Anything but the dosemu2 form, and so also a file without a hook, is treated as the plain
  // command form.
  return form == HookForm::kDosemu ? CallForm::kDosemu : CallForm::kCommand;
}

// Each path stops at its first failure, so the order of the tests decides which reason is shown,
// and a path is probed for writing only after the others have passed.
void CheckBulletins(Platform& platform, const ConfigRecord& config, Findings& out) {
  const ProtectedFiles protected_files(platform, config);
  const std::pair<const char*, const std::string*> bulletins[] = {
      {"ANSI graph", &config.AnsiGraphFile},
      {"ASCII graph", &config.AsciiGraphFile},
      {"ANSI numbers", &config.AnsiTextFile},
      {"ASCII numbers", &config.AsciiTextFile}};
  for (const auto& [what, path] : bulletins) {
    const std::string subject = std::string(what) + " bulletin " + *path;
    // Has to come first: "---" switches the bulletin off and would otherwise be judged as a file
    // name.
    if (*path == "---") {
      out.Ok(std::string(what) + " bulletin", "off");
      continue;
    }
    // Comes before the probes, so that a file of the program or the game named here by mistake is
    // not tried for writing.
    if (protected_files.OwnerOf(*path) != FileOwner::kNobody) {
      out.Fail(subject, "is one of the program's or the game's own files; choose another path "
                        "with C");
      continue;
    }
    // A bare file name has no directory part, so there is no directory to look for.
    const std::string dir = DirectoryOf(*path);
    if (!dir.empty() && !platform.IsDirectory(dir)) {
      out.Fail(subject, "its directory is not there; make it or choose another path with C");
      continue;
    }
    // An existing file is tried itself. For a missing one the directory is tried, since the file
    // would have to be made there. Either way 0 means success.
    const int code = FileExists(platform, *path) ? platform.ProbeWrite(*path)
                                                 : platform.ProbeDirectoryWrite(dir);
    if (code != 0) {
      out.Fail(subject, "cannot be written (DOS code " + std::to_string(code) +
                            "); let the BBS's user write it and its directory, or choose "
                            "another path with C");
    } else {
      out.Ok(subject, "can be written");
    }
  }
}

void CheckCounts(Platform& platform, const ProgramFiles& files, Findings& out) {
  if (!FileExists(platform, files.data)) {
    // A missing file is no fault: it is the state before the first use has been recorded.
    out.Ok(files.data, "no counts yet");
    return;
  }
  ActivityTable table;
  // A table that cannot be decoded becomes a finding instead of ending the run, so the history is
  // still checked after it.
  try {
    table = DecodeActivityTable(platform.ReadFile(files.data), files.data);
  } catch (const RuntimeError& error) {
    out.Fail(files.data, error.Report() + "; restore it from a backup or start again with --reset");
    return;
  }
  int64_t total = 0;
  for (const ActivityRecord& record : table) {
    // A negative count is taken as 0 so that it cannot lower the total: 5, -3 and 2 add up to 7.
    // The sum has 64 bits, far more than counts of at most 32767 can fill.
    total += std::max<int64_t>(record.Uses, 0);
    if (record.Uses == INT16_MAX) {
      out.Warn(files.data + " " + Quoted(record.Name),
               "32767, the most a count holds: later uses are not counted; --reset starts "
               "the counts again");
    }
  }
  out.Ok(files.data, std::to_string(table.size()) +
                         (table.size() == 1 ? " module, " : " modules, ") + std::to_string(total) +
                         (total == 1 ? " use" : " uses"));
}

void CheckHistory(Platform& platform, const ProgramFiles& files, Findings& out) {
  if (!FileExists(platform, files.history)) {
    out.Ok(files.history, "no history yet");
    return;
  }
  const std::unique_ptr<FileContent> content = platform.ReadFileContent(files.history);
  const HistorySummary summary = SummarizeHistory(content->bytes(), platform.LocalNow());
  std::optional<LocalTime> last;
  for (const auto& [name, history] : summary.names) {
    // Keeps the latest use over all names. The times are compared as seconds, and a name without a
    // use is passed over; if no name has one, `last` stays empty and the text says so.
    if (history.last_used && (!last || CivilSeconds(*history.last_used) > CivilSeconds(*last))) {
      last = history.last_used;
    }
  }
  std::string text = std::to_string(content->bytes().size()) + " bytes";
  text += last ? ", last use " + LocalTimeText(*last) : std::string(", no use in it");
  // Damaged lines are only a warning, because the rest of the history can still be read.
  if (summary.damaged_lines > 0) {
    out.Warn(files.history, text + ", " + std::to_string(summary.damaged_lines) +
                                (summary.damaged_lines == 1 ? " damaged line" : " damaged lines") +
                                " (the report skips them)");
  } else {
    out.Ok(files.history, text);
  }
}

// Files of the program or the game owned by another user than their
// directory's owner: the passes, run as the BBS's user, cannot replace
// them or make them anew. Where the host has no owners, nothing is said.
void CheckOwners(Platform& platform, const ProgramFiles& files,
                 const std::optional<ConfigRecord>& config, Findings& out) {
  if (platform.RunsAsSuperuser()) {
    out.Warn("this run", "runs as root: files it makes take their directory's owner and files "
                         "it replaces keep theirs; let the BBS's own user run the passes");
  }
  std::vector<std::pair<std::string, std::string>> owned;  // file, its directory
  for (const std::string* file : {&files.config, &files.data, &files.history, &files.lock}) {
    owned.emplace_back(*file, files.dir);
  }
  // Without a configuration that could be read, only the program's own four files are compared.
  if (config) {
    owned.emplace_back(config->BatchFile, DirectoryOf(config->BatchFile));
    owned.emplace_back(config->LordPath + kModuleListName, config->LordPath);
    for (const DirEntry& batch :
         platform.FindFiles(config->LordPath, NodeBatchWildcard(), kAttrReadOnly | kAttrArchive)) {
      owned.emplace_back(config->LordPath + batch.name, config->LordPath);
    }
  }
  for (const auto& [file, dir] : owned) {
    // The list above names files that may not have been made yet; they are dropped here.
    if (!FileExists(platform, file)) continue;
    const std::optional<uint32_t> owner = platform.FileUserId(file);
    // An empty directory comes from a file given by its bare name and means the current directory,
    // which has to be asked for as ".".
    const std::optional<uint32_t> dir_owner = platform.FileUserId(dir.empty() ? "." : dir);
    if (!owner || !dir_owner || *owner == *dir_owner) continue;
    out.Warn(file, "owned by user " + std::to_string(*owner) + ", its directory by user " +
                       std::to_string(*dir_owner) +
                       ": give it to the directory's owner (chown), or a pass may not "
                       "replace it");
  }
}

}  // namespace

std::vector<Finding> CheckInstallation(Platform& platform, const ProgramFiles& files) {
  Findings out;
  if (!FileExists(platform, files.config)) {
    out.Fail(files.config, "not there: run the program without arguments to set it up");
  } else {
    // Stays empty when reading fails, which skips the checks that need it while the failure itself
    // is already among the findings.
    std::optional<ConfigRecord> config;
    try {
      config = ReadConfig(platform, files.config);
      out.Ok(files.config, "read");
    } catch (const RuntimeError& error) {
      out.Fail(files.config, error.Report());
    }
    if (config) {
      // Without the game directory the start batch, the module list and the node batches are
      // passed over. The bulletins are still checked, since their paths stand on their own.
      if (!platform.IsDirectory(config->LordPath)) {
        out.Fail(config->LordPath, "the game directory is not there; set it with C");
      } else {
        if (FileExists(platform, config->LordPath + "lord.exe")) {
          out.Ok(config->LordPath, "the game directory, with lord.exe");
        } else {
          // A missing lord.exe does not end the checks: the batch files and the list are looked at
          // all the same.
          out.Fail(config->LordPath, "no lord.exe in the game directory; set it with C");
        }
        const CallForm form = CheckStartBatch(platform, files, *config, out);
        const std::vector<ModuleEntry> entries = CheckModuleList(platform, *config, form, out);
        CheckNodeBatches(platform, *config, entries, form, out);
      }
      CheckBulletins(platform, *config, out);
    }
  }
  // Read again because the first record ends with its block. A failure is passed over silently, as
  // it has been reported, and CheckOwners then gets no configuration.
  std::optional<ConfigRecord> config;
  if (FileExists(platform, files.config)) {
    try {
      config = ReadConfig(platform, files.config);
    } catch (const RuntimeError&) {
      // told above
    }
  }
  CheckOwners(platform, files, config, out);
  CheckCounts(platform, files, out);
  CheckHistory(platform, files, out);
  // A member of a local object is not moved on return by itself; without std::move the whole
  // vector would be copied.
  return std::move(out.all);
}

// The level's number is the index, so kLevels must keep the order of FindingLevel. Each word is
// padded to five characters, which lines up the subjects and lets RunCheck cut the line at a fixed
// place.
std::string FindingLine(const Finding& finding) {
  static const char* const kLevels[] = {"ok   ", "warn ", "fail "};
  return kLevels[static_cast<int>(finding.level)] + finding.subject + ": " + finding.text;
}

int RunCheck(Platform& platform, const ProgramFiles& files,
             const std::vector<std::string>& options) {
  if (!options.empty()) {
    platform.WriteErrorLine("--check: unknown word \"" + options.front() +
                            "\"; it takes no other words");
    return kUsageStatus;
  }
  Console& console = platform.console();
  const bool colours = console.IsTerminal();
  int counts[3] = {0, 0, 0};
  // Indexed by level, as `counts` is, so both depend on the order of FindingLevel.
  static const int kColours[] = {10, 14, 12};  // light green, yellow, light red
  for (const Finding& finding : CheckInstallation(platform, files)) {
    const int level = static_cast<int>(finding.level);
    ++counts[level];
    const std::string line = FindingLine(finding);
    if (colours) console.SetForeground(kColours[level]);
    // The first four characters are the level word, "warn" or "ok" with two blanks; the fifth, a
    // blank, goes with the rest in the normal colour.
    console.Write(line.substr(0, 4));
    if (colours) console.SetForeground(7);
    console.WriteLine(line.substr(4));
  }
  console.Write(std::to_string(counts[0]) + " ok, " + std::to_string(counts[1]) + " warn, " +
                std::to_string(counts[2]) + " fail");
  console.EndLine();
  // Warnings alone leave the status at 0, so a script that calls the check stops only for a
  // failure.
  return counts[2] > 0 ? 1 : 0;
}

}  // namespace ventar
