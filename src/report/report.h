// ventar --report [--format=text|csv|json|html] [--sort=uses|recent]
// [--since=YYYY-MM-DD] [--until=YYYY-MM-DD] [--title=TEXT]: the counts of
// ventar.dat, sorted, with each module's share and its history from
// ventar.his, on standard output. Changes nothing.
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
  std::optional<LocalTime> since;  // dates only
  std::optional<LocalTime> until;
  std::string title;
  bool operator==(const ReportOptions& o) const {
    return format == o.format && sort == o.sort && since == o.since && until == o.until &&
           title == o.title;
  }
};

// What the words after --report ask for: "--format=X" or "--format X",
// "--sort=Y" or "--sort Y", X and Y in any case, "--since=D", "--until=D"
// (dates YYYY-MM-DD), "--title=T"; of each the last one counts. Nothing,
// and the reason in `problem`, for anything else.
std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& options,
                                                std::string& problem);

struct ReportInputs {
  std::unique_ptr<FileContent> data;  // ventar.dat's bytes, which `counts` views
  StoredActivity counts;              // none when ventar.dat is missing
  HistorySummary history;  // empty when ventar.his is missing
  LocalTime now;           // when the lock was had
};

// ventar.dat and ventar.his beside the program as they were while no pass
// wrote them, the history summed up to the moment the lock was had (and
// over `range` when there is one). The lock is held only to open the two
// files: what a pass writes later lies past the size they had then, or in
// a new file that replaced the one that is read.
ReportInputs ReadReportInputs(Platform& platform, const ProgramFiles& files,
                              const std::optional<DayRange>& range = std::nullopt);

// `options` are the words after --report. Returns the exit status; a file
// that cannot be read is a RuntimeError, as in every mode.
int RunReport(Platform& platform, const ProgramFiles& files,
              const std::vector<std::string>& options);

}  // namespace ventar
