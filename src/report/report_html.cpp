// The report as one self-contained HTML page.
#include <algorithm>

#include "data/text.h"
#include "history/history.h"
#include "report/report_formats.h"

namespace ventar {
namespace {

struct PaletteColour {
  const char* rgb;
  bool needs_backing;  // under 4.5:1 against the black page
};

constexpr PaletteColour kPalette[16] = {
    {"#000000", true},  {"#0000AA", true},  {"#00AA00", false}, {"#00AAAA", false},
    {"#AA0000", true},  {"#AA00AA", true},  {"#AA5500", true},  {"#AAAAAA", false},
    {"#555555", true},  {"#5555FF", true},  {"#55FF55", false}, {"#55FFFF", false},
    {"#FF5555", false}, {"#FF55FF", false}, {"#FFFF55", false}, {"#FFFFFF", false},
};

// A name's text before its first colour code: green, as the configuration
// system's listing shows it.
constexpr int kNameColour = 2;

// Code page 437 text as UTF-8 in a page: markup characters and quotes
// escaped, control characters as the PC shows them.
void PutHtmlText(TextSink& out, std::string_view cp437) {
  for (const char c : cp437) {
    switch (c) {
      case '&': out.Put("&amp;"); break;
      case '<': out.Put("&lt;"); break;
      case '>': out.Put("&gt;"); break;
      case '"': out.Put("&quot;"); break;
      case '\'': out.Put("&#39;"); break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out.Put(c);
        } else {
          out.Put(GlyphUtf8(std::string_view(&c, 1)));
        }
    }
  }
}

// Calls `piece(colour, text)` for each piece of a coded name in the colour
// it shows in; codes of no colour change nothing, as on the console.
template <typename Piece>
void ForEachPiece(std::string_view name, Piece piece) {
  int colour = kNameColour;
  for (;;) {
    const size_t tick = name.find('`');
    const std::string_view text = name.substr(0, tick);
    if (!text.empty()) piece(colour, text);
    if (tick == std::string_view::npos || tick + 1 >= name.size()) return;
    if (int next = ColourNumber(name[tick + 1]); next != 0) colour = next;
    name.remove_prefix(tick + 2);
  }
}

void PutColourClass(TextSink& out, int colour) {
  out.Put(" class=\"k");
  PutNumber(out, colour);
  out.Put('"');
}

void PutTableName(TextSink& out, std::string_view name) {
  ForEachPiece(name, [&](int colour, std::string_view text) {
    out.Put("<span");
    PutColourClass(out, colour);
    out.Put('>');
    PutHtmlText(out, text);
    out.Put("</span>");
  });
}

void PutStyle(TextSink& out) {
  out.Put("<style>\n");
  out.Put(std::string("body{margin:2em;background:") + kPageBackground +
          ";color:#AAAAAA;font:16px/1.5 \"DejaVu Sans Mono\",Consolas,monospace}\n");
  out.Put("h1{color:#FFFFFF;font-size:1.5em;font-weight:normal}\n");
  out.Put("table{border-collapse:collapse;margin-top:2em}\n");
  out.Put("th,td{padding:.1em .8em;text-align:left;white-space:pre}\n");
  out.Put("th{color:#FFFFFF;border-bottom:1px solid #555555}\n");
  out.Put("tfoot td{color:#FFFFFF;border-top:1px solid #555555}\n");
  out.Put(".n{text-align:right}\n");
  out.Put("svg{display:block;max-width:100%;height:auto}\n");
  out.Put("svg text{font:15px \"DejaVu Sans Mono\",Consolas,monospace;white-space:pre;"
          "fill:#AAAAAA}\n");
  out.Put(".bar{fill:#55FF55}\nsvg .h{fill:#FFFFFF}\n");
  for (int colour = 1; colour < 16; ++colour) {
    const std::string k = ".k" + std::to_string(colour);
    out.Put(k + "{color:" + kPalette[colour].rgb + "}svg " + k + "{fill:" + kPalette[colour].rgb +
            "}\n");
    if (kPalette[colour].needs_backing) out.Put("span" + k + "{background:" + kBackingRgb + "}\n");
  }
  out.Put("</style>\n");
}

// Bars in proportion to the most used module's count, and beside them
// the history's columns under their heads. The labels are laid out as a
// monospace font has it, each piece of a name in a text of its own,
// stretched to its characters' width, so that a dark piece can have its
// backing behind exactly its own characters.
constexpr int64_t kBarWidth = 360;
constexpr int kRowHeight = 22;
constexpr int kCharWidth = 9;  // 15px of a monospace font

void PutGraphLabel(TextSink& out, const ReportRow& row, int64_t label_end, int64_t baseline) {
  int64_t x = label_end - static_cast<int64_t>(row.plain_name.size()) * kCharWidth;
  ForEachPiece(row.name, [&](int colour, std::string_view text) {
    const int64_t width = static_cast<int64_t>(text.size()) * kCharWidth;
    out.Put("<text x=\"");
    PutNumber(out, x);
    out.Put("\" y=\"");
    PutNumber(out, baseline);
    out.Put("\" textLength=\"");
    PutNumber(out, width);
    out.Put("\" lengthAdjust=\"spacingAndGlyphs\"");
    PutColourClass(out, colour);
    if (kPalette[colour].needs_backing) out.Put(" filter=\"url(#backing)\"");
    out.Put('>');
    PutHtmlText(out, text);
    out.Put("</text>");
    x += width;
  });
}

// A text of the graph: a number ends at `x`, a date or a head begins there.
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

void PutGraph(TextSink& out, const Report& report) {
  size_t longest = 1;
  int64_t most = 1;
  for (const ReportRow& row : report.rows) {
    longest = std::max(longest, row.plain_name.size());
    most = std::max<int64_t>(most, row.uses);
  }
  const int64_t label_end = static_cast<int64_t>(longest) * kCharWidth + 4;
  const int64_t bar_start = label_end + 10;
  // After the figures of the longest bar ("32767 (100.0%)"): the counts of
  // 7 and of 30 days, ending under their heads, then the last use's date.
  const int64_t figures_end = bar_start + kBarWidth + 8 + 14 * kCharWidth;
  const int64_t week_end = figures_end + 8 * kCharWidth;
  const int64_t month_end = week_end + 9 * kCharWidth;
  const int64_t last_start = month_end + 2 * kCharWidth;
  const int64_t width = last_start + 10 * kCharWidth + 4;
  const int64_t height = static_cast<int64_t>(report.rows.size() + 1) * kRowHeight + 8;
  const std::string w = std::to_string(width), h = std::to_string(height);
  out.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
          "\" viewBox=\"0 0 " + w + " " + h + "\" role=\"img\" aria-label=\"Uses per module\">\n");
  // A box of the backing colour behind whatever it is given.
  out.Put(std::string("<defs><filter id=\"backing\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">"
                      "<feFlood flood-color=\"") +
          kBackingRgb + "\"/><feComposite in=\"SourceGraphic\"/></filter></defs>\n");
  PutGraphText(out, week_end, 19, true, " class=\"h\"", "7 days");
  PutGraphText(out, month_end, 19, true, " class=\"h\"", "30 days");
  PutGraphText(out, last_start, 19, false, " class=\"h\"", "Last used");
  out.Put('\n');
  for (const ReportRow& row : report.rows) {
    const int64_t top = static_cast<int64_t>(row.rank) * kRowHeight + 4;
    const int64_t bar = std::max<int64_t>(row.uses, 0) * kBarWidth / most;
    auto put_figures = [&] {
      PutNumber(out, row.uses);
      out.Put(" (");
      PutPercent(out, row.tenths);
      out.Put("%)");
    };
    PutGraphLabel(out, row, label_end, top + 15);
    out.Put("<rect class=\"bar\" x=\"");
    PutNumber(out, bar_start);
    out.Put("\" y=\"");
    PutNumber(out, top + 3);
    out.Put("\" width=\"");
    PutNumber(out, bar);
    out.Put("\" height=\"16\"><title>");
    PutHtmlText(out, row.plain_name);
    out.Put(": ");
    put_figures();
    out.Put("</title></rect><text x=\"");
    PutNumber(out, bar_start + bar + 8);
    out.Put("\" y=\"");
    PutNumber(out, top + 15);
    out.Put("\">");
    put_figures();
    out.Put("</text>");
    PutGraphText(out, week_end, top + 15, true, "", std::to_string(row.uses_7d));
    PutGraphText(out, month_end, top + 15, true, "", std::to_string(row.uses_30d));
    if (row.last_used) {
      PutGraphText(out, last_start, top + 15, false, "",
                   LocalTimeText(*row.last_used).substr(0, 10));
    }
    out.Put('\n');
    out.LineDone();
  }
  out.Put("</svg>\n");
}

void PutTable(TextSink& out, const Report& report) {
  out.Put(
      "<table>\n<thead><tr><th class=\"n\">Rank</th><th>Module</th><th class=\"n\">Uses</th>"
      "<th class=\"n\">Share</th><th>Last used</th><th class=\"n\">7 days</th>"
      "<th class=\"n\">30 days</th></tr></thead>\n<tbody>\n");
  for (const ReportRow& row : report.rows) {
    out.Put("<tr><td class=\"n\">");
    PutNumber(out, static_cast<int64_t>(row.rank));
    out.Put("</td><td>");
    PutTableName(out, row.name);
    out.Put("</td><td class=\"n\">");
    PutNumber(out, row.uses);
    out.Put("</td><td class=\"n\">");
    PutPercent(out, row.tenths);
    out.Put("%</td><td>");
    if (row.last_used) out.Put(LocalTimeText(*row.last_used));
    out.Put("</td><td class=\"n\">");
    PutNumber(out, row.uses_7d);
    out.Put("</td><td class=\"n\">");
    PutNumber(out, row.uses_30d);
    out.Put("</td></tr>\n");
    out.LineDone();
  }
  out.Put("</tbody>\n<tfoot><tr><td></td><td>Total</td><td class=\"n\">" +
          std::to_string(report.total) + "</td><td class=\"n\">" +
          PercentText(report.total > 0 ? 1000 : 0) +
          "%</td><td></td><td></td><td></td></tr></tfoot>\n</table>\n");
}

}  // namespace

const char* PaletteRgb(int colour) { return kPalette[colour & 15].rgb; }
bool PaletteNeedsBacking(int colour) { return kPalette[colour & 15].needs_backing; }

void PutHtmlReport(TextSink& out, const Report& report) {
  const char* title = "Ventar - In-Game Module Uses";
  out.Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out.Put(std::string("<title>") + title + "</title>\n");
  PutStyle(out);
  out.Put(std::string("</head>\n<body>\n<h1>") + title + "</h1>\n");
  const size_t modules = report.rows.size();
  if (modules == 0) {
    out.Put("<p>No module has been recorded yet.</p>\n");
  } else {
    out.Put("<p>" + std::to_string(report.total) + (report.total == 1 ? " use" : " uses") + " of " +
            std::to_string(modules) + (modules == 1 ? " module" : " modules") + ".</p>\n");
  }
  out.Put("<p>" + HistoryNote(report) + ".</p>\n");
  if (modules > 0) PutGraph(out, report);
  PutTable(out, report);
  out.Put("</body>\n</html>\n");
}

}  // namespace ventar
