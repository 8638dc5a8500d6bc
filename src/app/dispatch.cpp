/*
 * Parses the words after the program's name into one Command, runs the mode it names and turns the
 * outcome into the program's exit status. RunProgram is the outer layer: it calls Dispatch,
 * catches what a mode throws, shows the error and then gives the console back. Dispatch settles
 * usage errors before the program's file names are worked out, and hands the same ProgramFiles to
 * whichever mode runs. A mode ends either by returning, with a status or with nothing, or by
 * throwing.
 */
#include "app/dispatch.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "activity/record_use.h"
#include "app/command.h"
#include "config/config_system.h"
#include "config/count_tools.h"
#include "config/installation_check.h"
#include "data/paths.h"
#include "data/program_files.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/call_lines.h"
#include "report/report.h"

namespace ventar {
namespace {

// The program's file name, as the sysop types it.
std::string ProgramName(Platform& platform) { return FileNameOf(platform.ProgramPath()); }

// Builds the whole text before writing any of it, from the name the program was started under, so
// a renamed program shows commands that work as printed.
void ShowUsage(Platform& platform, const ProgramFiles& files) {
  const std::string name = ProgramName(platform);
  // The longest command, "name --version", sets the column of the texts.
  const size_t column = name.size() + 14;
  // Puts two spaces before the command and pads to the column. With a name of 6 letters the column
  // is 20: "  name --version" then takes 18 places and leaves two spaces. A command too long for
  // the column still gets one space before its text. An empty command gives a continuation line.
  auto row = [&](const std::string& command, const std::string& text) {
    std::string line = "  " + command;
    line.resize(std::max(column, line.size() + 1), ' ');
    return line + text;
  };
  // The --report line is far wider than the column, so it bypasses row() and its text starts on
  // the line below.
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
      row(name + " --version", "the program's version (also /version)"),
      row(name + " /?", "this text (also -h, --help, /h, /help)"),
      std::string("Its files ") + kConfigFileName + ", " + kDataFileName + ", " + kHistoryFileName +
          " and " + kLockFileName + " live beside it, in",
      "  " + files.dir,
      "Its manual, manual.md beside it (VENTAR.DOC from the ZIP), tells the rest.",
  };
  Console& console = platform.console();
  for (const std::string& line : lines) console.WriteLine(line);
}

// Returns the exit status.
int Dispatch(Platform& platform, const std::vector<std::string>& args) {
  const Command command = ParseCommand(args, ProgramName(platform));
  if (command.mode == Mode::kUsageError) {
    // Nothing is read or written for a command line the program can't take.
    platform.WriteErrorLine(command.error);
    // Returned, not thrown, so nothing but the error line is written.
    return kUsageStatus;
  }
  // Named once, for whichever mode runs.
  const ProgramFiles files = ProgramFilesOf(platform);
  switch (command.mode) {
    // The one mode with a handler of its own. It takes only a RuntimeError; other exceptions go on
    // to RunProgram, which reports them on the console.
    case Mode::kReport:
      try {
        return RunReport(platform, files, command.option_words);
      } catch (const RuntimeError& error) {
        // Standard output is the page or the data: the line goes apart.
        platform.WriteErrorLine(error.Report());
        return error.code();
      }
    case Mode::kCheck:
      return RunCheck(platform, files, command.option_words);
    case Mode::kReset:
      return RunReset(platform, files, command.option_words);
    case Mode::kRank:
      return RunRank(platform, files, command.option_words);
    case Mode::kShowUsage:
      ShowUsage(platform, files);
      break;
    case Mode::kShowVersion:
      // The literals are joined at compile time, so VENTAR_VERSION must be a macro that expands to
      // a string literal.
      platform.console().WriteLine("Ventar " VENTAR_VERSION);
      break;
    case Mode::kConfigSystem:
      RunConfigSystem(platform, files);
      break;
    case Mode::kMaintenance:
      MaintainNodeBatch(platform, files, command.node);
      break;
    case Mode::kRecording:
      RecordUse(platform, files, command.module);
      break;
    // Already answered above the switch. With this case and no default, a compiler can warn when a
    // mode is added to the enum but not here.
    case Mode::kUsageError:
      break;
  }
  // Reached by the modes that return nothing. They signal failure by throwing, so coming back
  // counts as success.
  return 0;
}

}  // namespace

namespace {

// Called from RunProgram's handlers, where a new exception would not be caught by the handlers
// beside it and would skip console.Restore(). That is why a RuntimeError from the write itself
// ends here. The status is the code of the first error, not of the failed write.
int ShowRuntimeError(Console& console, const RuntimeError& error) {
  try {
    console.WriteLine(error.Report());
  } catch (const RuntimeError&) {
    // The console itself failed; the exit status still tells.
  }
  return error.code();
}

}  // namespace

int RunProgram(Platform& platform, const std::vector<std::string>& args) {
  Console& console = platform.console();
  int status = 0;
  // Handlers are tried from the top. bad_alloc and length_error both derive from std::exception,
  // so they must stand before it to be reported as kHeapOverflow and not as kUnexpectedFailure.
  try {
    status = Dispatch(platform, args);
  } catch (const ProgramEnd& end) {
    // A deliberate end, not an error: the thrower picks the status, and an empty message ends the
    // program silently, as ProgramEnd{0, ""} does when no batch file is accepted in the setup.
    status = end.status;
    if (!end.message.empty()) console.WriteLine(end.message);
  } catch (const RuntimeError& error) {
    status = ShowRuntimeError(console, error);
  } catch (const std::bad_alloc&) {
    // Nothing plans for these, but the terminal is given back all the same
    // and the sysop told, rather than left raw by std::terminate.
    status = ShowRuntimeError(console, RuntimeError(kHeapOverflow, "allocating memory", ""));
  } catch (const std::length_error&) {
    status = ShowRuntimeError(console, RuntimeError(kHeapOverflow, "allocating memory", ""));
  } catch (const std::exception& unexpected) {
    status = ShowRuntimeError(console, RuntimeError(kUnexpectedFailure, "running", "", unexpected.what()));
  } catch (...) {
    status = ShowRuntimeError(console, RuntimeError(kUnexpectedFailure, "running", ""));
  }
  // Comes after the handlers, so that messages are written while the console is still in the
  // program's hands.
  console.Restore();
  return status;
}

}  // namespace ventar
