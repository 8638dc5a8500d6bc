// Chooses the mode by the first argument, or answers an option, and turns
// both ways out of a mode into the program's exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace ventar {

// Runs one mode to its end for the words after the program's name;
// returns the exit status.
int RunProgram(Platform& platform, const std::vector<std::string>& args);

}  // namespace ventar
