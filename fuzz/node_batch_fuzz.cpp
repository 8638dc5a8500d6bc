// The maintenance pass's rewrite over any module list and node batch file
// (the input holds both, split at the first byte 0x1E): no line lost or
// cut, a second pass changes nothing, and the command interpreter would
// hand every call line's text on exactly, with nothing redirected, piped,
// chained or expanded.
#include <cstdint>
#include <string>

#include "data/text.h"
#include "fuzz_check.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/node_batch.h"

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
  const std::vector<std::string> lines = ventar::SplitLines(node);
  FUZZ_CHECK(ventar::SplitLines(ventar::JoinLines(lines)) == lines);
  const std::vector<std::string> once = ventar::RewriteNodeBatch(lines, entries, kProgram);
  FUZZ_CHECK(ventar::RewriteNodeBatch(once, entries, kProgram) == once);

  const std::string prefix = ventar::BatchWord(kProgram) + " ";
  size_t i = 0;
  for (size_t j = 0; j < once.size(); ++j) {
    // A call line is only added where the next line is not that call
    // line already, so an original line is never taken for an added one.
    if (i < lines.size() && once[j] == lines[i]) {
      ++i;
      continue;
    }
    // An added line: a call line right after a label naming an entry.
    FUZZ_CHECK(j > 0);
    int k = ventar::LabelEntry(once[j - 1]);
    FUZZ_CHECK(k >= 1 && static_cast<size_t>(k) <= entries.size());
    FUZZ_CHECK(once[j] == ventar::CallLine(kProgram, entries[k - 1].second_line));
    std::string passed;
    FUZZ_CHECK(InterpreterReads(once[j].substr(prefix.size()), passed));
    FUZZ_CHECK(passed == entries[k - 1].second_line);
  }
  FUZZ_CHECK(i == lines.size());
  return 0;
}
