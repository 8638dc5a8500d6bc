/*
 * Turns the words given after --report into a format, a sort order, a title and a span of days,
 * then builds a report from the stored counts and the history and writes it out. The options are
 * checked in full before a file is opened, so a mistyped one costs no reading. The files are
 * opened together under a shared lock and interpreted once it is released. One reading of the
 * clock serves both the history summary and the time the report says it was made.
 */
#include "report/report.h"

#include <utility>

#include "data/records.h"
#include "data/text.h"
#include "history/history.h"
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

// Returns nothing and fills problem at the first word it can't take; on success problem is left
// untouched. With no options at all the defaults of ReportOptions stand.
std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& options,
                                                std::string& problem) {
  static const char kFormats[] = " (text, csv, json or html)";
  static const char kSorts[] = " (uses or recent)";
  ReportOptions chosen;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& word = options[i];
    // The rfind from position 0 is a prefix test: "--sort" and "--sort=uses" match, "--sorted"
    // does not.
    auto is = [&](const std::string& name) {
      return word == name || word.rfind(name + "=", 0) == 0;
    };
    const bool format = is("--format");
    const bool sort = is("--sort");
    const bool since = is("--since"), until = is("--until"), title = is("--title");
    if (!format && !sort && !since && !until && !title) {
      problem = "unknown option \"" + SafeCp437(word) +
                "\"; it takes --format=text|csv|json|html, --sort=uses|recent, "
                "--since=YYYY-MM-DD, --until=YYYY-MM-DD and --title=TEXT";
      return std::nullopt;
    }
    const char* const choices = format ? kFormats : sort ? kSorts : title ? "" : " (YYYY-MM-DD)";
    std::string value;
    // The first equals sign splits the word, so "--title=a=b" gives "a=b", and "--title=" gives an
    // empty title and leaves the next word alone.
    if (const size_t equals = word.find('='); equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < options.size()) {
      // The next word is taken whatever it looks like: "--sort --title" reads "--title" as the
      // order and is refused as unknown.
      value = options[++i];
    } else {
      problem = word +
                (format  ? " needs a format"
                 : sort  ? " needs an order"
                 : title ? " needs a text"
                         : " needs a date") +
                choices;
      return std::nullopt;
    }
    if (title) {
      chosen.title = value;
      continue;
    }
    if (since || until) {
      const std::optional<LocalTime> date = ParseDate(value);
      if (!date) {
        // Both "--since" and "--until" are seven characters long, so the cut drops any "=value"
        // from the message.
        problem = "not a date \"" + SafeCp437(value) + "\" for " + word.substr(0, 7) + choices;
        return std::nullopt;
      }
      (since ? chosen.since : chosen.until) = date;
      continue;
    }
    // The last one given counts.
    const std::optional<ReportFormat> named_format = format ? FormatNamed(value) : std::nullopt;
    const std::optional<ReportSort> named_sort = sort ? SortNamed(value) : std::nullopt;
    // Exactly one of format and sort is set here, so two empty results mean that its value was not
    // recognised.
    if (!named_format && !named_sort) {
      problem = std::string(format ? "unknown format \"" : "unknown sort order \"") +
                SafeCp437(value) + "\"" + choices;
      return std::nullopt;
    }
    if (named_format) chosen.format = *named_format;
    if (named_sort) chosen.sort = *named_sort;
  }
  // Checked after the loop because the two may come in either order. Equal days pass.
  if (chosen.since && chosen.until && CivilDay(*chosen.until) < CivilDay(*chosen.since)) {
    problem = "--until " + LocalTimeText(*chosen.until).substr(0, 10) + " is before --since " +
              LocalTimeText(*chosen.since).substr(0, 10);
    return std::nullopt;
  }
  return chosen;
}

ReportInputs ReadReportInputs(Platform& platform, const ProgramFiles& files,
                              const std::optional<DayRange>& range) {
  // Declared outside the block so that the content outlives the lock and can be summarized after
  // it.
  std::unique_ptr<FileContent> history;
  ReportInputs inputs;
  {
    // Held only to open both files, so that the history goes with the
    // counts it was written with; reading a long history under it would
    // hold up every pass that waits for it.
    std::unique_ptr<FileLock> lock = platform.LockShared(files.lock);
    if (FileExists(platform, files.data)) inputs.data = platform.ReadFileContent(files.data);
    // A directory of that name is no missing history: reading it fails.
    if (FileExists(platform, files.history) || platform.IsDirectory(files.history)) {
      history = platform.ReadFileContent(files.history);
    }
    // Now, after any wait for the lock: a use a pass just added is no later.
    inputs.now = platform.LocalNow();
  }
  // With no data file or no history, the matching part of the result keeps its default.
  if (inputs.data) inputs.counts = ViewStoredActivity(inputs.data->bytes(), files.data);
  if (history) inputs.history = SummarizeHistory(history->bytes(), inputs.now, range);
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
  ReportFrame frame;
  frame.title = chosen->title;
  frame.since = chosen->since;
  frame.until = chosen->until;
  // The days come from since and until, so the frame must have both before this call.
  ReportInputs inputs = ReadReportInputs(platform, files, frame.Days());
  frame.made = inputs.now;
  // The history is moved out here; inputs.history must not be used afterwards.
  const Report report = BuildReport(inputs.counts, std::move(inputs.history), chosen->sort, frame);
  // Text sent to a file or pipe takes the sink path below, like the other formats.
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
