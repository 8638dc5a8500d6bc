// The game's module list of any bytes.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "gamebatch/call_lines.h"

// Parses the input as a module list and checks that no entry's first line is empty or starts with
// ';', and that both lines of an entry stay within kMaxModuleLineLength and hold no CR or LF.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  const std::vector<ventar::ModuleEntry> entries = ventar::ParseModuleList(list);
  for (const ventar::ModuleEntry& entry : entries) {
    FUZZ_CHECK(!entry.first_line.empty() && entry.first_line[0] != ';');
    FUZZ_CHECK(entry.first_line.size() <= ventar::kMaxModuleLineLength);
    FUZZ_CHECK(entry.second_line.size() <= ventar::kMaxModuleLineLength);
    FUZZ_CHECK(entry.first_line.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(entry.second_line.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
