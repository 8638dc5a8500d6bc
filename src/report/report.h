// ventar --report [--format=text|csv|json|html]: the counts of ventar.dat,
// sorted, with each module's share, on standard output. Changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/program_files.h"
#include "platform/platform.h"
#include "report/report_formats.h"

namespace ventar {

// The exit status for words the report does not take (EX_USAGE); apart
// from the DOS codes of a runtime error.
inline constexpr int kReportUsageStatus = 64;

// The format the words after --report ask for: none, "--format=X" or
// "--format X", X in any case; the last one counts. Nothing, and the reason in `problem`, for
// anything else.
std::optional<ReportFormat> ParseReportOptions(const std::vector<std::string>& options,
                                               std::string& problem);

// The records of ventar.dat beside the program, read while no pass writes
// them; none when the file is missing.
ActivityTable ReadCountsForReport(Platform& platform, const ProgramFiles& files);

// `options` are the words after --report. Returns the exit status; a file
// that cannot be read is a RuntimeError, as in every mode.
int RunReport(Platform& platform, const ProgramFiles& files,
              const std::vector<std::string>& options);

}  // namespace ventar
