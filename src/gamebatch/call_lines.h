// The maintenance pass: the node batch file gets a recording call after
// each module's start label.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

inline constexpr size_t kMaxModuleLineLength = 255;

struct ModuleEntry {
  std::string first_line;   // recognises the companion's own entry
  std::string second_line;  // goes behind the program's path in the call line
};

// The entries of a module list, in file order, as many as it holds.
// Lines that are empty or begin with ';' are skipped where an entry would
// begin; the line after an entry's first line is its second line whatever
// it holds. Lines are cut to kMaxModuleLineLength.
std::vector<ModuleEntry> ParseModuleList(std::string_view content);

// How the call lines run the program: as a command of the host's own
// interpreter, or through dosemu2's UNIX command, from a DOS batch file
// into sh.
enum class CallForm { kCommand, kDosemu };

// The line that runs the recording pass for an entry.
std::string CallLine(std::string_view program_path, std::string_view second_line);
// The dosemu2 form: only the module's name, in single quotes for sh, with
// % doubled for DOS; empty where DOS cannot pass the name (< > |).
std::string DosemuCallLine(std::string_view program_path, std::string_view second_line);
// How the dosemu2 form names the program: "UNIX " and the path for sh.
std::string DosemuProgramWord(std::string_view program_path);

// Whether a second line gives the recording pass a module's name: one that
// is empty or holds only blanks would start the configuration system, and
// one whose first word is CONFIG, MAINT or an option would start that.
bool NamesModule(std::string_view second_line);

// Whether a node batch line runs the program of `program_path`: its first
// word, quoted or not, is a path in any directory that ends in the
// program's file name, or it runs such a path through UNIX. Such lines
// directly after a label are its call lines, in either form.
bool RunsProgram(std::string_view line, std::string_view program_path, NameCase name_case);

// The number of a start label, ":PROC" and a run of digits read in
// decimal (one too large for size_t is SIZE_MAX, past any entry); none when
// the line is no start label.
std::optional<size_t> LabelNumber(std::string_view line);

// The node batch file with the label's call lines after each start label
// replaced by the one call line of the current program, or by none where
// the label's entry was not read, is the companion's or names no module.
// A single call line that is already the current one is kept as it stands
// (on a host that ignores case, also where only its path's case differs),
// so a second pass over its own output changes nothing.
std::vector<std::string> RewriteNodeBatch(const std::vector<std::string>& lines,
                                          const std::vector<ModuleEntry>& entries,
                                          std::string_view program_path, NameCase name_case,
                                          CallForm form = CallForm::kCommand);

// The same rewrite over a node batch file's bytes, each line of the result
// ended by CR LF, as the maintenance pass writes it; none where that is the
// file as it stands.
std::optional<std::string> RewriteNodeBatchBytes(std::string_view bytes,
                                                 const std::vector<ModuleEntry>& entries,
                                                 std::string_view program_path,
                                                 NameCase name_case,
                                                 CallForm form = CallForm::kCommand);

// `node` is the node's number, decimal digits.
void MaintainNodeBatch(Platform& platform, const ProgramFiles& files, const std::string& node);

}  // namespace ventar
