#include "app/dispatch.h"

#include "activity/record_use.h"
#include "console/config_system.h"
#include "data/text.h"
#include "gamebatch/node_batch.h"
#include "report/report.h"

namespace ventar {
namespace {

// Returns the exit status.
int Dispatch(Platform& platform) {
  const std::vector<std::string>& args = platform.Arguments();
  const std::string mode = args.empty() ? "" : UpperCased(args[0]);
  if (!args.empty() && args[0] == "--report") {
    return RunReport(platform, std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (mode.empty() || mode == "CONFIG") {
    RunConfigSystem(platform);
  } else if (mode == "MAINT") {
    MaintainNodeBatch(platform);
  } else {
    RecordUse(platform);
  }
  return 0;
}

void ShowLine(Console& console, const std::string& line) {
  console.Write(line);
  console.EndLine();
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
    status = error.code();
    try {
      ShowLine(console, error.Report());
    } catch (const RuntimeError&) {
      // The console itself failed; the exit status still tells.
    }
  }
  console.Restore();
  return status;
}

}  // namespace ventar
