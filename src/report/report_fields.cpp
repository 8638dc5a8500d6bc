// The report as CSV and JSON: one record of a row's eight fields, in the
// quoting of each.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "history/history.h"
#include "platform/cp437.h"
#include "report/report_formats.h"

namespace ventar {
namespace {

// Code page 437 text as a CSV field of UTF-8. The bytes that call for
// quotes are all ASCII, so the code page 437 bytes tell.
void PutCsvField(TextSink& out, std::string_view cp437) {
  // A space at either end is reason enough for quotes, since some CSV readers trim bare fields. An
  // empty field stays bare, and the test for empty has to come first because front() and back()
  // need at least one byte.
  bool quoted = !cp437.empty() && (cp437.front() == ' ' || cp437.back() == ' ');
  for (unsigned char c : cp437) {
    if (c == '"' || c == ',' || c < 0x20 || c == 0x7F) quoted = true;
  }
  if (!quoted) {
    PutUtf8(out, cp437);
    return;
  }
  out.Put('"');
  // Each turn writes up to and including the next quote, then a second one, and drops what was
  // written: a"b goes out as "a""b". What follows the last quote is written after the loop.
  for (size_t quote = cp437.find('"'); quote != std::string_view::npos;
       quote = cp437.find('"')) {
    PutUtf8(out, cp437.substr(0, quote + 1));
    out.Put('"');
    cp437.remove_prefix(quote + 1);
  }
  PutUtf8(out, cp437);
  out.Put('"');
}

// Code page 437 text in a JSON string.
std::string JsonText(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default:
      if (c < 0x20 || c == 0x7F) {
        static const char kHex[] = "0123456789abcdef";
        return {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      }
      return Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1));
  }
}

// The caller must have opened kByteRoom bytes for each byte of text and 2 for the quotes.
// PutByteAt copies a whole 8-byte entry even for a single character, so the room has to cover the
// copy and not just the text that counts; the closing quote overwrites the tail of the last copy.
char* PutJsonStringAt(char* at, std::string_view cp437) {
  *at++ = '"';
  at = PutBytesAt(at, cp437, JsonBytes());
  *at++ = '"';
  return at;
}

// Takes the name with its colour codes and drops them while writing, so the row's own plain_name()
// need not have been filled in.
char* PutJsonPlainNameAt(char* at, std::string_view name) {
  *at++ = '"';
  at = PutPlainBytesAt(at, name, JsonBytes());
  *at++ = '"';
  return at;
}

void PutJsonString(TextSink& out, std::string_view cp437) {
  out.Close(PutJsonStringAt(out.Open(kByteRoom * cp437.size() + 2), cp437));
}

// A row's first eight fields.
void PutCsvRecord(TextSink& out, const ReportRow& row) {
  PutNumber(out, static_cast<int64_t>(row.rank));
  out.Put(',');
  PutCsvField(out, row.name);
  out.Put(',');
  PutCsvField(out, row.plain_name());
  out.Put(',');
  PutNumber(out, row.uses);
  out.Put(',');
  PutPercent(out, row.tenths);
  out.Put(',');
  // The comma below is written either way, so a module without history keeps its later fields in
  // their columns.
  if (row.last_used) PutLocalTime(out, *row.last_used);  // empty when there is none
  out.Put(',');
  PutNumber(out, row.uses_7d);
  out.Put(',');
  PutNumber(out, row.uses_30d);
}

// Null when there is none; room for 21 bytes.
char* PutJsonTimeAt(char* at, const std::optional<LocalTime>& when) {
  if (!when) return PutAt(at, "null");
  *at++ = '"';
  at = PutLocalTimeAt(at, *when);
  *at++ = '"';
  return at;
}

void PutJsonTime(TextSink& out, const std::optional<LocalTime>& when) {
  out.Close(PutJsonTimeAt(out.Open(kTimeRoom + 2), when));
}

}  // namespace

const ByteTexts& JsonBytes() {
  // Built on the first call and shared from then on.
  static const ByteTexts texts = MakeByteTexts(JsonText);
  return texts;
}

void PutCsvReport(TextSink& out, const Report& report) {
  out.Put("rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,made,"
          "uses_in_range,range_complete\r\n");
  // The time of making on every row, so that each row stands alone; the
  // range's fields are empty without one.
  const std::string complete = report.range_before_history ? "false" : "true";
  // The record reads plain_name(), which ReadRow leaves empty under kRowWithoutPlainName, so that
  // setting cannot be used here as it is for JSON.
  ForEachRow(report, [&](const ReportRow& row) {
    PutCsvRecord(out, row);
    out.Put(row.full ? ",true," : ",false,");
    out.Put(MadeText(report.made));
    out.Put(',');
    if (report.has_range) {
      PutNumber(out, row.uses_in_range);
      out.Put(',');
      out.Put(complete);
    } else {
      // With the comma above, this leaves the last two fields empty, and the row still has the
      // header's twelve.
      out.Put(',');
    }
    out.Put("\r\n");
    out.LineDone();
  });
}

void PutJsonReport(TextSink& out, const Report& report) {
  auto put_date = [&](const std::optional<LocalTime>& date) {
    // The first ten characters of the time text are the date, as in 2024-03-01.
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
    PutJsonString(out, report.title);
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
  ForEachRow(report, [&](const ReportRow& row) {
    // The name is written twice, coded and plain, hence twice its room; 512 covers the keys,
    // numbers and time. A 10-byte name opens 672 bytes.
    char* at = out.Open(512 + 2 * kByteRoom * row.name.size());
    // The separator goes before a record, so none trails the last one. Rank is the row's place
    // counted from 1, so it marks the first row under either sort.
    at = PutAt(at, row.rank == 1 ? "\n  {\"rank\": " : ",\n  {\"rank\": ");
    at = PutNumberAt(at, row.rank);
    at = PutAt(at, ", \"name\": ");
    at = PutJsonStringAt(at, row.name);
    at = PutAt(at, ", \"plain_name\": ");
    at = PutJsonPlainNameAt(at, row.name);
    at = PutAt(at, ", \"uses\": ");
    at = PutNumberAt(at, row.uses);
    at = PutAt(at, ", \"percent\": ");
    // 456 tenths goes out as the bare number 45.6.
    at = PutPercentAt(at, row.tenths);
    at = PutAt(at, ", \"last_used\": ");
    at = PutJsonTimeAt(at, row.last_used);
    at = PutAt(at, ", \"uses_7d\": ");
    at = PutNumberAt(at, row.uses_7d);
    at = PutAt(at, ", \"uses_30d\": ");
    at = PutNumberAt(at, row.uses_30d);
    at = PutAt(at, row.full ? ", \"full\": true" : ", \"full\": false");
    at = PutAt(at, ", \"uses_in_range\": ");
    if (report.has_range) {
      at = PutNumberAt(at, row.uses_in_range);
    } else {
      // The key stays without a range, so records have the same keys in both cases.
      at = PutAt(at, "null");
    }
    *at++ = '}';
    out.Close(at);
    out.LineDone();
  }, kRowWithoutPlainName);
  // Without rows the array closes at once, as []; otherwise the bracket gets a line of its own.
  out.Put(report.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace ventar
