// The start batch file of any bytes: installing the hook puts a block
// before each line that runs the node batch file and nothing else; one
// uninstall per block gives the file back line for line, in either form.
#include <algorithm>
#include <cstdint>
#include <string>

#include "data/text.h"
#include "fuzz_check.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/hook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ventar::HookBlock hook =
      ventar::MakeHookBlock("cd /d ", "C:\\BBS\\VENTAR\\", "VENTAR.EXE", "C:\\BBS\\LORD\\",
                            "/opt/bbs/ventar/VENTAR.EXE");
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = ventar::SplitBatchLines(file);
  size_t blocks = 0;
  bool marked = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    blocks += ventar::RunsNodeBatch(lines[i]);
    marked = marked || ventar::HookLineAt(lines, i, hook) != ventar::HookLine::kNone;
  }
  for (const ventar::HookForm form : {ventar::HookForm::kCommand, ventar::HookForm::kDosemu}) {
    const ventar::InstallResult result = ventar::InstallHookLines(lines, hook, form);
    if (marked) {
      FUZZ_CHECK(result.outcome == ventar::InstallOutcome::kAlreadyInstalled ||
                 result.outcome == ventar::InstallOutcome::kInstalledElsewhere);
      continue;
    }
    if (blocks == 0) {
      FUZZ_CHECK(result.outcome == ventar::InstallOutcome::kNoNodeBatchLine);
      FUZZ_CHECK(!ventar::UninstallHookLines(lines, hook));
      continue;
    }
    const size_t block = form == ventar::HookForm::kDosemu ? 1 : 3;
    FUZZ_CHECK(result.outcome == ventar::InstallOutcome::kInstalled);
    FUZZ_CHECK(result.lines.size() == lines.size() + block * blocks);
    FUZZ_CHECK(result.from.size() == result.lines.size());
    // Through the file and back, as the operations write and read it.
    std::vector<std::string> now = ventar::SplitBatchLines(ventar::JoinLines(result.lines));
    FUZZ_CHECK(now == result.lines);
    FUZZ_CHECK(ventar::InstallHookLines(now, hook, form).outcome ==
               ventar::InstallOutcome::kAlreadyInstalled);
    for (size_t b = 0; b < blocks; ++b) {
      auto out = ventar::UninstallHookLines(now, hook);
      FUZZ_CHECK(out.has_value());
      FUZZ_CHECK(out->size() == now.size() - block);
      now = *out;
    }
    FUZZ_CHECK(now == lines);
    FUZZ_CHECK(!ventar::UninstallHookLines(now, hook));
  }
  return 0;
}
