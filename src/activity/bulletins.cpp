#include "activity/bulletins.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "activity/colour_text.h"
#include "console/coded_console.h"
#include "data/text.h"

namespace ventar {
namespace {

constexpr char kWhite[] = "\x1b[0;1m";
constexpr char kLightGreen[] = "\x1b[0;1;32m";
constexpr char kLightCyan[] = "\x1b[0;1;36m";
constexpr char kLightMagenta[] = "\x1b[0;1;35m";
constexpr char kVertical = '\xB3';

std::string Spaces(size_t n) { return std::string(n, ' '); }

std::string Number(int64_t value, size_t width) { return PadLeft(std::to_string(value), width); }

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The room a line's number takes at most (PutColumnNumberAt, widths up
// to 24).
constexpr size_t kColumnNumberRoom = 24;

// The number right-aligned in `width` columns (never cut). Two numbers go
// on each line of the Numbers bulletins, so the digits are made in pairs
// straight into the line: when measured, std::to_chars with Fill and Put
// cost a pass of 10,000 records 14.71 M instructions instead of 12.96 M
// (+13 %, callgrind), one of 81 records 301 k instead of 286 k (+5 %).
// bulletins_test holds both ways out at their widths' edges.
char* PutColumnNumberAt(char* at, int64_t value, size_t width) {
  // Most numbers fill their columns: digits from the right, then spaces.
  static constexpr int64_t kColumnsHold[] = {1, 10, 100, 1000, 10000, 100000};
  if (width >= 1 && width <= 5 && value >= 0 && value < kColumnsHold[width]) {
    std::memcpy(at, "        ", 8);
    char* p = at + width;
    uint32_t digits = static_cast<uint32_t>(value);
    for (; digits >= 100; digits /= 100) {
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * (digits % 100), 2);
    }
    if (digits >= 10) {
      std::memcpy(p - 2, kDigitPairs + 2 * digits, 2);
    } else {
      p[-1] = static_cast<char>('0' + digits);
    }
    return at + width;
  }
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const size_t length = static_cast<size_t>(end - digits);
  if (length < width) at = PutRunAt(at, width - length, ' ');
  return PutAt(at, std::string_view(digits, length));
}

void AddLine(TextSink& out, std::string_view line) {
  out.Put(line);
  out.Put("\r\n");
}

std::string AxisNumbersLine(int64_t scale) {
  std::string line = Spaces(17);
  bool first = true;
  for (int64_t n : AxisNumbers(scale)) {
    if (!first) line += Spaces(6);
    line += Number(n, 4);
    first = false;
  }
  return line;
}

}  // namespace

int64_t PercentOf(int64_t uses, int64_t total) { return total > 0 ? uses * 100 / total : 0; }

int64_t GraphScale(int64_t total) {
  int64_t scale = total * 110 / 100;
  return scale < 1 ? 1 : scale;
}

int64_t BarLength(int64_t uses, int64_t scale) {
  int64_t length = uses * 100 / scale / 2;
  return length < 0 ? 0 : length;
}

std::array<int64_t, 6> AxisNumbers(int64_t scale) {
  std::array<int64_t, 6> numbers{};
  for (int i = 0; i < 6; ++i) numbers[i] = (scale * (2 * i + 1) + 5) / 10;
  return numbers;
}

namespace {

// Room for a line's fixed pieces and numbers; the name and the bar are
// added to it.
constexpr size_t kLineRoom = 64 + 2 * kColumnNumberRoom;

void BuildNumbersAnsi(TextSink& out, const StoredActivity& records, int64_t total) {
  AddLine(out, std::string(kWhite) + Spaces(25) + "Ventar - The Numbers");
  AddLine(out, "");
  AddLine(out, std::string("    ") + kLightMagenta + "#       " + kWhite + "%              " +
                   kLightGreen + "In-Game Module Name");
  AddLine(out, std::string("  ") + kAnsiGreen + "-----    ---    " + std::string(59, '-'));
  for (size_t i = 0; i < records.size(); ++i) {
    const int16_t uses = records.Uses(i);
    const std::string_view name = records.Name(i);
    char* at = out.Open(kLineRoom + AnsiNameRoom(name));
    at = PutAt(at, kAnsiGreen);
    at = PutAt(at, "  ");
    at = PutColumnNumberAt(at, uses, 4);
    at = PutAt(at, "     ");
    at = PutAt(at, kLightCyan);
    at = PutColumnNumberAt(at, PercentOf(uses, total), 3);
    at = PutAt(at, "     ");
    at = PutAt(at, kWhite);
    at = PutAnsiNameAt(at, name);
    out.Close(PutAt(at, "\r\n"));
    out.LineDone();
  }
}

void BuildNumbersAscii(TextSink& out, const StoredActivity& records, int64_t total) {
  AddLine(out, Spaces(25) + "Ventar - The Numbers");
  AddLine(out, "");
  AddLine(out, "    #       %              In-Game Module Name");
  AddLine(out, "  -----    ---    " + std::string(59, '-'));
  for (size_t i = 0; i < records.size(); ++i) {
    const int16_t uses = records.Uses(i);
    const std::string_view name = records.Name(i);
    char* at = out.Open(kLineRoom + name.size() + kStripRoom);
    at = PutAt(at, "  ");
    at = PutColumnNumberAt(at, uses, 4);
    at = PutAt(at, "     ");
    at = PutColumnNumberAt(at, PercentOf(uses, total), 3);
    at = PutRunAt(at, 6, ' ');
    at = PutStrippedAt(at, name);
    out.Close(PutAt(at, "\r\n"));
    out.LineDone();
  }
}

void BuildGraphAnsi(TextSink& out, const StoredActivity& records, int64_t total) {
  int64_t scale = GraphScale(total);
  AddLine(out, std::string(kWhite) + Spaces(25) + "Ventar - The Graph");
  AddLine(out, "");
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string_view name = records.Name(i);
    const auto bar = static_cast<size_t>(BarLength(records.Uses(i), scale));
    char* at = out.Open(kLineRoom + AnsiLabelRoom(name) + bar);
    at = PutAt(at, "  ");
    at = PutAt(at, kAnsiGreen);
    at = PutAt(at, " ");
    at = PutAnsiLabelAt(at, name);
    at = PutAt(at, " ");
    at = PutAt(at, kLightGreen);
    *at++ = kVertical;
    at = PutAt(at, kWhite);
    at = PutRunAt(at, bar, '\xDF');
    out.Close(PutAt(at, "\r\n"));
    out.LineDone();
  }
  std::string axis = Spaces(11) + kAnsiGreen + Spaces(3) + '\xC0' + std::string(4, '\xC4');
  for (int i = 0; i < 5; ++i) axis += '\xC2' + std::string(9, '\xC4');
  axis += '\xBF';
  AddLine(out, axis);
  AddLine(out, AxisNumbersLine(scale));
}

void BuildGraphAscii(TextSink& out, const StoredActivity& records, int64_t total) {
  int64_t scale = GraphScale(total);
  AddLine(out, Spaces(25) + "Ventar - The Graph");
  AddLine(out, "");
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string_view name = records.Name(i);
    const auto bar = static_cast<size_t>(BarLength(records.Uses(i), scale));
    char* at = out.Open(kLineRoom + name.size() + kStripRoom + bar);
    at = PutRunAt(at, 3, ' ');
    // Right-aligned in 10 columns when shorter.
    char* const name_start = at;
    at = PutStrippedAt(at, name);
    const auto name_length = static_cast<size_t>(at - name_start);
    if (name_length < 10) {
      std::memmove(name_start + (10 - name_length), name_start, name_length);
      std::memset(name_start, ' ', 10 - name_length);
      at = name_start + 10;
    }
    at = PutAt(at, " ");
    *at++ = kVertical;
    at = PutRunAt(at, bar, '*');
    out.Close(PutAt(at, "\r\n"));
    out.LineDone();
  }
  std::string axis = Spaces(14) + "|";
  for (int i = 0; i < 10; ++i) axis += "----+";
  axis += "----|";
  AddLine(out, axis);
  AddLine(out, AxisNumbersLine(scale));
}

}  // namespace

void PutBulletin(TextSink& out, Bulletin bulletin, const StoredActivity& records, int64_t total) {
  switch (bulletin) {
    case Bulletin::kNumbersAnsi: BuildNumbersAnsi(out, records, total); break;
    case Bulletin::kNumbersAscii: BuildNumbersAscii(out, records, total); break;
    case Bulletin::kGraphAnsi: BuildGraphAnsi(out, records, total); break;
    case Bulletin::kGraphAscii: BuildGraphAscii(out, records, total); break;
  }
}

ConfigRecord ConfigForBulletins(Platform& platform, const ProgramFiles& files) {
  if (!FileExists(platform, files.config) || !FileExists(platform, files.data)) {
    throw ProgramEnd{0, ""};
  }
  return ReadConfig(platform, files.config);
}

int WriteBulletins(Platform& platform, const ConfigRecord& config, const std::string& config_name,
                   const ProtectedFiles& protected_files, const StoredActivity& records,
                   int64_t total) {
  int first_failure = 0;
  auto show = [&](const RuntimeError& e) {
    platform.console().WriteLine(e.Report());
    if (first_failure == 0) first_failure = e.code();
  };
  std::unique_ptr<char[]> piece;  // one piece buffer for every bulletin
  // Made anew by every pass, under the recorder's lock: a power cut may
  // bring an old one back. Their syncs overlap.
  constexpr ReplaceCare kBulletin{Durability::kOldOrNew, Turns::kCallerHoldsLock,
                                  Exchange::kAllowed};
  ReplacementGroup group(platform, kBulletin);
  for (const BulletinForm& form : kBulletinForms) {
    const std::string& path = config.*form.path;
    if (path == kNoBulletin) continue;
    // Standard output may be a caller's session: told after the others.
    if (path.empty()) continue;
    WriteCodedLine(platform.console(), form.message);
    try {
      // A ventar.cfg from before such paths were refused, or made by hand.
      switch (protected_files.OwnerOf(path)) {
        case FileOwner::kProgram:
          throw RuntimeError(kAccessDenied, "creating", path, "one of Ventar's own files");
        case FileOwner::kGame:
          throw RuntimeError(kAccessDenied, "creating", path, "one of the game's files");
        case FileOwner::kNobody:
          break;
      }
      group.Add(path, [&](FileWriter& writer) {
        TextSink sink(writer, piece);  // a bulletin goes out in pieces
        PutBulletin(sink, form.bulletin, records, total);
        sink.Finish();
      });
    } catch (const RuntimeError& e) {
      show(e);
    }
  }
  // One that cannot take its place (a reader holds it open) is told after
  // the others are written.
  for (const std::optional<RuntimeError>& failure : group.Finish()) {
    if (failure) show(*failure);
  }
  for (const BulletinForm& form : kBulletinForms) {
    if (!(config.*form.path).empty()) continue;
    const RuntimeError empty(kDiskReadError,
                             std::string("reading the ") + form.name + " bulletin's path in",
                             config_name, "empty path");
    show(empty);
  }
  return first_failure;
}

}  // namespace ventar
