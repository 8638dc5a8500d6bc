// The configuration system: first-time setup, then the main menu.
#pragma once

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

void RunConfigSystem(Platform& platform, const ProgramFiles& files);

}  // namespace ventar
