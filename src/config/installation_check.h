// ventar --check: reads the whole installation and changes nothing; one
// finding a line, then a summary.
#pragma once

#include <string>
#include <vector>

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

enum class FindingLevel { kOk, kWarn, kFail };

struct Finding {
  FindingLevel level;
  std::string subject;  // what was looked at: a file, an entry, a line
  std::string text;     // what was found, and what to do
};

// Everything the check finds, in the order it looks.
std::vector<Finding> CheckInstallation(Platform& platform, const ProgramFiles& files);

// "ok   subject: text", "warn ..." or "fail ...".
std::string FindingLine(const Finding& finding);

// Shows the findings (the level in its colour at a terminal) and the
// summary line. Returns 0 when nothing failed, 1 when something did, 64
// for a word it does not take.
int RunCheck(Platform& platform, const ProgramFiles& files,
             const std::vector<std::string>& options);

}  // namespace ventar
