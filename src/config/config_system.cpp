#include "config/config_system.h"

#include <string>
#include <vector>

#include "console/coded_console.h"
#include "config/crucial_values.h"
#include "config/listing_editor.h"
#include "data/game_files.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/hook.h"

namespace ventar {
namespace {

std::string AskGameDirectory(Platform& platform, const ProgramFiles& files) {
  Console& console = platform.console();
  for (;;) {
    console.EndLine();
    WriteCoded(console, "`0Path to LORD?:`% ");
    std::string dir = TakeGameDirectory(platform, EditLine(console, files.dir));
    bool verified = VerifyGameDirectory(platform, dir);
    console.EndLine();
    if (verified) return dir;
  }
}

bool AskBatchQuestion(Console& console, const std::string& name) {
  WriteCoded(console, "`2Is `%" + name +
                          " `2your LORD Batch file (that you run LORD from)? `0[`2Y`0/`2N`0]`% ");
  for (;;) {
    char key = ReadChoiceKey(console);
    if (key == 'Y' || key == 'N') {
      WriteCodedLine(console, std::string(1, key));
      return key == 'Y';
    }
  }
}

// Asked just before the hook is written, where the game's batch files may
// run inside a DOS emulator.
HookForm AskHookForm(Console& console) {
  WriteCoded(console, "Does LORD run inside dosemu2? [Y/N] ");
  for (;;) {
    char key = ReadChoiceKey(console);
    if (key == 'Y' || key == 'N') {
      WriteCodedLine(console, std::string(1, key));
      return key == 'Y' ? HookForm::kDosemu : HookForm::kCommand;
    }
  }
}

// Node batch files and the game's own helpers are never offered, nor a
// directory that happens to be named like a batch file.
bool IsCandidate(const DirEntry& entry) {
  if ((entry.attributes & (kAttrDirectory | kAttrVolume)) != 0) return false;
  const std::string name = UpperCased(entry.name);
  return name.find(kNodeBatchStem) == std::string::npos && name != "DLRIP.BAT" && name != "DOATTRIB.BAT" &&
         name != "NOATTRIB.BAT" && name != "START.BAT";
}

// START.BAT as it is named on disk, where the host keeps the case of names.
// An exact match wins, as when the file is opened.
std::string StartBatchName(Platform& platform, const std::string& lord_path) {
  std::string name = "START.BAT";
  bool exact = false;
  bool found = false;
  for (const DirEntry& entry : platform.FindFiles(lord_path, "START.BAT", kAttrAnyEntry)) {
    if ((entry.attributes & (kAttrDirectory | kAttrVolume)) != 0) continue;
    if (entry.name == "START.BAT") exact = true;
    if (!found) name = entry.name;
    found = true;
  }
  return exact ? "START.BAT" : name;
}

// The name of the start batch file, as found in the game directory; ends
// the program when the sysop accepts none.
std::string ChooseBatchFile(Platform& platform, const std::string& lord_path) {
  Console& console = platform.console();
  if (FileExists(platform, lord_path + "START.BAT")) {
    std::string name = StartBatchName(platform, lord_path);
    if (AskBatchQuestion(console, name)) return name;
  }
  for (const DirEntry& entry : platform.FindFiles(lord_path, "*.bat", kAttrAnyEntry)) {
    // A longer name than ventar.cfg's field holds beside the directory
    // would be cut there.
    if (lord_path.size() + entry.name.size() > kMaxConfigFieldLength) continue;
    if (IsCandidate(entry) && AskBatchQuestion(console, entry.name)) return entry.name;
  }
  WriteCodedLine(console,
                 "`2In order for LORD to be run properly, it must be run from a batch file.");
  WriteCodedLine(console, "`2Please read your LORD manual, and install properly.");
  throw ProgramEnd{0, ""};
}

// `record` holds the game directory and the start batch file already.
std::string AskBulletinUntilAccepted(Platform& platform, const ConfigRecord& record,
                                     BulletinKind kind) {
  Console& console = platform.console();
  for (;;) {
    console.EndLine();
    std::string path;
    switch (TakeBulletinAnswer(platform, record, AskBulletinPath(console, kind), path)) {
      case BulletinAnswer::kAccepted: return path;
      // An empty path would send the bulletin to the caller's session.
      case BulletinAnswer::kEmpty:
        WriteCodedLine(console, "`@Type --- (three dashes) for no bulletin.");
        break;
      case BulletinAnswer::kRefused: break;
    }
  }
}

void RunFirstTimeSetup(Platform& platform, const ProgramFiles& files) {
  // Found out before the sysop answers every question for nothing.
  if (int code = platform.ProbeDirectoryWrite(files.dir)) {
    throw RuntimeError(code, "creating", files.config, "the program's directory cannot be written");
  }
  Console& console = platform.console();
  console.ClearScreen();
  console.EndLine();
  ConfigRecord record;
  record.LordPath = AskGameDirectory(platform, files);
  record.BatchFile = record.LordPath + ChooseBatchFile(platform, record.LordPath);
  record.AnsiTextFile = AskBulletinUntilAccepted(platform, record, kAnsiText);
  record.AsciiTextFile = AskBulletinUntilAccepted(platform, record, kAsciiText);
  record.AnsiGraphFile = AskBulletinUntilAccepted(platform, record, kAnsiGraph);
  record.AsciiGraphFile = AskBulletinUntilAccepted(platform, record, kAsciiGraph);
  WriteConfig(platform, files.config, record);
}

void DrawMenu(Console& console) {
  console.ClearScreen();
  console.EndLine();
  console.EndLine();
  WriteCodedLine(console, "`2        (`5I`2)nstall Ventar into your LORD Batch File");
  WriteCodedLine(console, "`2        (`5U`2)ninstall Ventar");
  WriteCodedLine(console, "`2        (`5C`2)hange Crucial Ventar Values");
  WriteCodedLine(console, "`2        (`5E`2)dit IGMs out of Ventar");
  console.EndLine();
  WriteCodedLine(console, "`2        (`%Q`2)uit the Ventar Config System");
}

}  // namespace

void RunConfigSystem(Platform& platform, const ProgramFiles& files) {
  if (!FileExists(platform, files.config)) {
    RunFirstTimeSetup(platform, files);
  } else {
    // A damaged one ends the program here, before the sysop chooses anything.
    ReadConfig(platform, files.config);
  }

  Console& console = platform.console();
  for (;;) {
    DrawMenu(console);
    char key;
    do {
      key = ReadChoiceKey(console);
    } while (std::string("IUCEQR").find(key) == std::string::npos);
    switch (key) {
      case 'I':
        if (platform.GameMayRunInDosEmulator()) {
          InstallHook(platform, files, [&console] { return AskHookForm(console); });
        } else {
          InstallHook(platform, files);
        }
        break;
      case 'U':
        UninstallHook(platform, files);
        break;
      case 'C':
        EditCrucialValues(platform, files);
        break;
      case 'E':
        EditListing(platform, files);
        break;
      case 'Q':
        return;
      default:
        break;  // R: the menu anew
    }
  }
}

}  // namespace ventar
