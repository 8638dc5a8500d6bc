// The report as CSV and JSON: one record of a row's eight fields, in the
// quoting of each.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "history/history.h"
#include "platform/cp437.h"
#include "report/report_formats.h"

namespace ventar {
namespace {

void PutCsvField(TextSink& out, std::string_view utf8) {
  bool quoted = !utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ');
  for (unsigned char c : utf8) {
    if (c == '"' || c == ',' || c < 0x20 || c == 0x7F) quoted = true;
  }
  if (!quoted) {
    out.Put(utf8);
    return;
  }
  out.Put('"');
  for (char c : utf8) {
    if (c == '"') out.Put('"');
    out.Put(c);
  }
  out.Put('"');
}

void PutJsonString(TextSink& out, std::string_view utf8) {
  out.Put('"');
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out.Put("\\\""); break;
      case '\\': out.Put("\\\\"); break;
      case '\n': out.Put("\\n"); break;
      case '\r': out.Put("\\r"); break;
      case '\t': out.Put("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out.Put(escape);
        } else {
          out.Put(static_cast<char>(c));
        }
    }
  }
  out.Put('"');
}

// The eight fields of a row, each after its text of `before`; the names
// through `put_name`, the last use through `put_time`.
void PutRecord(TextSink& out, const ReportRow& row, const char* const (&before)[8],
               void (*put_name)(TextSink&, std::string_view),
               void (*put_time)(TextSink&, const std::optional<LocalTime>&)) {
  out.Put(before[0]);
  PutNumber(out, static_cast<int64_t>(row.rank));
  out.Put(before[1]);
  put_name(out, Cp437ToUtf8(row.name));
  out.Put(before[2]);
  put_name(out, Cp437ToUtf8(row.plain_name));
  out.Put(before[3]);
  PutNumber(out, row.uses);
  out.Put(before[4]);
  PutPercent(out, row.tenths);
  out.Put(before[5]);
  put_time(out, row.last_used);
  out.Put(before[6]);
  PutNumber(out, row.uses_7d);
  out.Put(before[7]);
  PutNumber(out, row.uses_30d);
}

// Empty in CSV, null in JSON when there is none.
void PutCsvTime(TextSink& out, const std::optional<LocalTime>& when) {
  if (when) out.Put(LocalTimeText(*when));
}

void PutJsonTime(TextSink& out, const std::optional<LocalTime>& when) {
  out.Put(when ? "\"" + LocalTimeText(*when) + "\"" : std::string("null"));
}

}  // namespace

void PutCsvReport(TextSink& out, const Report& report) {
  static const char* const kBefore[8] = {"", ",", ",", ",", ",", ",", ",", ","};
  out.Put("rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,"
          "uses_in_range,range_complete\r\n");
  // The time of making on every row, so that each row stands alone; the
  // range's fields are empty without one.
  const std::string complete = report.range_before_history ? "false" : "true";
  for (const ReportRow& row : report.rows) {
    PutRecord(out, row, kBefore, PutCsvField, PutCsvTime);
    out.Put(row.full ? ",true," : ",false,");
    out.Put(MadeText(report.made));
    out.Put(',');
    if (report.has_range) {
      PutNumber(out, row.uses_in_range);
      out.Put(',');
      out.Put(complete);
    } else {
      out.Put(',');
    }
    out.Put("\r\n");
    out.LineDone();
  }
}

void PutJsonReport(TextSink& out, const Report& report) {
  static const char* const kBefore[8] = {
      "  {\"rank\": ",   ", \"name\": ",      ", \"plain_name\": ", ", \"uses\": ",
      ", \"percent\": ", ", \"last_used\": ", ", \"uses_7d\": ",    ", \"uses_30d\": "};
  auto put_date = [&](const std::optional<LocalTime>& date) {
    out.Put(date ? "\"" + LocalTimeText(*date).substr(0, 10) + "\"" : std::string("null"));
  };
  out.Put("{\"total\": ");
  PutNumber(out, report.total);
  out.Put(", \"history_since\": ");
  PutJsonTime(out, report.history_since);
  out.Put(", \"history_damaged_lines\": ");
  PutNumber(out, report.history_damaged_lines);
  out.Put(", \"made\": \"" + MadeText(report.made) + "\", \"title\": ");
  if (report.title.empty()) {
    out.Put("null");
  } else {
    PutJsonString(out, Cp437ToUtf8(report.title));
  }
  out.Put(", \"range\": ");
  if (report.has_range) {
    out.Put("{\"since\": ");
    put_date(report.since);
    out.Put(", \"until\": ");
    put_date(report.until);
    out.Put(report.range_before_history ? ", \"complete\": false}" : ", \"complete\": true}");
  } else {
    out.Put("null");
  }
  out.Put(", \"modules\": [");
  for (const ReportRow& row : report.rows) {
    out.Put(row.rank == 1 ? "\n" : ",\n");
    PutRecord(out, row, kBefore, PutJsonString, PutJsonTime);
    out.Put(row.full ? ", \"full\": true" : ", \"full\": false");
    out.Put(", \"uses_in_range\": ");
    if (report.has_range) {
      PutNumber(out, row.uses_in_range);
    } else {
      out.Put("null");
    }
    out.Put('}');
    out.LineDone();
  }
  out.Put(report.rows.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace ventar
