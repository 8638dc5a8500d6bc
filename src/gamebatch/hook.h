// The hook in the game's start batch file: installing and removing it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/program_files.h"
#include "data/protected_files.h"
#include "data/records.h"
#include "platform/platform.h"

namespace ventar {

// What every host's hook holds in its middle line: files hooked by the DOS
// or Windows program are recognised everywhere.
inline constexpr char kDosHookMarker[] = "VENTAR.EXE MAINT";

// The hook as the host's interpreter runs it (into the program's directory,
// the maintenance pass, back), or as one line through dosemu2's UNIX, for a
// DOS batch file that cannot name a Linux directory.
enum class HookForm { kCommand, kDosemu };

struct HookBlock {
  // Into the program's directory, the maintenance pass, back into the game.
  std::vector<std::string> lines;
  // The dosemu2 form: UNIX, the program's full path for sh, MAINT %1.
  std::string dosemu_line;
  // The program's directory as the first line names it, upper-cased: a
  // middle line that runs the program by its bare name after a change into
  // another directory is a hook of the program installed from there.
  std::string program_dir;
  // The upper-cased middle lines of this program's hooks: the one written
  // now and the one that runs the program by its bare name.
  std::vector<std::string> markers;
  // The program's file name, upper-cased: a middle line that runs it from
  // another directory is a hook of this program installed from there.
  std::string program_name;
};

// `program` is how the middle line runs the program from its directory: by
// its file name where the host finds it there, by its full path elsewhere;
// `program_path` is its full path, which the dosemu2 form runs.
HookBlock MakeHookBlock(std::string_view change_directory_command, std::string_view program_dir,
                        std::string_view program, std::string_view lord_path,
                        std::string_view program_path = {});

enum class HookLine {
  kNone,
  kHere,       // this program's hook: one of `markers`, or holding kDosHookMarker
  kElsewhere,  // the program's middle line, run from another directory
};
// Whether a line belongs to a hook, compared without regard to case and to
// surrounding blanks. The sysop's own text about the program ("REM ventar
// maint note") is none.
HookLine HookLineOf(std::string_view line, const HookBlock& hook);
bool IsHookLine(std::string_view line, const HookBlock& hook);
// The same for line i of a file, which also looks at the change-directory
// line above a middle line that runs the program by its bare name.
HookLine HookLineAt(const std::vector<std::string>& lines, size_t i, const HookBlock& hook);
// Whether a hook line is of the dosemu2 form.
bool IsDosemuHookLine(std::string_view line);
// Whether the dosemu2 form can carry the program's path: DOS has no escape
// for < > |, UNIX joins its arguments with single blanks, and DOS hands on
// only kDosTailLength bytes of a command line.
bool DosemuCanRun(std::string_view program_path);
// Whether a start batch line runs the node batch file.
bool RunsNodeBatch(std::string_view line);

enum class InstallOutcome { kInstalled, kAlreadyInstalled, kInstalledElsewhere, kNoNodeBatchLine };
inline constexpr size_t kNewLine = static_cast<size_t>(-1);
struct InstallResult {
  InstallOutcome outcome;
  std::vector<std::string> lines;  // the new file; only for kInstalled
  // How the hook's middle line runs the program, with the directory its
  // change-directory line names, for kInstalledElsewhere.
  std::string elsewhere;
  // For each new line the number of the old line it is, or kNewLine.
  std::vector<size_t> from;
};

// The hook in its form before each line that runs the node batch file.
InstallResult InstallHookLines(const std::vector<std::string>& lines, const HookBlock& hook,
                               HookForm form = HookForm::kCommand);

// Takes out the block around the last line that belongs to a hook (of this
// place or another): that line and, in the command form, those of its two
// neighbours that are change-directory lines. Nothing when no line belongs
// to a hook. The numbers of the lines kept.
std::optional<std::vector<size_t>> UninstallHookKeeps(const std::vector<std::string>& lines,
                                                      const HookBlock& hook);
std::optional<std::vector<std::string>> UninstallHookLines(const std::vector<std::string>& lines,
                                                           const HookBlock& hook);

// The form of this program's hook in the start batch file that the
// configuration names, where there is one; the command form otherwise.
HookForm InstalledHookForm(Platform& platform, const ProgramFiles& files,
                           const ConfigRecord& config);

// The hand-off file for the companion program.
std::string HandOffContent(std::string_view program_path);

// `ask_form` asks the sysop which form to write, just before it is written;
// without it the hook takes the command form.
void InstallHook(Platform& platform, const ProgramFiles& files,
                 const std::function<HookForm()>& ask_form);
void InstallHook(Platform& platform, const ProgramFiles& files, HookForm form);
void InstallHook(Platform& platform, const ProgramFiles& files);
void UninstallHook(Platform& platform, const ProgramFiles& files);

}  // namespace ventar
