// The hook in the game's start batch file: installing and removing it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/program_files.h"
#include "data/protected_files.h"
#include "platform/platform.h"

namespace ventar {

// What every host's hook holds in its middle line: files hooked by the DOS
// or Windows program are recognised everywhere.
inline constexpr char kDosHookMarker[] = "VENTAR.EXE MAINT";

struct HookBlock {
  // Into the program's directory, the maintenance pass, back into the game.
  std::vector<std::string> lines;
  // The upper-cased middle lines of this program's hooks: the one written
  // now and the one that runs the program by its bare name.
  std::vector<std::string> markers;
  // The program's file name, upper-cased: a middle line that runs it from
  // another directory is a hook of this program installed from there.
  std::string program_name;
};

// `program` is how the middle line runs the program from its directory: by
// its file name where the host finds it there, by its full path elsewhere.
HookBlock MakeHookBlock(std::string_view change_directory_command, std::string_view program_dir,
                        std::string_view program, std::string_view lord_path);

enum class HookLine {
  kNone,
  kThisHook,     // one of `markers` or holding kDosHookMarker
  kOtherPlace,   // the program's middle line, run from another directory
};
// Whether a line belongs to a hook, compared without regard to case and to
// surrounding blanks. The sysop's own text about the program ("REM ventar
// maint note") is none.
HookLine HookLineOf(std::string_view line, const HookBlock& hook);
bool HoldsMarker(std::string_view line, const HookBlock& hook);
// Whether a start batch line runs the node batch file.
bool RunsNodeBatch(std::string_view line);

enum class InstallOutcome { kInstalled, kAlreadyInstalled, kInstalledElsewhere, kNoNodeBatchLine };
struct InstallResult {
  InstallOutcome outcome;
  std::vector<std::string> lines;  // the new file; only for kInstalled
  std::string elsewhere;           // the hook's middle line, for kInstalledElsewhere
};

// The hook block before each line that runs the node batch file.
InstallResult InstallHookLines(const std::vector<std::string>& lines, const HookBlock& hook);

// Takes out the block around the last line that belongs to a hook (of this
// place or another): that line and those of its two neighbours that are
// change-directory lines. Nothing when no line belongs to a hook.
std::optional<std::vector<std::string>> UninstallHookLines(const std::vector<std::string>& lines,
                                                           const HookBlock& hook);

// The hand-off file for the companion program.
std::string HandOffContent(std::string_view program_path);

void InstallHook(Platform& platform, const ProgramFiles& files);
void UninstallHook(Platform& platform, const ProgramFiles& files);

}  // namespace ventar
