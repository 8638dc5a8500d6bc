// Chooses the mode by the first argument, or answers an option, and turns
// both ways out of a mode into the program's exit status.
#pragma once

#include "platform/platform.h"

namespace ventar {

// The exit status after an option the program does not know; no runtime
// error has this code.
inline constexpr int kUnknownOptionStatus = 64;

// Runs one mode to its end; returns the exit status.
int RunProgram(Platform& platform);

}  // namespace ventar
