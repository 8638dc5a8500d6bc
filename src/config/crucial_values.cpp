/*
 * Asks for, checks and stores the game directory and the four bulletin paths. An answer is
 * stripped of blanks and quotes, made absolute, shown if that changed it, and then checked; only
 * an accepted one reaches the ConfigRecord. The first-time setup and the screen for later changes
 * share these steps, but each decides for itself what an empty or refused answer leads to. The
 * later screen works on a record in memory and writes it when the sysop quits.
 */
#include "config/crucial_values.h"

#include "console/coded_console.h"
#include "data/paths.h"
#include "data/protected_files.h"
#include "data/records.h"
#include "data/text.h"
#include "platform/command_tail.h"

namespace ventar {
namespace {

// Indexed by BulletinKind in AskBulletinPath, so the order must be that of the enum's values.
constexpr const char* kBulletinPrompts[] = {
    "`2Path + filename (including extension) to ANsI IGM Bull (Text):",
    "`2Path + filename (including extension) to ASCII IGM Bull (Text):",
    "`2Path + filename (including extension) to ANsI IGM Bull (Graph):",
    "`2Path + filename (including extension) to ASCII IGM Bull (Graph):",
};

// Returns a reference, so the caller can assign the new path through it.
std::string& BulletinField(ConfigRecord& record, BulletinKind kind) {
  switch (kind) {
    case kAnsiText: return record.AnsiTextFile;
    case kAsciiText: return record.AsciiTextFile;
    case kAnsiGraph: return record.AnsiGraphFile;
    case kAsciiGraph: break;
  }
  return record.AsciiGraphFile;
}

// The digits shown are the keys EditCrucialValues reads; 2 to 5 must stay in the order of
// BulletinKind.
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

// ventar.cfg would keep only the start of such a path: another file. The
// game directory leaves room in its field for the start batch file's
// DOS name (8 + 1 + 3).
constexpr char kTooLong[] = "The path is longer than 255 characters.";
// 255 - 12 = 243: a directory of 243 characters with its separator and a 12-character name just
// fill the field.
constexpr size_t kMaxGameDirectoryLength = kMaxConfigFieldLength - 12;
constexpr char kGameDirectoryTooLong[] = "The path is longer than 243 characters.";
// The two texts spell the lengths out, so a changed limit stops the build until they are changed
// too.
static_assert(kMaxConfigFieldLength == 255 && kMaxGameDirectoryLength == 243,
              "the refusals name the lengths");

// The path an answer was taken as, when that is not what was typed.
void ShowTakenPath(Console& console, const std::string& typed, const std::string& taken) {
  if (taken != typed) WriteCodedLine(console, "`2Taken as `%" + taken);
}

void ShowRefusal(Console& console, const std::string& why) { WriteCodedLine(console, "`@" + why); }

// Why `path` cannot be a bulletin; empty when it can. Probing creates a
// missing file empty, so the program's and the game's files come first.
std::string WhyNotABulletin(Platform& platform, const ConfigRecord& config,
                            const std::string& path) {
  if (path.size() > kMaxConfigFieldLength) return kTooLong;
  switch (ProtectedFiles(platform, config).OwnerOf(path)) {
    case FileOwner::kProgram: return "That is one of Ventar's own files.";
    case FileOwner::kGame: return "That is one of the game's files.";
    case FileOwner::kNobody: break;
  }
  // Asked before probing, so that a directory gets its own reason and not a general write error.
  if (platform.IsDirectory(path)) return "The path is a directory.";
  const int code = platform.ProbeWrite(path);
  switch (code) {
    case 0: return "";
    // Since the probe creates a missing file, even "file not found" points to a missing directory.
    case kFileNotFound:
    case kPathNotFound: return "The directory does not exist.";
    case kAccessDenied: return "Access denied.";
    default: return "It cannot be written: " + ErrorCodeText(code) + ".";
  }
}

}  // namespace

// Separators go first, then one pair of double quotes, so blanks inside the quotes are kept. A
// lone quote is left as it is, and a pair with nothing between gives an empty path.
std::string TrimmedPath(std::string_view typed) {
  while (!typed.empty() && IsTailSeparator(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && IsTailSeparator(typed.back())) typed.remove_suffix(1);
  if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') {
    typed = typed.substr(1, typed.size() - 2);
  }
  return std::string(typed);
}

// Adds to TrimmedPath what a shell would have done, on hosts where paths are pasted in that form:
// one pair of single quotes goes, and a leading ~ becomes the home directory. Only "~" alone or
// "~/" counts, so "~name/x" stays as typed. The quotes go first, so a quoted "~/x" is expanded
// too.
std::string PastedPath(Platform& platform, std::string_view typed) {
  std::string path = TrimmedPath(typed);
  if (!platform.PastesShellQuoting()) return path;
  if (path.size() >= 2 && path.front() == '\'' && path.back() == '\'') {
    path = path.substr(1, path.size() - 2);
  }
  if (path == "~" || path.rfind("~/", 0) == 0) {
    std::string home = platform.HomeDirectory();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // With the root as home, joining would give "//lord" for "~/lord"; dropping the ~ gives
    // "/lord", and "~" alone gives "/".
    if (home == "/") {
      path = path.size() > 1 ? path.substr(1) : home;
    } else if (!home.empty()) {
      // With home "/home/sysop", "~/lord" becomes "/home/sysop/lord". An unknown home leaves the ~
      // in place.
      path = home + path.substr(1);
    }
  }
  return path;
}

std::string TakeGameDirectory(Platform& platform, const std::string& typed) {
  std::string dir = PastedPath(platform, typed);
  // An empty answer means the root directory. EditCrucialValues therefore sorts empty answers out
  // before calling.
  if (dir.empty()) dir = std::string(1, platform.PathSeparator());
  // Made absolute before the separator goes on, so that "d:" stays drive
  // d's current directory.
  dir = WithFinalSeparator(platform, platform.AbsolutePath(dir));
  // The typed text gets a separator for the comparison, so that adding one is not reported as a
  // change.
  ShowTakenPath(platform.console(), WithFinalSeparator(platform, typed), dir);
  return dir;
}

// `dir` must end in a separator, as TakeGameDirectory returns it, because the program's name is
// appended directly. The verdict is written on the same line as the words before it, and a refusal
// adds its reason below. Nothing is stored here.
bool VerifyGameDirectory(Platform& platform, const std::string& dir) {
  Console& console = platform.console();
  console.EndLine();
  WriteCoded(console, "`0Path to LORD is...");
  // Checked before the disk: a directory that exists but is too long is still refused.
  if (dir.size() > kMaxGameDirectoryLength) {
    WriteCodedLine(console, "`@NOT VERIFIED!");
    ShowRefusal(console, kGameDirectoryTooLong);
    return false;
  }
  if (FileExists(platform, dir + kGameProgramName)) {
    WriteCodedLine(console, "`2VERIFIED!");
    return true;
  }
  WriteCodedLine(console, "`@NOT VERIFIED!");
  ShowRefusal(console, platform.IsDirectory(dir) ? "No lord.exe in that directory."
                                                 : "The directory does not exist.");
  return false;
}

std::string AskBulletinPath(Console& console, BulletinKind kind) {
  WriteCodedLine(console, kBulletinPrompts[kind]);
  WriteCodedLine(console, "`2Enter --- (three dashes) if you do not want this created.");
  WriteCoded(console, "`0]`% ");
  return EditLine(console, "");
}

// `path` is changed whatever the result, so callers may use it only after kAccepted. An empty
// answer is not judged here: the setup asks again, while the later screen keeps the old path.
BulletinAnswer TakeBulletinAnswer(Platform& platform, const ConfigRecord& config,
                                  const std::string& typed, std::string& path) {
  path = PastedPath(platform, typed);
  if (path.empty()) return BulletinAnswer::kEmpty;
  // Must come before AbsolutePath, which would turn the three dashes into a file name in some
  // directory.
  if (path == kNoBulletin) return BulletinAnswer::kAccepted;
  path = platform.AbsolutePath(path);
  ShowTakenPath(platform.console(), typed, path);
  const std::string why = WhyNotABulletin(platform, config, path);
  if (why.empty()) return BulletinAnswer::kAccepted;
  ShowRefusal(platform.console(), why);
  return BulletinAnswer::kRefused;
}

void EditCrucialValues(Platform& platform, const ProgramFiles& files) {
  Console& console = platform.console();
  // RunConfigSystem runs the setup when the file is missing, so normally it exists by now.
  if (!FileExists(platform, files.config)) return;
  ConfigRecord record = ReadConfig(platform, files.config);

  // Changes gather in `record` and reach the disk only through Q, so an exception before that
  // leaves ventar.cfg as it was. Later answers are checked against the changed record: a new game
  // directory counts at once for the bulletin paths.
  for (;;) {
    DrawScreen(console, record);
    char key = ReadChoiceKey(console);
    if (key == 'Q') {
      WriteConfig(platform, files.config, record);
      return;
    }
    bool refused = false;
    if (key == '1') {
      console.EndLine();
      WriteCoded(console, "`2Path to LORD:`% ");
      const std::string typed = EditLine(console, "");
      // Tested on the cleaned text, so blanks or an empty pair of quotes also keep the directory.
      if (PastedPath(platform, typed).empty()) continue;  // the directory stays
      std::string dir = TakeGameDirectory(platform, typed);
      if (VerifyGameDirectory(platform, dir)) {
        record.LordPath = dir;
      } else {
        refused = true;
      }
    } else if (key >= '2' && key <= '5') {
      // Key 2 gives kind 0 and key 5 gives kind 3; the range check above keeps the cast within the
      // four bulletins.
      BulletinKind kind = static_cast<BulletinKind>(key - '2');
      std::string path;
      switch (TakeBulletinAnswer(platform, record, AskBulletinPath(console, kind), path)) {
        case BulletinAnswer::kAccepted: BulletinField(record, kind) = path; break;
        case BulletinAnswer::kRefused: refused = true; break;
        case BulletinAnswer::kEmpty: break;  // the path stays
      }
    }
    // Any other key: the screen anew. A refusal waits, so it can be read.
    if (refused) {
      // The loop goes back to DrawScreen, which clears the screen and would wipe out the reason at
      // once.
      WaitAtMore(console);
    }
  }
}

}  // namespace ventar
