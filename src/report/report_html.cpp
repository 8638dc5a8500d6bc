// The report as one self-contained HTML page.
#include <algorithm>
#include <utility>
#include <vector>

#include "data/text.h"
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

void PutEscaped(TextSink& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&': out.Put("&amp;"); break;
      case '<': out.Put("&lt;"); break;
      case '>': out.Put("&gt;"); break;
      case '"': out.Put("&quot;"); break;
      case '\'': out.Put("&#39;"); break;
      default: out.Put(c);
    }
  }
}

struct Piece {
  int colour;
  std::string text;  // code page 437
};

// The pieces of a coded name, each with the colour it shows in; codes of
// no colour change nothing, as on the console.
std::vector<Piece> ColouredPieces(std::string_view name) {
  std::vector<Piece> pieces;
  int colour = kNameColour;
  for (;;) {
    const size_t tick = name.find('`');
    const std::string_view text = name.substr(0, tick);
    if (!text.empty()) pieces.push_back({colour, std::string(text)});
    if (tick == std::string_view::npos || tick + 1 >= name.size()) return pieces;
    if (int next = ColourNumber(name[tick + 1]); next != 0) colour = next;
    name.remove_prefix(tick + 2);
  }
}

void PutColourClass(TextSink& out, int colour) {
  out.Put(" class=\"k");
  out.Put(std::to_string(colour));
  out.Put('"');
}

void PutTableName(TextSink& out, std::string_view name) {
  for (const Piece& piece : ColouredPieces(name)) {
    out.Put("<span");
    PutColourClass(out, piece.colour);
    out.Put('>');
    PutEscaped(out, GlyphUtf8(piece.text));
    out.Put("</span>");
  }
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
  out.Put(".bar{fill:#55FF55}\n");
  for (int colour = 1; colour < 16; ++colour) {
    const std::string k = ".k" + std::to_string(colour);
    out.Put(k + "{color:" + kPalette[colour].rgb + "}svg " + k + "{fill:" + kPalette[colour].rgb +
            "}\n");
    if (kPalette[colour].needs_backing) out.Put("span" + k + "{background:" + kBackingRgb + "}\n");
  }
  out.Put("</style>\n");
}

// Bars in proportion to the most used module's count. The labels are
// laid out as a monospace font has it, each piece of a name in a text of
// its own, stretched to its characters' width, so that a dark piece can
// have its backing behind exactly its own characters.
constexpr int64_t kBarWidth = 480;
constexpr int kRowHeight = 22;
constexpr int kCharWidth = 9;  // 15px of a monospace font

void PutGraphLabel(TextSink& out, const ReportRow& row, int64_t label_end,
                   const std::string& baseline) {
  int64_t x = label_end - static_cast<int64_t>(row.plain_name.size()) * kCharWidth;
  for (const Piece& piece : ColouredPieces(row.name)) {
    const int64_t width = static_cast<int64_t>(piece.text.size()) * kCharWidth;
    out.Put("<text x=\"" + std::to_string(x) + "\" y=\"" + baseline + "\" textLength=\"" +
            std::to_string(width) + "\" lengthAdjust=\"spacingAndGlyphs\"");
    PutColourClass(out, piece.colour);
    if (kPalette[piece.colour].needs_backing) out.Put(" filter=\"url(#backing)\"");
    out.Put('>');
    PutEscaped(out, GlyphUtf8(piece.text));
    out.Put("</text>");
    x += width;
  }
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
  const int64_t width = bar_start + kBarWidth + 20 * kCharWidth;
  const int64_t height = static_cast<int64_t>(report.rows.size()) * kRowHeight + 8;
  const std::string w = std::to_string(width), h = std::to_string(height);
  out.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
          "\" viewBox=\"0 0 " + w + " " + h + "\" role=\"img\" aria-label=\"Uses per module\">\n");
  // A box of the backing colour behind whatever it is given.
  out.Put(std::string("<defs><filter id=\"backing\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">"
                      "<feFlood flood-color=\"") +
          kBackingRgb + "\"/><feComposite in=\"SourceGraphic\"/></filter></defs>\n");
  for (const ReportRow& row : report.rows) {
    const int64_t top = static_cast<int64_t>(row.rank - 1) * kRowHeight + 4;
    const int64_t bar = std::max<int64_t>(row.uses, 0) * kBarWidth / most;
    const std::string baseline = std::to_string(top + 15);
    const std::string figures = std::to_string(row.uses) + " (" + PercentText(row.tenths) + "%)";
    PutGraphLabel(out, row, label_end, baseline);
    out.Put("<rect class=\"bar\" x=\"" + std::to_string(bar_start) + "\" y=\"" +
            std::to_string(top + 3) + "\" width=\"" + std::to_string(bar) +
            "\" height=\"16\"><title>");
    PutEscaped(out, GlyphUtf8(row.plain_name));
    out.Put(": " + figures + "</title></rect><text x=\"" +
            std::to_string(bar_start + bar + 8) + "\" y=\"" + baseline + "\">" + figures +
            "</text>\n");
    out.LineDone();
  }
  out.Put("</svg>\n");
}

void PutTable(TextSink& out, const Report& report) {
  out.Put("<table>\n<thead><tr><th class=\"n\">Rank</th><th>Module</th><th class=\"n\">Uses</th>"
          "<th class=\"n\">Share</th></tr></thead>\n<tbody>\n");
  for (const ReportRow& row : report.rows) {
    out.Put("<tr><td class=\"n\">" + std::to_string(row.rank) + "</td><td>");
    PutTableName(out, row.name);
    out.Put("</td><td class=\"n\">" + std::to_string(row.uses) + "</td><td class=\"n\">" +
            PercentText(row.tenths) + "%</td></tr>\n");
    out.LineDone();
  }
  out.Put("</tbody>\n<tfoot><tr><td></td><td>Total</td><td class=\"n\">" +
          std::to_string(report.total) + "</td><td class=\"n\">" +
          PercentText(report.total > 0 ? 1000 : 0) + "%</td></tr></tfoot>\n</table>\n");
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
    out.Put("<p>" + std::to_string(report.total) + (report.total == 1 ? " use" : " uses") +
            " of " + std::to_string(modules) + (modules == 1 ? " module" : " modules") +
            ".</p>\n");
    PutGraph(out, report);
  }
  PutTable(out, report);
  out.Put("</body>\n</html>\n");
}

}  // namespace ventar
