// Module names of any bytes through the colour translation.
#include <cstdint>
#include <string>

#include "activity/colour_text.h"
#include "fuzz_check.h"

namespace {

// The size test comes first because the subtraction after it would wrap round for a text shorter
// than the end.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every escape in the text begins a whole colour sequence.
bool WholeSequences(const std::string& text) {
  for (size_t at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at + 1)) {
    if (text.compare(at, 2, "\x1b[") != 0) return false;
    // The parameters may be empty, so "\x1b[m" passes, while a text that stops before its "m"
    // gives npos and fails.
    size_t end = text.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || text[end] != 'm') return false;
  }
  return true;
}

std::string Put(void (*put)(ventar::TextSink&, std::string_view), const std::string& name) {
  std::string out;
  ventar::TextSink sink(out);
  put(sink, name);
  sink.Finish();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const std::string plain = ventar::StripCodes(name);
  FUZZ_CHECK(plain.size() <= name.size());
  const bool has_escape = name.find('\x1b') != std::string::npos;
  // Only a backtick starts a code, so a name without one must come through unchanged.
  if (name.find('`') == std::string::npos) FUZZ_CHECK(plain == name);

  const std::string ansi = Put(ventar::PutAnsiName, name);
  FUZZ_CHECK(EndsWith(ansi, ventar::kAnsiGreen));
  const std::string label = Put(ventar::PutAnsiLabel, name);
  FUZZ_CHECK(EndsWith(label, ventar::kAnsiGreen));
  // An escape byte in the name itself need not begin a whole sequence, so names holding one are
  // left out.
  if (!has_escape) FUZZ_CHECK(WholeSequences(ansi) && WholeSequences(label));
  // The length counts the codes too: "`2Dark Cave" has 11 bytes, strips to nine and is padded with
  // one blank.
  if (name.size() > 10) {
    // Long names lose their codes and fill ten columns exactly.
    const std::string fitted = (plain + std::string(10, ' ')).substr(0, 10);
    FUZZ_CHECK(label == fitted + ventar::kAnsiGreen);
  }
  return 0;
}
