// The command line, taken apart once: which mode runs and what it is given.
#pragma once

#include <string>
#include <vector>

namespace ventar {

enum class Mode {
  kConfigSystem,
  kMaintenance,
  kRecording,
  kReport,
  kCheck,
  kReset,
  kRank,
  kShowUsage,
  kShowVersion,
  kUsageError,
};

struct Command {
  Mode mode = Mode::kConfigSystem;
  std::string module;                       // kRecording: the first word, as given
  std::string node;                         // kMaintenance: decimal digits, at least 1
  std::vector<std::string> option_words;    // kReport, kCheck, kReset, kRank: the words after it
  std::string error;                        // kUsageError: the line for standard error
};

// `args` are the words after the program's name; `program_name` is how the
// sysop types the program, for the error line.
Command ParseCommand(const std::vector<std::string>& args, const std::string& program_name);

}  // namespace ventar
