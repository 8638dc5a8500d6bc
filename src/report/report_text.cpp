// The report as a table of text; its notes and numbers, which every form
// shares.
#include <algorithm>
#include <charconv>

#include "console/coded_console.h"
#include "data/text.h"
#include "history/history.h"
#include "platform/cp437.h"
#include "report/report_formats.h"

namespace ventar {
namespace {

// One column short of 80, so that a console that wraps at the last
// column shows no empty line after each row.
constexpr size_t kTextWidth = 79;
constexpr size_t kShareWidth = 6;  // "100.0%"
constexpr size_t kDateWidth = 10;  // "2024-03-09", the last use's date

struct Columns {
  size_t rank = 4;    // "Rank"
  size_t name = 6;    // "Module"
  size_t uses = 4;    // "Uses"
  size_t recent = 7;  // "30 days"
  size_t range = 0;   // "Range", with --since or --until
  size_t gap = 2;
};

// A full count is shown with this mark after it, and a note under the table.
constexpr char kFullMark = '*';

std::string UsesText(const ReportRow& row) {
  return std::to_string(row.uses) + (row.full ? std::string(1, kFullMark) : std::string());
}

// Wide enough for the longest name and the largest number; where that
// passes kTextWidth the gaps narrow, then the names are cut.
Columns LayOut(const Report& report) {
  Columns c;
  c.rank = std::max(c.rank, std::to_string(report.size()).size());
  c.uses = std::max(c.uses, std::to_string(report.total).size());
  if (report.has_range) c.range = 5;
  ForEachRow(report, [&](const ReportRow& row) {
    c.name = std::max(c.name, row.plain_name().size());
    c.uses = std::max(c.uses, UsesText(row).size());
    c.recent = std::max(c.recent, std::to_string(row.uses_30d).size());
    if (report.has_range) c.range = std::max(c.range, std::to_string(row.uses_in_range).size());
  });
  auto others = [&] {
    return c.rank + c.uses + kShareWidth + kDateWidth + c.recent + 5 * c.gap +
           (c.range > 0 ? c.range + c.gap : 0);
  };
  if (others() + c.name > kTextWidth) c.gap = 1;
  // The numbers of any files that fit in memory leave room for a name.
  if (others() + c.name > kTextWidth) c.name = kTextWidth - std::min(others(), kTextWidth);
  return c;
}

std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The coded name cut after `width` visible characters, its codes kept.
std::string CutCoded(std::string_view name, size_t width) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '`') {
      out += name.substr(i, 2);
      ++i;
      continue;
    }
    if (shown == width) break;
    out += name[i];
    ++shown;
  }
  return out;
}

// Where the table goes: a text or the console.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  virtual void Colour(int colour) = 0;
  virtual void Text(const std::string& ascii) = 0;
  // The name in a column of `width` characters, cut when longer.
  virtual void Name(const ReportRow& row, size_t width) = 0;
  virtual void EndLine() = 0;
};

class SinkTable : public TableWriter {
 public:
  SinkTable(TextSink& out, std::string_view line_end) : out_(out), line_end_(line_end) {}
  void Colour(int) override {}
  void Text(const std::string& ascii) override { out_.Put(ascii); }
  void Name(const ReportRow& row, size_t width) override {
    const std::string_view plain = row.plain_name().substr(0, width);
    out_.Put(SafeUtf8(plain));
    out_.Fill(width - plain.size(), ' ');
  }
  void EndLine() override {
    out_.Put(line_end_);
    out_.LineDone();
  }

 private:
  TextSink& out_;
  std::string_view line_end_;
};

class ConsoleTable : public TableWriter {
 public:
  explicit ConsoleTable(Console& console) : console_(console) {}
  void Colour(int colour) override { console_.SetForeground(colour); }
  void Text(const std::string& ascii) override { console_.Write(ascii); }
  void Name(const ReportRow& row, size_t width) override {
    // Its own call: a lone backquote at its end must not take a character
    // of what follows for its code.
    const size_t shown = std::min(width, row.plain_name().size());
    WriteCoded(console_, SafeCp437(shown < row.plain_name().size() ? CutCoded(row.name, width)
                                                                  : row.name));
    console_.Write(std::string(width - shown, ' '));
  }
  void EndLine() override { console_.EndLine(); }

 private:
  Console& console_;
};

// The colours of the configuration system: names begin in green, as its
// listing shows them; the counts as in the numbers bulletin.
constexpr int kWhite = 15, kGreen = 2, kLightCyan = 11;

void WriteTable(TableWriter& out, const Report& report) {
  const Columns c = LayOut(report);
  const std::string gap(c.gap, ' ');
  const std::string rule = std::string(c.rank, '-') + gap + std::string(c.name, '-') + gap +
                           std::string(c.uses, '-') + gap + std::string(kShareWidth, '-') + gap +
                           std::string(kDateWidth, '-') + gap + std::string(c.recent, '-') +
                           (c.range > 0 ? gap + std::string(c.range, '-') : std::string());
  out.Colour(kWhite);
  if (!report.title.empty()) {
    // Cut to the table's width: it is one line of the header.
    out.Text(SafeUtf8(std::string_view(report.title).substr(0, kTextWidth)));
    out.EndLine();
  }
  out.Text(MadeNote(report));
  out.EndLine();
  out.Text(HistoryNote(report));
  out.EndLine();
  if (report.has_range) {
    out.Text(RangeNote(report));
    out.EndLine();
  }
  out.EndLine();
  out.Text(PadLeft("Rank", c.rank) + gap + PadRight("Module", c.name) + gap +
           PadLeft("Uses", c.uses) + gap + PadLeft("Share", kShareWidth) + gap +
           PadRight("Last used", kDateWidth) + gap + PadLeft("30 days", c.recent) +
           (c.range > 0 ? gap + PadLeft("Range", c.range) : std::string()));
  out.EndLine();
  out.Colour(kGreen);
  out.Text(rule);
  out.EndLine();
  ForEachRow(report, [&](const ReportRow& row) {
    out.Colour(kGreen);
    out.Text(PadLeft(std::to_string(row.rank), c.rank) + gap);
    out.Name(row, c.name);
    out.Colour(kGreen);
    out.Text(gap + PadLeft(UsesText(row), c.uses) + gap);
    out.Colour(kLightCyan);
    out.Text(PadLeft(PercentText(row.tenths) + "%", kShareWidth));
    out.Colour(kGreen);
    out.Text(gap +
             PadRight(row.last_used ? LocalTimeText(*row.last_used).substr(0, kDateWidth)
                                    : std::string(),
                      kDateWidth) +
             gap);
    out.Colour(kLightCyan);
    out.Text(PadLeft(std::to_string(row.uses_30d), c.recent));
    if (c.range > 0) out.Text(gap + PadLeft(std::to_string(row.uses_in_range), c.range));
    out.EndLine();
  });
  out.Colour(kGreen);
  out.Text(rule);
  out.EndLine();
  out.Colour(kWhite);
  out.Text(std::string(c.rank, ' ') + gap + PadRight("Total", c.name) + gap +
           PadLeft(std::to_string(report.total), c.uses) + gap +
           PadLeft(PercentText(report.total > 0 ? 1000 : 0) + "%", kShareWidth));
  out.EndLine();
  if (report.any_full) {
    out.EndLine();
    out.Text(std::string(1, kFullMark) + " " + FullNote());
    out.EndLine();
  }
}

}  // namespace

void PutTextReport(TextSink& out, const Report& report, std::string_view line_end) {
  SinkTable table(out, line_end);
  WriteTable(table, report);
}

void WriteTextReport(Console& console, const Report& report) {
  ConsoleTable table(console);
  WriteTable(table, report);
}

std::string MadeText(const LocalTime& when) {
  std::string text = LocalTimeText(when);
  text[10] = 'T';
  return text;
}

std::string MadeNote(const Report& report) { return "Made " + MadeText(report.made); }

std::string FullNote() {
  return std::to_string(kFullCount) + " is the most a count holds: later uses are not counted";
}

std::string RangeNote(const Report& report) {
  std::string note = "Range: uses";
  if (report.since) note += " from " + LocalTimeText(*report.since).substr(0, 10);
  if (report.until) note += " to " + LocalTimeText(*report.until).substr(0, 10);
  if (report.range_before_history) {
    note += report.history_since ? " (the history begins " +
                                       LocalTimeText(*report.history_since).substr(0, 10) +
                                       "; uses before it are not known)"
                                 : " (there is no history yet)";
  }
  return note;
}

std::string HistoryNote(const Report& report) {
  std::string note = report.history_since ? "History since " + LocalTimeText(*report.history_since)
                                          : std::string("No history yet");
  if (const int64_t damaged = report.history_damaged_lines; damaged > 0) {
    note += " (" + std::to_string(damaged) + (damaged == 1 ? " damaged line" : " damaged lines") +
            " skipped)";
  }
  return note;
}


char* PutNumberAt(char* at, int64_t number) {
  return std::to_chars(at, at + kNumberRoom, number).ptr;
}

char* PutPercentAt(char* at, int tenths) {
  at = PutNumberAt(at, tenths / 10);
  *at++ = '.';
  *at++ = static_cast<char>('0' + tenths % 10);
  return at;
}

char* PutLocalTimeAt(char* at, const LocalTime& when, size_t width) {
  const int fields[] = {when.year, when.month, when.day, when.hour, when.minute, when.second};
  static const char kBetween[] = "-- ::";
  char text[kTimeRoom];
  char* end = text;
  for (int i = 0; i < 6; ++i) {
    int value = fields[i];
    const int digits = i == 0 ? 4 : 2;
    for (int d = digits - 1; d >= 0; --d) {
      end[d] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    end += digits;
    if (i < 5) *end++ = kBetween[i];
  }
  return PutAt(at, std::string_view(text, std::min(width, sizeof text)));
}

void PutNumber(TextSink& out, int64_t number) {
  out.Close(PutNumberAt(out.Open(kNumberRoom), number));
}

void PutPercent(TextSink& out, int tenths) {
  out.Close(PutPercentAt(out.Open(kPercentRoom), tenths));
}

void PutLocalTime(TextSink& out, const LocalTime& when, size_t width) {
  out.Close(PutLocalTimeAt(out.Open(kTimeRoom), when, width));
}

ByteTexts MakeByteTexts(std::string (*text_of)(unsigned char c)) {
  ByteTexts texts{};
  for (int c = 0; c < 256; ++c) {
    const std::string text = text_of(static_cast<unsigned char>(c));
    std::memcpy(texts[c].text, text.data(), std::min(text.size(), sizeof texts[c].text));
    texts[c].size = static_cast<uint8_t>(text.size());
  }
  return texts;
}

void PutUtf8(TextSink& out, std::string_view cp437) {
  // ASCII runs as they are; each byte above them as the few bytes it becomes.
  size_t start = 0;
  for (size_t i = 0; i < cp437.size(); ++i) {
    if (static_cast<unsigned char>(cp437[i]) < 0x80) continue;
    out.Put(cp437.substr(start, i - start));
    out.Put(Cp437ToUtf8(cp437.substr(i, 1)));  // short enough to need no heap
    start = i + 1;
  }
  out.Put(cp437.substr(start));
}

void PutReport(TextSink& out, ReportFormat format, const Report& report,
               std::string_view text_line_end) {
  switch (format) {
    case ReportFormat::kText: PutTextReport(out, report, text_line_end); break;
    case ReportFormat::kCsv: PutCsvReport(out, report); break;
    case ReportFormat::kJson: PutJsonReport(out, report); break;
    case ReportFormat::kHtml: PutHtmlReport(out, report); break;
  }
}

std::string ReportText(ReportFormat format, const Report& report, std::string_view text_line_end) {
  std::string out;
  {
    TextSink sink(out);
    PutReport(sink, format, report, text_line_end);
  }
  return out;
}

}  // namespace ventar
