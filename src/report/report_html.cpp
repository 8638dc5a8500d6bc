// The report as one self-contained HTML page.
#include <algorithm>
#include <array>
#include <cstring>

#include "data/text.h"
#include "history/history.h"
#include "report/report_formats.h"

namespace ventar {
namespace {

// The PC's colours as the page shows them on its dark panel: the dark
// ones lightened toward white, keeping their hue, just far enough to be
// read there (4.5:1), as a terminal's palette does; the light ones as they
// are.
constexpr const char* kPalette[16] = {
    "#000000", "#7D7DD4", "#00AA00", "#00AAAA", "#CD6969", "#C859C8", "#BA7530", "#AAAAAA",
    "#858585", "#7474FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// A name's text before its first colour code: green, as the configuration
// system's listing shows it.
constexpr int kNameColour = 2;

// Code page 437 text as UTF-8 in a page: markup characters and quotes
// escaped, control characters as the PC shows them.
std::string HtmlText(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: {
      const std::string byte(1, static_cast<char>(c));
      return c < 0x20 || c >= 0x7F ? GlyphUtf8(byte) : byte;
    }
  }
}

void PutHtmlText(TextSink& out, std::string_view cp437) {
  out.Close(PutBytesAt(out.Open(kByteRoom * cp437.size()), cp437, HtmlBytes()));
}

// The room a name takes at most in a page: a span for each code.
size_t NameRoom(std::string_view name) { return 32 * name.size(); }

// "<span class="kN">" for colour N, 1 to 15.
char* PutSpanOpenAt(char* at, int colour) {
  at = PutAt(at, "<span class=\"k");
  if (colour >= 10) *at++ = '1';
  *at++ = static_cast<char>('0' + colour % 10);
  return PutAt(at, "\">");
}

// A coded name as a span for each piece of it between its codes, in the
// colour it shows in; codes of no colour change nothing, as on the console.
char* PutNameAt(char* at, std::string_view name) {
  const ByteTexts& texts = HtmlBytes();
  int colour = kNameColour;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] == '`') {
      if (i + 1 < name.size()) {
        if (int next = ColourNumber(name[i + 1]); next != 0) colour = next;
      }
      i += 2;
      continue;
    }
    at = PutSpanOpenAt(at, colour);
    for (; i < name.size() && name[i] != '`'; ++i) at = PutByteAt(at, name[i], texts);
    at = PutAt(at, "</span>");
  }
  return at;
}

void PutStyle(TextSink& out) {
  out.Put("<style>\n");
  out.Put(std::string("body{margin:0;padding:1em;background:") + kPageBackground +
          ";color:#AAAAAA;font:16px/1.5 \"DejaVu Sans Mono\",Consolas,monospace}\n");
  out.Put(std::string("main{background:") + kPanelRgb +
          ";max-width:80em;margin:0 auto;padding:1em 1.5em;border-radius:6px}\n");
  out.Put("h1{color:#FFFFFF;font-size:1.5em;font-weight:normal;margin:0 0 .5em}\n");
  out.Put("h2{color:#FFFFFF;font-size:1em;font-weight:normal;margin:1.5em 0 .3em}\n");
  out.Put("p{margin:.3em 0}\nh1,p{overflow-wrap:anywhere}\n");
  out.Put("table{border-collapse:collapse;margin-top:1.5em}\n");
  out.Put("th,td{padding:.1em .6em;text-align:left;white-space:pre}\n");
  // A long name wraps rather than widen the table past the window.
  out.Put("td:nth-child(2){white-space:pre-wrap;overflow-wrap:anywhere}\n");
  out.Put("th{color:#FFFFFF;border-bottom:1px solid #555555}\n");
  out.Put("tfoot td{color:#FFFFFF;border-top:1px solid #555555}\n");
  out.Put(".n{text-align:right}\n");
  out.Put(".graph{display:grid;grid-template-columns:minmax(auto,max-content) minmax(8em,1fr) "
          "max-content;gap:.2em .8em;align-items:center;margin-top:1em;max-width:60em}\n");
  out.Put(".graph .name{text-align:right;white-space:pre-wrap;overflow-wrap:anywhere}\n");
  out.Put(".graph svg{display:block;width:100%;height:1em}\n");
  out.Put("svg.pic{display:block;width:100%;max-width:30em;height:auto;margin-top:.5em}\n");
  out.Put("svg text{font:15px \"DejaVu Sans Mono\",Consolas,monospace;white-space:pre;"
          "fill:#AAAAAA}\n");
  out.Put(".bar{fill:#55FF55}\n.day{fill:#55FFFF}\n.hour{fill:#FFFF55}\n"
          "svg .h{fill:#FFFFFF}\n.axis{stroke:#555555}\n");
  for (int colour = 1; colour < 16; ++colour) {
    const std::string k = ".k" + std::to_string(colour);
    out.Put(k + "{color:" + kPalette[colour] + "}svg " + k + "{fill:" + kPalette[colour] + "}\n");
  }
  // A phone: the table's rows become blocks, each cell on a line of its
  // own after the name of its column, and long names wrap.
  out.Put("@media (max-width:40em){body{padding:.5em;font-size:15px}main{padding:.5em .8em}"
          "table,tbody,tfoot,tr,td{display:block}thead{display:none}"
          "table{margin-top:1em}tr{padding:.4em 0;border-bottom:1px solid #555555}"
          "td{display:inline-block;padding:0;margin-right:1.2em;white-space:pre-wrap;"
          "overflow-wrap:anywhere;text-align:left}td:nth-child(2){display:block}"
          "td.n{text-align:left}td:empty{display:none}tfoot td{border:0}"
          ".graph{grid-template-columns:1fr max-content;gap:0 .6em}"
          ".graph .name{grid-column:1/3;text-align:left;margin-top:.3em}");
  static const char* const kHeads[] = {"Rank ", "", "Uses ", "Share ", "Last used ", "7 days ",
                                       "30 days ", "Range "};
  for (int i = 0; i < 8; ++i) {
    if (kHeads[i][0] == '\0') continue;
    out.Put("tbody td:nth-child(" + std::to_string(i + 1) + ")::before{content:\"" + kHeads[i] +
            "\";color:#FFFFFF}");
  }
  out.Put("}\n</style>\n");
}

// The bar graph: a row for each module, its name, its bar in proportion
// to the most used module's count, and its figures; the bar an inline SVG
// of its own that stretches with the page, so that the graph reflows on a
// phone instead of shrinking. The history is in the table.
constexpr int64_t kBarScale = 1000;  // the bar's viewBox width
constexpr int kCharWidth = 9;        // 15px of a monospace font

// A text of a picture: ends at `x` when `ends_at_x`, else begins there.
void PutGraphText(TextSink& out, int64_t x, int64_t baseline, bool ends_at_x,
                  const char* attributes, const std::string& text) {
  out.Put("<text x=\"");
  PutNumber(out, x);
  out.Put("\" y=\"");
  PutNumber(out, baseline);
  out.Put(ends_at_x ? "\" text-anchor=\"end\"" : "\"");
  out.Put(attributes);
  out.Put('>');
  out.Put(text);
  out.Put("</text>");
}

void PutSvgStart(TextSink& out, int64_t width, int64_t height, const char* label,
                 const char* cls) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  out.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"" + std::string(cls) + "\" width=\"" +
          w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
          "\" role=\"img\" aria-label=\"" + label + "\">\n");
}

void PutRect(TextSink& out, const char* cls, int64_t x, int64_t y, int64_t width, int64_t height) {
  out.Put("<rect class=\"");
  out.Put(cls);
  out.Put("\" x=\"");
  PutNumber(out, x);
  out.Put("\" y=\"");
  PutNumber(out, y);
  out.Put("\" width=\"");
  PutNumber(out, width);
  out.Put("\" height=\"");
  PutNumber(out, height);
  out.Put('"');
}

void PutGraph(TextSink& out, const Report& report) {
  const int64_t most = std::max<int64_t>(report.most_uses, 1);
  out.Put("<div class=\"graph\" role=\"img\" aria-label=\"Uses per module\">\n");
  ForEachRow(report, [&](const ReportRow& row) {
    const int64_t bar = std::max<int64_t>(row.uses, 0) * kBarScale / most;
    char* at = out.Open(512 + NameRoom(row.name) + kByteRoom * row.name.size());
    at = PutAt(at, "<div class=\"name\">");
    at = PutNameAt(at, row.name);
    at = PutAt(at, "</div><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 16\" "
                   "preserveAspectRatio=\"none\" aria-hidden=\"true\"><rect class=\"bar\" "
                   "x=\"0\" y=\"0\" width=\"");
    at = PutNumberAt(at, bar);
    at = PutAt(at, "\" height=\"16\"><title>");
    at = PutPlainBytesAt(at, row.name, HtmlBytes());
    at = PutAt(at, ": ");
    // The figures twice: in the bar's title and beside it.
    char* const figures = at;
    at = PutNumberAt(at, row.uses);
    at = PutAt(at, " (");
    at = PutPercentAt(at, row.tenths);
    at = PutAt(at, "%)");
    const size_t figures_size = static_cast<size_t>(at - figures);
    at = PutAt(at, "</title></rect></svg><div class=\"figures\">");
    std::memcpy(at, figures, figures_size);
    at += figures_size;
    if (row.full) *at++ = '*';
    at = PutAt(at, "</div>\n");
    out.Close(at);
    out.LineDone();
  }, kRowCountOnly);
  out.Put("</div>\n");
}

// A column picture of `counts`, one column each, the highest reaching the
// top; `label(i)` names the columns that get a label under them, empty
// for the others.
template <size_t N, typename Label>
void PutColumns(TextSink& out, const std::array<int64_t, N>& counts, const char* cls,
                const char* what, Label label) {
  // Both pictures as wide, so that a page shows their texts alike.
  constexpr int64_t kPlot = 360, kColumn = kPlot / static_cast<int64_t>(N);
  constexpr int64_t kLeft = 6 * kCharWidth, kTop = 10, kTall = 120;
  const int64_t width = kLeft + kPlot + 2 * kCharWidth;
  const int64_t height = kTop + kTall + 26;
  int64_t most = 0;
  for (int64_t c : counts) most = std::max(most, c);
  PutSvgStart(out, width, height, what, "pic");
  PutGraphText(out, kLeft - 6, kTop + 10, true, "", std::to_string(most));
  PutGraphText(out, kLeft - 6, kTop + kTall, true, "", "0");
  out.Put("<line class=\"axis\" x1=\"" + std::to_string(kLeft - 2) + "\" y1=\"" +
          std::to_string(kTop + kTall) + "\" x2=\"" + std::to_string(width - kCharWidth) +
          "\" y2=\"" + std::to_string(kTop + kTall) + "\"/>\n");
  for (size_t i = 0; i < N; ++i) {
    const int64_t tall = most > 0 ? counts[i] * kTall / most : 0;
    const int64_t x = kLeft + static_cast<int64_t>(i) * kColumn;
    const std::string name = label(i, true);
    PutRect(out, cls, x + 1, kTop + kTall - tall, kColumn - 2, tall);
    out.Put("><title>" + label(i, false) + ": ");
    PutNumber(out, counts[i]);
    out.Put(counts[i] == 1 ? " use" : " uses");
    out.Put("</title></rect>");
    // The last label ends under its column, so that it stays inside.
    if (!name.empty()) {
      const bool last = i + 1 == N;
      PutGraphText(out, last ? x + kColumn : x, kTop + kTall + 18, last, "", name);
    }
    out.Put('\n');
  }
  out.Put("</svg>\n");
}

void PutPictures(TextSink& out, const Report& report) {
  const int64_t today = CivilDay(report.made);
  auto day_text = [&](size_t i) {
    return LocalTimeText(DateOfDay(today - static_cast<int64_t>(kHistoryDays - 1 - i)))
        .substr(0, 10);
  };
  out.Put("<h2>Uses per day, the last 30 days</h2>\n");
  PutColumns(out, report.per_day, "day", "Uses per day over the last 30 days",
             [&](size_t i, bool under) {
               // Under the first and the last day: their dates, as MM-DD.
               if (!under) return day_text(i);
               return i == 0 || i == kHistoryDays - 1 ? day_text(i).substr(5) : std::string();
             });
  out.Put("<h2>Uses by hour of the day</h2>\n");
  PutColumns(out, report.per_hour, "hour", "Uses by hour of the day",
             [&](size_t i, bool under) {
               std::string hour = (i < 10 ? "0" : "") + std::to_string(i);
               if (!under) return hour + ":00";
               return i % 6 == 0 ? hour : std::string();
             });
}

void PutTable(TextSink& out, const Report& report) {
  out.Put(
      "<table>\n<thead><tr><th class=\"n\">Rank</th><th>Module</th><th class=\"n\">Uses</th>"
      "<th class=\"n\">Share</th><th>Last used</th><th class=\"n\">7 days</th>"
      "<th class=\"n\">30 days</th>");
  if (report.has_range) out.Put("<th class=\"n\">Range</th>");
  out.Put("</tr></thead>\n<tbody>\n");
  ForEachRow(report, [&](const ReportRow& row) {
    char* at = out.Open(512 + NameRoom(row.name));
    at = PutAt(at, "<tr><td class=\"n\">");
    at = PutNumberAt(at, row.rank);
    at = PutAt(at, "</td><td>");
    at = PutNameAt(at, row.name);
    at = PutAt(at, "</td><td class=\"n\">");
    at = PutNumberAt(at, row.uses);
    if (row.full) at = PutAt(at, "<abbr title=\"the most a count holds\">*</abbr>");
    at = PutAt(at, "</td><td class=\"n\">");
    at = PutPercentAt(at, row.tenths);
    at = PutAt(at, "%</td><td>");
    if (row.last_used) at = PutLocalTimeAt(at, *row.last_used);
    at = PutAt(at, "</td><td class=\"n\">");
    at = PutNumberAt(at, row.uses_7d);
    at = PutAt(at, "</td><td class=\"n\">");
    at = PutNumberAt(at, row.uses_30d);
    if (report.has_range) {
      at = PutAt(at, "</td><td class=\"n\">");
      at = PutNumberAt(at, row.uses_in_range);
    }
    at = PutAt(at, "</td></tr>\n");
    out.Close(at);
    out.LineDone();
  }, kRowWithoutPlainName);
  out.Put("</tbody>\n<tfoot><tr><td></td><td>Total</td><td class=\"n\">" +
          std::to_string(report.total) + "</td><td class=\"n\">" +
          PercentText(report.total > 0 ? 1000 : 0) + "%</td><td></td><td></td><td></td>" +
          (report.has_range ? "<td></td>" : "") + "</tr></tfoot>\n</table>\n");
}

}  // namespace

const char* PaletteRgb(int colour) { return kPalette[colour & 15]; }

const ByteTexts& HtmlBytes() {
  static const ByteTexts texts = MakeByteTexts(HtmlText);
  return texts;
}

void PutHtmlReport(TextSink& out, const Report& report) {
  out.Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  // The board's name, its markup escaped, or the program's.
  auto put_heading = [&] {
    if (report.title.empty()) {
      out.Put("Ventar");
    } else {
      PutHtmlText(out, report.title);
    }
    out.Put(" - In-Game Module Uses");
  };
  out.Put("<title>");
  put_heading();
  out.Put("</title>\n");
  PutStyle(out);
  out.Put("</head>\n<body>\n<main>\n<h1>");
  put_heading();
  out.Put("</h1>\n");
  out.Put("<p>" + MadeNote(report) + ".</p>\n");
  const size_t modules = report.size();
  if (modules == 0) {
    out.Put("<p>No module has been recorded yet.</p>\n");
  } else {
    out.Put("<p>" + std::to_string(report.total) + (report.total == 1 ? " use" : " uses") + " of " +
            std::to_string(modules) + (modules == 1 ? " module" : " modules") + ".</p>\n");
  }
  out.Put("<p>" + HistoryNote(report) + ".</p>\n");
  if (report.has_range) out.Put("<p>" + RangeNote(report) + ".</p>\n");
  if (modules > 0) PutGraph(out, report);
  PutTable(out, report);
  if (report.any_full) {
    out.Put("<p>* " + FullNote() + ".</p>\n");
  }
  if (modules > 0 && report.history_since) PutPictures(out, report);
  out.Put("</main>\n</body>\n</html>\n");
}

}  // namespace ventar
