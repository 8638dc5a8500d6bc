// The maintenance pass's rewrite over any module list and node batch file
// (the input holds both, split at the first byte 0x1E), line by line and
// over the bytes as the pass walks them: no line lost or cut but a label's
// earlier call lines, one call line in their place where one is due, a
// second pass changes nothing, and the command interpreter would hand
// every call line's text on exactly, with nothing redirected, piped,
// chained or expanded.
#include <cstdint>
#include <string>

#include "data/text.h"
#include "fuzz_check.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/call_lines.h"

namespace {

const char kProgram[] = "C:\\BBS\\VENTAR\\VENTAR.EXE";

// What cmd.exe makes of an argument tail written into a batch file; false
// where it would act on a character instead of passing it.
bool InterpreterReads(const std::string& line, std::string& out) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '%') {
      if (i + 1 >= line.size() || line[i + 1] != '%') return false;  // would expand
      out += '%';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      out += c;
    } else if (!quoted && c == '^') {
      if (i + 1 >= line.size()) return false;
      out += line[++i];
    } else if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>')) {
      return false;
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\x1e');
  const std::string list = cut == std::string::npos ? input : input.substr(0, cut);
  const std::string node = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  const std::vector<ventar::ModuleEntry> entries = ventar::ParseModuleList(list);
  const std::vector<std::string> lines = ventar::SplitBatchLines(node);
  FUZZ_CHECK(ventar::SplitBatchLines(ventar::JoinLines(lines)) == lines);
  const ventar::NameCase name_case = ventar::NameCase::kIgnored;
  const std::vector<std::string> once =
      ventar::RewriteNodeBatch(lines, entries, kProgram, name_case);
  FUZZ_CHECK(ventar::RewriteNodeBatch(once, entries, kProgram, name_case) == once);
  // The pass's walk over the bytes, a run of plain lines at a time, writes
  // the same, and only where that is not the file.
  const std::string joined = ventar::JoinLines(once);
  const std::optional<std::string> bytes =
      ventar::RewriteNodeBatchBytes(node, entries, kProgram, name_case);
  FUZZ_CHECK(bytes.has_value() == (joined != node));
  FUZZ_CHECK(!bytes || *bytes == joined);

  const std::string prefix = ventar::BatchWord(kProgram) + " ";
  size_t j = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Every line of the file stays, but a label's call lines.
    FUZZ_CHECK(j < once.size() && once[j] == lines[i]);
    ++j;
    const std::optional<size_t> label = ventar::LabelNumber(lines[i]);
    if (!label) continue;
    const size_t k = *label;
    size_t end = i + 1;
    while (end < lines.size() && ventar::RunsProgram(lines[end], kProgram, name_case)) ++end;
    // In their place one call line where the entry names a module, else none.
    const bool called = k >= 1 && k <= entries.size() &&
                        ventar::UpperCased(entries[k - 1].first_line).find("ZOLT") ==
                            std::string::npos &&
                        ventar::NamesModule(entries[k - 1].second_line);
    if (called) {
      FUZZ_CHECK(j < once.size());
      const std::string call = ventar::CallLine(kProgram, entries[k - 1].second_line);
      // A line kept as it stood differs at most in the case of its path.
      FUZZ_CHECK(once[j] == call ||
                 (end == i + 2 && once[j] == lines[i + 1] &&
                  ventar::UpperCased(once[j]) == ventar::UpperCased(call)));
      std::string passed;
      FUZZ_CHECK(InterpreterReads(call.substr(prefix.size()), passed));
      FUZZ_CHECK(passed == entries[k - 1].second_line);
      ++j;
    }
    i = end - 1;
  }
  FUZZ_CHECK(j == once.size());
  return 0;
}
