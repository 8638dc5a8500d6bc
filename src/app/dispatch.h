// Chooses the mode by the first argument and turns both ways out of it
// into the program's exit status.
#pragma once

#include "platform/platform.h"

namespace ventar {

// Runs one mode to its end; returns the exit status.
int RunProgram(Platform& platform);

}  // namespace ventar
