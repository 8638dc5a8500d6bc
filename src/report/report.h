// ventar --report [--format=text|csv|json|html] [--sort=uses|recent]: the
// counts of ventar.dat, sorted, with each module's share and its history
// from ventar.his, on standard output. Changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/program_files.h"
#include "history/history.h"
#include "platform/platform.h"
#include "report/report_formats.h"
#include "report/report_rows.h"

namespace ventar {

struct ReportOptions {
  ReportFormat format = ReportFormat::kText;
  ReportSort sort = ReportSort::kUses;
  bool operator==(const ReportOptions& o) const { return format == o.format && sort == o.sort; }
};

// What the words after --report ask for: "--format=X" or "--format X",
// "--sort=Y" or "--sort Y", X and Y in any case; of each the last one
// counts. Nothing, and the reason in `problem`, for anything else.
std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& options,
                                                std::string& problem);

struct ReportInputs {
  ActivityTable counts;    // none when ventar.dat is missing
  HistorySummary history;  // empty when ventar.his is missing
};

// ventar.dat and ventar.his beside the program, both read while no pass
// writes them, the history summed up to the moment the lock was had.
ReportInputs ReadReportInputs(Platform& platform, const ProgramFiles& files);

// `options` are the words after --report. Returns the exit status; a file
// that cannot be read is a RuntimeError, as in every mode.
int RunReport(Platform& platform, const ProgramFiles& files,
              const std::vector<std::string>& options);

}  // namespace ventar
