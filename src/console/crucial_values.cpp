/*
 * Shows the game directory and the four bulletin paths on one screen and changes them one key at a
 * time. EditCrucialValues reads the record once, edits that copy in memory and writes it back only
 * on Q. If the keyboard input ends before that, the key reader throws and the edits are dropped.
 * The other functions ask for or judge a single answer and keep no state.
 */
#include "console/crucial_values.h"

#include "console/coded_console.h"
#include "data/records.h"
#include "data/text.h"

namespace ventar {
namespace {

// Indexed by BulletinKind, so the order must stay that of the enum.
constexpr const char* kBulletinPrompts[] = {
    "`2Path + filename (including extension) to ANsI IGM Bull (Text):",
    "`2Path + filename (including extension) to ASCII IGM Bull (Text):",
    "`2Path + filename (including extension) to ANsI IGM Bull (Graph):",
    "`2Path + filename (including extension) to ASCII IGM Bull (Graph):",
};

// Returns a reference into the record, so assigning to the result changes the record itself.
std::string& BulletinField(ConfigRecord& record, BulletinKind kind) {
  switch (kind) {
    case kAnsiText: return record.AnsiTextFile;
    case kAsciiText: return record.AsciiTextFile;
    case kAnsiGraph: return record.AnsiGraphFile;
    case kAsciiGraph: break;
  }
  return record.AsciiGraphFile;
}

void DrawScreen(Console& console, const ConfigRecord& record) {
  console.ClearScreen();
  WriteCodedLine(console, "               `%Configuration of Ventar");
  console.EndLine();
  WriteCodedLine(console, "       `2(`51`2) Path        :`0 " + record.LordPath);
  WriteCodedLine(console, "       `2(`52`2) Ansi (Text) :`0 " + record.AnsiTextFile);
  WriteCodedLine(console, "       `2(`53`2) Text (Text) :`0 " + record.AsciiTextFile);
  WriteCodedLine(console, "       `2(`54`2) Ansi (Graph):`0 " + record.AnsiGraphFile);
  WriteCodedLine(console, "       `2(`55`2) Text (Graph):`0 " + record.AsciiGraphFile);
  console.EndLine();
  WriteCodedLine(console, "       `2(`5Q`2)uit");
}

}  // namespace

// Either separator is accepted at the end. An empty answer becomes a lone separator, the root.
std::string WithFinalSeparator(const Platform& platform, const std::string& answer) {
  if (!answer.empty() && (answer.back() == '\\' || answer.back() == '/')) return answer;
  return answer + platform.PathSeparator();
}

// The file name is appended directly, so `dir` must already end in a separator.
bool VerifyGameDirectory(Platform& platform, const std::string& dir) {
  Console& console = platform.console();
  console.EndLine();
  WriteCoded(console, "`0Path to LORD is...");
  if (FileExists(platform, dir + "lord.exe")) {
    WriteCodedLine(console, "`2VERIFIED!");
    return true;
  }
  WriteCodedLine(console, "`@NOT VERIFIED!");
  return false;
}

std::string AskBulletinPath(Console& console, BulletinKind kind) {
  WriteCodedLine(console, kBulletinPrompts[kind]);
  WriteCodedLine(console, "`2Enter --- (three dashes) if you do not want this created.");
  WriteCoded(console, "`0]`% ");
  return EditLine(console, "");
}

bool AcceptBulletinPath(Platform& platform, const std::string& answer) {
  // The dashes are tested first, so they are never probed as a file name.
  return answer == kNoBulletin || platform.ProbeWrite(answer) == 0;
}

void EditCrucialValues(Platform& platform) {
  Console& console = platform.console();
  const std::string config_name = ProgramDir(platform) + kConfigFileName;
  if (!FileExists(platform, config_name)) return;
  ConfigRecord record = ReadConfig(platform, config_name);

  for (;;) {
    DrawScreen(console, record);
    char key = ReadChoiceKey(console);
    if (key == 'Q') {
      WriteConfig(platform, config_name, record);
      return;
    }
    if (key == '1') {
      console.EndLine();
      WriteCoded(console, "`2Path to LORD:`% ");
      std::string dir = WithFinalSeparator(platform, EditLine(console, ""));
      if (VerifyGameDirectory(platform, dir)) {
        record.LordPath = dir;
      } else {
        // The old path is kept. The pause leaves the verdict readable before DrawScreen clears it.
        WriteCoded(console, "`2<`0MORE`2>");
        ReadChoiceKey(console);
      }
      continue;
    }
    if (key < '2' || key > '5') continue;  // any other key: the screen anew
    // Keys 2 to 5 become 0 to 3: '4' - '2' is 2, kAnsiGraph, which is item 4 on the screen.
    BulletinKind kind = static_cast<BulletinKind>(key - '2');
    std::string answer = AskBulletinPath(console, kind);
    // A refused answer leaves the old path, which the redrawn screen shows.
    if (AcceptBulletinPath(platform, answer)) BulletinField(record, kind) = answer;
  }
}

}  // namespace ventar
