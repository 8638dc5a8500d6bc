#include "app/dispatch.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>

#include "activity/record_use.h"
#include "config/config_system.h"
#include "config/count_tools.h"
#include "config/installation_check.h"
#include "data/paths.h"
#include "data/program_files.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/node_batch.h"
#include "platform/command_tail.h"
#include "report/report.h"

namespace ventar {
namespace {

void ShowLine(Console& console, const std::string& line) {
  console.Write(line);
  console.EndLine();
}

// No module list names a module that begins with "-", so such a word is
// always meant for the program itself; "/?" is how DOS asks for help.
bool IsOption(std::string_view word) { return (!word.empty() && word[0] == '-') || word == "/?"; }

// The program's file name, as the sysop types it.
std::string ProgramName(Platform& platform) { return FileNameOf(platform.ProgramPath()); }

void ShowUsage(Platform& platform, const ProgramFiles& files) {
  const std::string name = ProgramName(platform);
  // The longest command, "name --version", sets the column of the texts.
  const size_t column = name.size() + 14;
  auto row = [&](const std::string& command, const std::string& text) {
    std::string line = "  " + command;
    line.resize(std::max(column, line.size() + 1), ' ');
    return line + text;
  };
  const std::string lines[] = {
      "Usage: " + name + " [CONFIG | MAINT node | module]",
      row(name, "the configuration system (also: " + name + " CONFIG)"),
      row(name + " MAINT 1", "the maintenance pass for node 1, run by the hook"),
      row("", "in the game's start batch file"),
      row(name + " Pond", "the recording pass: one use of the module Pond,"),
      row("", "then the four bulletins anew"),
      "  " + name + " --report [--format=text|csv|json|html] [--sort=uses|recent]",
      row("", "the counts, most used first (or most used in the last"),
      row("", "30 days), with each module's share and last use, on"),
      row("", "standard output (text by default); changes nothing;"),
      row("", "--since=YYYY-MM-DD, --until=YYYY-MM-DD: the uses of those"),
      row("", "days too; --title=TEXT: the board's name"),
      row(name + " --check", "reads the whole installation, changes nothing, and"),
      row("", "tells what is right and what to mend"),
      row(name + " --rank", "the counts in falling order of uses, and the"),
      row("", "four bulletins anew from them"),
      row(name + " --reset", "the counts start again; the old ones are kept"),
      row("", "beside them as ventar-YYYYMMDD-HHMMSS.dat and .his"),
      row("", "(asks first; --yes where no one can be asked)"),
      row(name + " --version", "the program's version"),
      std::string("Its files ") + kConfigFileName + ", " + kDataFileName + ", " + kHistoryFileName +
          " and " + kLockFileName + " live beside it, in",
      "  " + files.dir,
      "Its manual, manual.md beside it (VENTAR.DOC from the ZIP), tells the rest.",
  };
  Console& console = platform.console();
  for (const std::string& line : lines) ShowLine(console, line);
}

void RunOption(Platform& platform, const ProgramFiles& files, std::string_view option) {
  if (option == "-h" || option == "--help" || option == "-?" || option == "/?") {
    ShowUsage(platform, files);
  } else if (option == "--version") {
    ShowLine(platform.console(), "Ventar " VENTAR_VERSION);
  } else {
    platform.WriteErrorLine("Unknown option " + std::string(option) + "; " + ProgramName(platform) +
                            " --help lists the options.");
    throw ProgramEnd{kUnknownOptionStatus, ""};
  }
}

// Returns the exit status.
int Dispatch(Platform& platform) {
  const std::vector<std::string>& args = platform.Arguments();
  const std::string_view word = args.empty() ? "" : FirstTailWord(args[0]);
  // Named once, for whichever mode runs.
  const ProgramFiles files = ProgramFilesOf(platform);
  if (word == "--report") {
    try {
      return RunReport(platform, files, std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const RuntimeError& error) {
      // Standard output is the page or the data: the line goes apart.
      platform.WriteErrorLine(error.Report());
      return error.code();
    }
  }
  if (word == "--reset" || word == "--rank" || word == "--check") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (word == "--check") return RunCheck(platform, files, rest);
    return word == "--reset" ? RunReset(platform, files, rest) : RunRank(platform, files, rest);
  }
  if (IsOption(word)) {
    RunOption(platform, files, word);
    return 0;
  }
  const std::string mode = UpperCased(word);
  if (mode.empty() || mode == "CONFIG") {
    RunConfigSystem(platform, files);
  } else if (mode == "MAINT") {
    MaintainNodeBatch(platform, files);
  } else {
    RecordUse(platform, files);
  }
  return 0;
}

}  // namespace

namespace {

int ShowReport(Console& console, const RuntimeError& error) {
  try {
    ShowLine(console, error.Report());
  } catch (const RuntimeError&) {
    // The console itself failed; the exit status still tells.
  }
  return error.code();
}

}  // namespace

int RunProgram(Platform& platform) {
  Console& console = platform.console();
  int status = 0;
  try {
    status = Dispatch(platform);
  } catch (const ProgramEnd& end) {
    status = end.status;
    if (!end.message.empty()) ShowLine(console, end.message);
  } catch (const RuntimeError& error) {
    status = ShowReport(console, error);
  } catch (const std::bad_alloc&) {
    // Nothing plans for these, but the terminal is given back all the same
    // and the sysop told, rather than left raw by std::terminate.
    status = ShowReport(console, RuntimeError(kHeapOverflow, "allocating memory", ""));
  } catch (const std::length_error&) {
    status = ShowReport(console, RuntimeError(kHeapOverflow, "allocating memory", ""));
  } catch (const std::exception& unexpected) {
    status = ShowReport(console, RuntimeError(kUnexpectedFailure, "running", "", unexpected.what()));
  } catch (...) {
    status = ShowReport(console, RuntimeError(kUnexpectedFailure, "running", ""));
  }
  console.Restore();
  return status;
}

}  // namespace ventar
