/* The least computing a report's page of ventar.dat can take: the rows of
   `ventar --report --format=html` (json) with their names, counts, shares,
   bars and figures, about as many bytes, written as the program writes
   them (the records mapped, the page in 64 KiB pieces to standard output).
   It leaves out what any such program must also do: the order by uses,
   the shares by largest remainder (every share is 0.1), the history, the
   escapes and code page 437 as UTF-8, the style sheet. So no program that
   makes the page can be quicker; bench/run times it beside the reports.

     least_page html|json VENTAR.DAT */
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecord = 62, kPiece = 1 << 16 };

static char page[2 * kPiece];
static size_t used;

/* Whole pieces out; the rest moves to the front. */
static void Flush(int all) {
  size_t done = 0;
  while (used - done >= kPiece || (all && done < used)) {
    size_t size = used - done < kPiece ? used - done : kPiece;
    if (write(1, page + done, size) != (ssize_t)size) _exit(1);
    done += size;
  }
  memmove(page, page + done, used - done);
  used -= done;
}

#define PUT(at, text) (memcpy(at, text, sizeof text - 1), (at) + sizeof text - 1)

static char* Number(char* at, long n) {
  char digits[20];
  int k = 0;
  do digits[k++] = (char)('0' + n % 10); while ((n /= 10) != 0);
  while (k > 0) *at++ = digits[--k];
  return at;
}

static const char* Name(const unsigned char* record, int* size) {
  *size = record[0] > 59 ? 59 : record[0];
  return (const char*)record + 1;
}

/* The name's pieces between its codes, each in a span of its colour. */
static char* Spans(char* at, const unsigned char* record) {
  int size;
  const char* name = Name(record, &size);
  int colour = 2;
  for (int i = 0; i < size;) {
    if (name[i] == '`') {
      if (i + 1 < size && name[i + 1] >= '1' && name[i + 1] <= '9') colour = name[i + 1] - '0';
      i += 2;
      continue;
    }
    at = PUT(at, "<span class=\"k");
    if (colour >= 10) *at++ = '1';
    *at++ = (char)('0' + colour % 10);
    at = PUT(at, "\">");
    int end = i;
    while (end < size && name[end] != '`') ++end;
    memcpy(at, name + i, (size_t)(end - i));
    at += end - i;
    i = end;
    at = PUT(at, "</span>");
  }
  return at;
}

static char* Plain(char* at, const unsigned char* record) {
  int size;
  const char* name = Name(record, &size);
  for (int i = 0; i < size; ++i) {
    if (name[i] == '`') ++i;
    else *at++ = name[i];
  }
  return at;
}

static char* Raw(char* at, const unsigned char* record) {
  int size;
  const char* name = Name(record, &size);
  memcpy(at, name, (size_t)size);
  return at + size;
}

static int Uses(const unsigned char* record) { return record[60] | record[61] << 8; }

static char* Figures(char* at, const unsigned char* record) {
  at = Number(at, Uses(record));
  return PUT(at, " (0.1%)");
}

static void Html(const unsigned char* records, size_t count) {
  char* at = page;
  at = PUT(at, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<title>Ventar - In-Game Module Uses</title>\n</head>\n<body>\n<main>\n"
               "<div class=\"graph\" role=\"img\" aria-label=\"Uses per module\">\n");
  used = (size_t)(at - page);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* record = records + i * kRecord;
    at = page + used;
    at = PUT(at, "<div class=\"name\">");
    at = Spans(at, record);
    at = PUT(at, "</div><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 16\" "
                 "preserveAspectRatio=\"none\" aria-hidden=\"true\"><rect class=\"bar\" "
                 "x=\"0\" y=\"0\" width=\"");
    at = Number(at, Uses(record) * 1000L / 900);
    at = PUT(at, "\" height=\"16\"><title>");
    at = Plain(at, record);
    at = PUT(at, ": ");
    at = Figures(at, record);
    at = PUT(at, "</title></rect></svg><div class=\"figures\">");
    at = Figures(at, record);
    at = PUT(at, "</div>\n");
    used = (size_t)(at - page);
    if (used >= kPiece) Flush(0);
  }
  at = page + used;
  at = PUT(at, "</div>\n<table>\n<tbody>\n");
  used = (size_t)(at - page);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* record = records + i * kRecord;
    at = page + used;
    at = PUT(at, "<tr><td class=\"n\">");
    at = Number(at, (long)i + 1);
    at = PUT(at, "</td><td>");
    at = Spans(at, record);
    at = PUT(at, "</td><td class=\"n\">");
    at = Number(at, Uses(record));
    at = PUT(at, "</td><td class=\"n\">0.1%</td><td></td><td class=\"n\">0</td>"
                 "<td class=\"n\">0</td></tr>\n");
    used = (size_t)(at - page);
    if (used >= kPiece) Flush(0);
  }
  at = page + used;
  at = PUT(at, "</tbody>\n</table>\n</main>\n</body>\n</html>\n");
  used = (size_t)(at - page);
}

static void Json(const unsigned char* records, size_t count) {
  char* at = page;
  at = PUT(at, "{\"total\": 0, \"history_since\": null, \"history_damaged_lines\": 0, "
               "\"made\": \"2026-01-01T00:00:00\", \"title\": null, \"range\": null, "
               "\"modules\": [");
  used = (size_t)(at - page);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* record = records + i * kRecord;
    at = page + used;
    at = i == 0 ? PUT(at, "\n  {\"rank\": ") : PUT(at, ",\n  {\"rank\": ");
    at = Number(at, (long)i + 1);
    at = PUT(at, ", \"name\": \"");
    at = Raw(at, record);
    at = PUT(at, "\", \"plain_name\": \"");
    at = Plain(at, record);
    at = PUT(at, "\", \"uses\": ");
    at = Number(at, Uses(record));
    at = PUT(at, ", \"percent\": 0.1, \"last_used\": null, \"uses_7d\": 0, \"uses_30d\": 0, "
                 "\"full\": false, \"uses_in_range\": null}");
    used = (size_t)(at - page);
    if (used >= kPiece) Flush(0);
  }
  at = page + used;
  at = PUT(at, "\n]}\n");
  used = (size_t)(at - page);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int fd = open(argv[2], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 2;
  const size_t count = (size_t)st.st_size / kRecord;
  const unsigned char* records = count ? mmap(0, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0)
                                       : (const unsigned char*)"";
  if (records == MAP_FAILED) return 2;
  close(fd);
  if (strcmp(argv[1], "json") == 0) Json(records, count);
  else Html(records, count);
  Flush(1);
  return 0;
}
