/*
 * Builds the host's platform and returns RunProgram's status as the process's own.
 */
#include "app/dispatch.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  std::unique_ptr<ventar::Platform> platform = ventar::MakeHostPlatform(argc, argv);
  return ventar::RunProgram(*platform, ventar::HostArguments(argc, argv));
}
