#include "activity/bulletins.h"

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

void AddLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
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

// Makes sure the program's files are there before any bulletin is touched.
ConfigRecord ConfigForBulletins(Platform& platform, const std::string& dir) {
  if (!FileExists(platform, dir + kConfigFileName) || !FileExists(platform, dir + kDataFileName)) {
    throw ProgramEnd{0, ""};
  }
  return ReadConfig(platform, dir + kConfigFileName);
}

struct Form {
  const std::string& path;
  const char* message;
  std::string (*build)(const ActivityTable&, int64_t);
};

int WriteForms(Platform& platform, std::initializer_list<Form> forms, const ActivityTable& table,
               int64_t total) {
  int first_failure = 0;
  for (const Form& form : forms) {
    if (form.path == kNoBulletin) continue;
    WriteCodedLine(platform.console(), form.message);
    try {
      platform.ReplaceFile(form.path, form.build(table, total));
    } catch (const RuntimeError& e) {
      platform.console().Write(e.Report());
      platform.console().EndLine();
      if (first_failure == 0) first_failure = e.code();
    }
  }
  return first_failure;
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

std::string NumbersBulletinAnsi(const ActivityTable& table, int64_t total) {
  std::string out;
  out.reserve(256 + table.size() * 110);
  AddLine(out, std::string(kWhite) + Spaces(25) + "Ventar - The Numbers");
  AddLine(out, "");
  AddLine(out, std::string("    ") + kLightMagenta + "#       " + kWhite + "%              " +
                   kLightGreen + "In-Game Module Name");
  AddLine(out, std::string("  ") + kAnsiGreen + "-----    ---    " + std::string(59, '-'));
  for (const ActivityRecord& record : table) {
    out += kAnsiGreen;
    out += "  ";
    out += Number(record.Uses, 4);
    out += "     ";
    out += kLightCyan;
    out += Number(PercentOf(record.Uses, total), 3);
    out += "     ";
    out += kWhite;
    AddLine(out, AnsiName(record.Name));
  }
  return out;
}

std::string NumbersBulletinAscii(const ActivityTable& table, int64_t total) {
  std::string out;
  out.reserve(256 + table.size() * 50);
  AddLine(out, Spaces(25) + "Ventar - The Numbers");
  AddLine(out, "");
  AddLine(out, "    #       %              In-Game Module Name");
  AddLine(out, "  -----    ---    " + std::string(59, '-'));
  for (const ActivityRecord& record : table) {
    out += "  ";
    out += Number(record.Uses, 4);
    out += "     ";
    out += Number(PercentOf(record.Uses, total), 3);
    out += Spaces(6);
    AddLine(out, StripCodes(record.Name));
  }
  return out;
}

std::string GraphBulletinAnsi(const ActivityTable& table, int64_t total) {
  int64_t scale = GraphScale(total);
  std::string out;
  out.reserve(512 + table.size() * 110);
  AddLine(out, std::string(kWhite) + Spaces(25) + "Ventar - The Graph");
  AddLine(out, "");
  for (const ActivityRecord& record : table) {
    out += "  ";
    out += kAnsiGreen;
    out += ' ';
    out += AnsiLabel(record.Name);
    out += ' ';
    out += kLightGreen;
    out += kVertical;
    out += kWhite;
    out.append(static_cast<size_t>(BarLength(record.Uses, scale)), '\xDF');
    out += "\r\n";
  }
  std::string axis = Spaces(11) + kAnsiGreen + Spaces(3) + '\xC0' + std::string(4, '\xC4');
  for (int i = 0; i < 5; ++i) axis += '\xC2' + std::string(9, '\xC4');
  axis += '\xBF';
  AddLine(out, axis);
  AddLine(out, AxisNumbersLine(scale));
  return out;
}

std::string GraphBulletinAscii(const ActivityTable& table, int64_t total) {
  int64_t scale = GraphScale(total);
  std::string out;
  out.reserve(512 + table.size() * 70);
  AddLine(out, Spaces(25) + "Ventar - The Graph");
  AddLine(out, "");
  for (const ActivityRecord& record : table) {
    out += Spaces(3);
    out += PadLeft(StripCodes(record.Name), 10);
    out += ' ';
    out += kVertical;
    out.append(static_cast<size_t>(BarLength(record.Uses, scale)), '*');
    out += "\r\n";
  }
  std::string axis = Spaces(14) + "|";
  for (int i = 0; i < 10; ++i) axis += "----+";
  axis += "----|";
  AddLine(out, axis);
  AddLine(out, AxisNumbersLine(scale));
  return out;
}

int WriteBulletins(Platform& platform, const std::string& dir, const ActivityTable& table,
                   int64_t total) {
  ConfigRecord config = ConfigForBulletins(platform, dir);
  return WriteForms(platform,
                    {{config.AnsiTextFile, "`%Generating ANsI Text...", NumbersBulletinAnsi},
                     {config.AsciiTextFile, "`%Generating ASCII Text...", NumbersBulletinAscii},
                     {config.AnsiGraphFile, "`%Generating ANsI Graph...", GraphBulletinAnsi},
                     {config.AsciiGraphFile, "`%Generating ASCII Graph...", GraphBulletinAscii}},
                    table, total);
}

}  // namespace ventar
