// The hook in the game's start batch file: installing and removing it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ventar {

inline constexpr char kHandOffFileName[] = "zolt.sos";

struct HookBlock {
  // Into the program's directory, the maintenance pass, back into the game.
  std::vector<std::string> lines;
  // Upper-cased texts of which one is in a line that belongs to a hook.
  std::vector<std::string> markers;
};

// `dir` without its final separator, unless that would leave a bare root
// ("" or a drive such as "C:"), which would name another directory.
std::string DirectoryWithoutSeparator(std::string_view dir);

// The last component of a path.
std::string FileNameOf(std::string_view path);

HookBlock MakeHookBlock(std::string_view change_directory_command, std::string_view program_dir,
                        std::string_view program_file_name, std::string_view lord_path);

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

void InstallHook(Platform& platform);
void UninstallHook(Platform& platform);

}  // namespace ventar
