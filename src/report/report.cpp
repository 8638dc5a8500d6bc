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

}  // namespace

std::optional<ReportFormat> ParseReportOptions(const std::vector<std::string>& options,
                                               std::string& problem) {
  static const char kFormats[] = " (text, csv, json or html)";
  ReportFormat format = ReportFormat::kText;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& word = options[i];
    std::string value;
    if (word.rfind("--format=", 0) == 0) {
      value = word.substr(9);
    } else if (word == "--format" && i + 1 < options.size()) {
      value = options[++i];
    } else if (word == "--format") {
      problem = "--format needs a format" + std::string(kFormats);
      return std::nullopt;
    } else {
      problem = "unknown option \"" + SafeCp437(word) + "\"; it takes --format=FORMAT" +
                kFormats;
      return std::nullopt;
    }
    std::optional<ReportFormat> named = FormatNamed(value);
    if (!named) {
      problem = "unknown format \"" + SafeCp437(value) + "\"" + kFormats;
      return std::nullopt;
    }
    format = *named;  // the last one given counts
  }
  return format;
}

ActivityTable ReadCountsForReport(Platform& platform, const ProgramFiles& files) {
  // Held only while reading: a slow reader of the output must not hold up
  // the recording passes.
  std::unique_ptr<FileLock> lock = platform.LockShared(files.lock);
  if (!FileExists(platform, files.data)) return {};
  return DecodeActivityTable(platform.ReadFile(files.data), files.data);
}

int RunReport(Platform& platform, const ProgramFiles& files,
              const std::vector<std::string>& options) {
  std::string problem;
  const std::optional<ReportFormat> format = ParseReportOptions(options, problem);
  if (!format) {
    platform.WriteErrorLine("--report: " + problem);
    return kReportUsageStatus;
  }
  const Report report = BuildReport(ReadCountsForReport(platform, files));
  if (*format == ReportFormat::kText && platform.console().IsTerminal()) {
    WriteTextReport(platform.console(), report);
    return 0;
  }
  platform.ReplaceFile("", ReplaceCare::kRemade, [&](FileWriter& writer) {
    TextSink sink(writer);
    PutReport(sink, *format, report);
    sink.Finish();
  });
  return 0;
}

}  // namespace ventar
