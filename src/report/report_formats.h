// The report in its four forms. Names reach CSV, JSON and HTML as UTF-8;
// CSV ends its lines with CR LF, the text with the host's line end (CR LF
// on Windows, as its text files have it), JSON and HTML with LF alone.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "data/text_sink.h"
#include "platform/platform.h"
#include "report/report_rows.h"

namespace ventar {

enum class ReportFormat { kText, kCsv, kJson, kHtml };

// Under a line that tells from when the history runs, a table of at most
// 79 columns with a total line, names without their colour codes; UTF-8.
// Each line ends with `line_end`.
void PutTextReport(TextSink& out, const Report& report, std::string_view line_end = "\n");
// The same table on the console, the names in their colours.
void WriteTextReport(Console& console, const Report& report);
// RFC 4180 with CR LF:
// rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d.
void PutCsvReport(TextSink& out, const Report& report);
// {"total": N, "history_since": ".."|null, "history_damaged_lines": N,
// "modules": [{"rank": .., "name": .., "plain_name": .., "uses": ..,
// "percent": .., "last_used": ".."|null, "uses_7d": .., "uses_30d": ..}, ...]}
void PutJsonReport(TextSink& out, const Report& report);
// One page without script or outside resource, readable on a phone: a bar
// graph in inline SVG, the table, and two pictures of the history (uses
// per day over the last 30 days, uses by hour of the day), the names in the
// game's colours on a dark panel.
void PutHtmlReport(TextSink& out, const Report& report);

// "History since 2024-03-01 09:05:00", or "No history yet", with the
// damaged lines skipped when there are any.
std::string HistoryNote(const Report& report);
// "Made 2024-03-31T12:00:00": ISO 8601, local time.
std::string MadeNote(const Report& report);
std::string MadeText(const LocalTime& when);
// What the dates asked for are, and whether the history reaches back to
// them: "Range: uses from 2024-03-01 to 2024-03-31".
std::string RangeNote(const Report& report);
// What a count of 32767 means.
std::string FullNote();

// A number, and a share of tenths with one decimal ("45.6").
void PutNumber(TextSink& out, int64_t number);
void PutPercent(TextSink& out, int tenths);
// A time as LocalTimeText has it ("2024-03-01 09:05:00"), its first
// `width` characters.
void PutLocalTime(TextSink& out, const LocalTime& when, size_t width = 19);
// Code page 437 text as UTF-8.
void PutUtf8(TextSink& out, std::string_view cp437);

// The rows of a long report are written straight into room opened in the
// sink (TextSink::Open, PutAt); each of these returns the end of what it
// wrote.
inline constexpr size_t kNumberRoom = 20;   // "-9223372036854775808"
inline constexpr size_t kPercentRoom = 13;  // "214748364.7"
inline constexpr size_t kTimeRoom = 19;
char* PutNumberAt(char* at, int64_t number);
char* PutPercentAt(char* at, int tenths);
char* PutLocalTimeAt(char* at, const LocalTime& when, size_t width = 19);

// What each byte of code page 437 becomes in a form: at most 7 bytes, so
// that an entry goes out as one copy of 8.
struct ByteText {
  char text[7];
  uint8_t size;
};
using ByteTexts = std::array<ByteText, 256>;
inline constexpr size_t kByteRoom = sizeof(ByteText);  // room a byte of text
// Markup characters and quotes as entities, control characters as the PC
// shows them, the rest as UTF-8.
const ByteTexts& HtmlBytes();
// Quotes, backslashes and control characters escaped, the rest as UTF-8.
const ByteTexts& JsonBytes();
inline char* PutByteAt(char* at, char c, const ByteTexts& texts) {
  const ByteText& text = texts[static_cast<unsigned char>(c)];
  std::memcpy(at, &text, sizeof text);
  return at + text.size;
}
inline char* PutBytesAt(char* at, std::string_view cp437, const ByteTexts& texts) {
  for (char c : cp437) at = PutByteAt(at, c, texts);
  return at;
}
// The name's bytes without its colour codes, as StripCodes leaves them (a
// backquote and the byte after it go), each through `texts`.
inline char* PutPlainBytesAt(char* at, std::string_view name, const ByteTexts& texts) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '`') {
      ++i;
      continue;
    }
    at = PutByteAt(at, name[i], texts);
  }
  return at;
}
// The table of what `text_of` makes of each byte.
ByteTexts MakeByteTexts(std::string (*text_of)(unsigned char c));

void PutReport(TextSink& out, ReportFormat format, const Report& report,
               std::string_view text_line_end = "\n");
// The whole report in one text, as the tests and the fuzz target want it.
std::string ReportText(ReportFormat format, const Report& report,
                       std::string_view text_line_end = "\n");

// The PC's 16 text colours as the page shows them ("#RRGGBB") on its
// panel, each readable there.
const char* PaletteRgb(int colour);
inline constexpr char kPageBackground[] = "#000000";
inline constexpr char kPanelRgb[] = "#1C1C1C";

}  // namespace ventar
