// The platform of the machine the program runs on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ventar {

std::unique_ptr<Platform> MakeHostPlatform(int argc, char** argv);

// The words after the program's name, as this host gives them: argv on
// POSIX; on Windows the command line itself in the OEM code page, split at
// every run of characters 0x00..0x20 without quoting, as DOS splits it.
std::vector<std::string> HostArguments(int argc, char** argv);

}  // namespace ventar
