#include "report/report.h"

#include "data/records.h"
#include "data/text.h"
#include "report/report_rows.h"

namespace ventar {
namespace {

std::optional<ReportFormat> FormatNamed(const std::string& value) {
  const std::string name = UpperCased(value);
  if (name == "TEXT") return ReportFormat::kText;
  if (name == "CSV") return ReportFormat::kCsv;
  if (name == "JSON") return ReportFormat::kJson;
  if (name == "HTML") return ReportFormat::kHtml;
  return std::nullopt;
}

std::optional<ReportSort> SortNamed(const std::string& value) {
  const std::string name = UpperCased(value);
  if (name == "USES") return ReportSort::kUses;
  if (name == "RECENT") return ReportSort::kRecent;
  return std::nullopt;
}

}  // namespace

std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& options,
                                                std::string& problem) {
  static const char kFormats[] = " (text, csv, json or html)";
  static const char kSorts[] = " (uses or recent)";
  ReportOptions chosen;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& word = options[i];
    const bool format = word == "--format" || word.rfind("--format=", 0) == 0;
    const bool sort = word == "--sort" || word.rfind("--sort=", 0) == 0;
    if (!format && !sort) {
      problem = "unknown option \"" + SafeCp437(word) +
                "\"; it takes --format=text|csv|json|html and --sort=uses|recent";
      return std::nullopt;
    }
    const char* const choices = format ? kFormats : kSorts;
    std::string value;
    if (const size_t equals = word.find('='); equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < options.size()) {
      value = options[++i];
    } else {
      problem = word + (format ? " needs a format" : " needs an order") + choices;
      return std::nullopt;
    }
    // The last one given counts.
    const std::optional<ReportFormat> named_format = format ? FormatNamed(value) : std::nullopt;
    const std::optional<ReportSort> named_sort = sort ? SortNamed(value) : std::nullopt;
    if (!named_format && !named_sort) {
      problem = std::string(format ? "unknown format \"" : "unknown sort order \"") +
                SafeCp437(value) + "\"" + choices;
      return std::nullopt;
    }
    if (named_format) chosen.format = *named_format;
    if (named_sort) chosen.sort = *named_sort;
  }
  return chosen;
}

ReportInputs ReadReportInputs(Platform& platform, const ProgramFiles& files) {
  // Held only while reading: a slow reader of the output must not hold up
  // the recording passes. Both files under it, so that the history goes
  // with the counts it was written with.
  std::unique_ptr<FileLock> lock = platform.LockShared(files.lock);
  ReportInputs inputs;
  if (FileExists(platform, files.data)) {
    inputs.counts = DecodeActivityTable(platform.ReadFile(files.data), files.data);
  }
  // Now, after any wait for the lock: a use a pass just added is no later.
  inputs.history = ReadHistorySummary(platform, files, platform.LocalNow());
  return inputs;
}

int RunReport(Platform& platform, const ProgramFiles& files,
              const std::vector<std::string>& options) {
  std::string problem;
  const std::optional<ReportOptions> chosen = ParseReportOptions(options, problem);
  if (!chosen) {
    platform.WriteErrorLine("--report: " + problem);
    return kUsageStatus;
  }
  const ReportInputs inputs = ReadReportInputs(platform, files);
  const Report report = BuildReport(inputs.counts, inputs.history, chosen->sort);
  if (chosen->format == ReportFormat::kText && platform.console().IsTerminal()) {
    WriteTextReport(platform.console(), report);
    return 0;
  }
  platform.WriteStandardOutput([&](FileWriter& writer) {
    TextSink sink(writer);
    PutReport(sink, chosen->format, report, platform.TextLineEnd());
    sink.Finish();
  });
  return 0;
}

}  // namespace ventar
