// The hook in the game's start batch file: installing and removing it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

inline constexpr char kHandOffFileName[] = "zolt.sos";

// What every host's hook holds in its middle line: files hooked by the DOS
// or Windows program are recognised everywhere.
inline constexpr char kDosHookMarker[] = "VENTAR.EXE MAINT";

struct HookBlock {
  // Into the program's directory, the maintenance pass, back into the game.
  std::vector<std::string> lines;
  // The upper-cased middle lines of this program's hooks: the one written
  // now and the one that runs the program by its bare name.
  std::vector<std::string> markers;
};

// `program` is how the middle line runs the program from its directory: by
// its file name where the host finds it there, by its full path elsewhere.
HookBlock MakeHookBlock(std::string_view change_directory_command, std::string_view program_dir,
                        std::string_view program, std::string_view lord_path);

// Whether a line belongs to a hook: it is one of `markers`, without regard
// to case and to surrounding blanks, or it holds kDosHookMarker. The
// sysop's own text about the program ("REM ventar maint note") is neither.
bool HoldsMarker(std::string_view line, const std::vector<std::string>& markers);
// Whether a start batch line runs the node batch file.
bool RunsNodeBatch(std::string_view line);

enum class InstallOutcome { kInstalled, kAlreadyInstalled, kNoNodeBatchLine };
struct InstallResult {
  InstallOutcome outcome;
  std::vector<std::string> lines;  // the new file; only for kInstalled
};

// The hook block before each line that runs the node batch file.
InstallResult InstallHookLines(const std::vector<std::string>& lines, const HookBlock& hook);

// Takes out the block around the last marker line: that line and those of
// its two neighbours that are change-directory lines. Nothing when no line
// holds a marker.
std::optional<std::vector<std::string>> UninstallHookLines(const std::vector<std::string>& lines,
                                                           const std::vector<std::string>& markers);

// The hand-off file for the companion program.
std::string HandOffContent(std::string_view program_path);

void InstallHook(Platform& platform, const ProgramFiles& files);
void UninstallHook(Platform& platform, const ProgramFiles& files);

}  // namespace ventar
