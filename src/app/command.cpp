/*
 * Turns the program's arguments into one Command, a mode plus the words that mode needs. The first
 * word of the first argument decides: an option is matched on its own, anything else is CONFIG,
 * MAINT or a module to record. Bad input comes back as a Command in usage-error mode with its
 * message, so the mode must be looked at before the other fields.
 */
#include "app/command.h"

#include <string_view>

#include "data/text.h"
#include "platform/command_tail.h"

namespace ventar {
namespace {

// No module list names a module that begins with "-" or "/", so such a
// word is always meant for the program itself; "/" is how DOS writes an
// option, and DOS options ignore case.
bool IsOption(std::string_view word) { return !word.empty() && (word[0] == '-' || word[0] == '/'); }

// Checks the text digit by digit without converting it, so a long number cannot overflow: "007"
// passes, while "", "000" and "-1" fail.
bool IsNode(std::string_view text) {
  if (text.empty()) return false;
  bool above_zero = false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (c != '0') above_zero = true;
  }
  return above_zero;
}

Command UsageError(std::string line) {
  Command command;
  command.mode = Mode::kUsageError;
  command.error = std::move(line);
  return command;
}

Command Option(std::string_view word, const std::vector<std::string>& args,
               const std::string& program_name) {
  // Only the slash forms are compared in upper case: "/help" matches, but "--HELP" is an unknown
  // option.
  const std::string dos = UpperCased(word);
  Command command;
  if (word == "-h" || word == "--help" || word == "-?" || dos == "/?" || dos == "/H" ||
      dos == "/HELP") {
    command.mode = Mode::kShowUsage;
  } else if (word == "--version" || dos == "/VERSION") {
    command.mode = Mode::kShowVersion;
  } else if (word == "--report" || word == "--check" || word == "--reset" || word == "--rank") {
    command.mode = word == "--report"  ? Mode::kReport
                   : word == "--check" ? Mode::kCheck
                   : word == "--reset" ? Mode::kReset
                                       : Mode::kRank;
    // An option word comes out of args[0], so args is not empty here and begin() + 1 is valid.
    command.option_words.assign(args.begin() + 1, args.end());
  } else {
    return UsageError("Unknown option " + std::string(word) + "; " + program_name +
                      " --help lists the options.");
  }
  return command;
}

}  // namespace

Command ParseCommand(const std::vector<std::string>& args, const std::string& program_name) {
  const std::string_view word = args.empty() ? "" : FirstTailWord(args[0]);
  if (IsOption(word)) return Option(word, args, program_name);
  const std::string mode = UpperCased(word);
  Command command;
  // No arguments at all also lead here, through the empty word.
  if (mode.empty() || mode == "CONFIG") {
    command.mode = Mode::kConfigSystem;
  } else if (mode == "MAINT") {
    // The node goes into a file name: only a number may.
    const std::string node = args.size() > 1 ? args[1] : "";
    const std::string needs =
        "MAINT needs a node number of 1 or more, in digits, as in " + program_name + " MAINT 1; ";
    if (node.empty()) return UsageError(needs + "none was given.");
    if (!IsNode(node)) return UsageError(needs + "got \"" + node + "\".");
    command.mode = Mode::kMaintenance;
    command.node = node;
  } else {
    command.mode = Mode::kRecording;
    // Taken from `word`, not the upper-cased `mode`, so the name keeps its case.
    command.module = std::string(word);
  }
  return command;
}

}  // namespace ventar
