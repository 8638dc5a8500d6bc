// The start batch file of any bytes: installing the hook puts a block
// before each line that runs the node batch file and nothing else; one
// uninstall per block gives the file back line for line.
#include <algorithm>
#include <cstdint>
#include <string>

#include "data/text.h"
#include "fuzz_check.h"
#include "gamebatch/start_batch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ventar::HookBlock hook =
      ventar::MakeHookBlock("cd /d ", "C:\\BBS\\VENTAR\\", "VENTAR.EXE", "C:\\BBS\\LORD\\");
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = ventar::SplitLines(file);
  const ventar::InstallResult result = ventar::InstallHookLines(lines, hook);

  size_t blocks = 0;
  bool marked = false;
  for (const std::string& line : lines) {
    blocks += ventar::RunsNodeBatch(line);
    marked = marked || ventar::HoldsMarker(line, hook);
  }
  if (marked) {
    FUZZ_CHECK(result.outcome == ventar::InstallOutcome::kAlreadyInstalled ||
               result.outcome == ventar::InstallOutcome::kInstalledElsewhere);
    return 0;
  }
  if (blocks == 0) {
    FUZZ_CHECK(result.outcome == ventar::InstallOutcome::kNoNodeBatchLine);
    FUZZ_CHECK(!ventar::UninstallHookLines(lines, hook));
    return 0;
  }
  FUZZ_CHECK(result.outcome == ventar::InstallOutcome::kInstalled);
  FUZZ_CHECK(result.lines.size() == lines.size() + 3 * blocks);
  // Through the file and back, as the operations write and read it.
  std::vector<std::string> now = ventar::SplitLines(ventar::JoinLines(result.lines));
  FUZZ_CHECK(now == result.lines);
  for (size_t b = 0; b < blocks; ++b) {
    auto out = ventar::UninstallHookLines(now, hook);
    FUZZ_CHECK(out.has_value());
    FUZZ_CHECK(out->size() == now.size() - 3);
    now = *out;
  }
  FUZZ_CHECK(now == lines);
  FUZZ_CHECK(!ventar::UninstallHookLines(now, hook));
  return 0;
}
