// The maintenance pass: the node batch file gets a recording call after
// each module's start label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

inline constexpr size_t kMaxModuleEntries = 9;
inline constexpr size_t kMaxModuleLineLength = 255;

struct ModuleEntry {
  std::string first_line;   // recognises the companion's own entry
  std::string second_line;  // goes behind the program's path in the call line
};

// The entries of a module list, at most kMaxModuleEntries, in file order.
// Lines that are empty or begin with ';' are skipped where an entry would
// begin; the line after an entry's first line is its second line whatever
// it holds. Lines are cut to kMaxModuleLineLength.
std::vector<ModuleEntry> ParseModuleList(std::string_view content);

// The line that runs the recording pass for an entry.
std::string CallLine(std::string_view program_path, std::string_view second_line);

// Whether a second line gives the recording pass a module's name: one that
// is empty or holds only blanks would start the configuration system.
bool NamesModule(std::string_view second_line);

// Whether a node batch line runs the program of `program_path`: its first
// word, quoted or not, is a path in any directory that ends in the
// program's file name. Such lines directly after a label are its call lines.
bool RunsProgram(std::string_view line, std::string_view program_path, NameCase name_case);

// The entry number that a start label names (1..9), or 0 when the line is
// no start label or names no digit 1..9.
int LabelEntry(std::string_view line);

// The node batch file with the label's call lines after each start label
// replaced by the one call line of the current program, or by none where
// the label's entry was not read, is the companion's or names no module.
// A single call line that is already the current one is kept as it stands
// (on a host that ignores case, also where only its path's case differs),
// so a second pass over its own output changes nothing.
std::vector<std::string> RewriteNodeBatch(const std::vector<std::string>& lines,
                                          const std::vector<ModuleEntry>& entries,
                                          std::string_view program_path, NameCase name_case);

// Node batch file name for a game directory and a node.
std::string NodeBatchName(const std::string& lord_path, const std::string& node);

// `node` is the node's number, decimal digits.
void MaintainNodeBatch(Platform& platform, const ProgramFiles& files, const std::string& node);

}  // namespace ventar
