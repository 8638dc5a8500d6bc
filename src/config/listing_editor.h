// The listing editor: the recorded modules of ventar.dat, listed by number,
// and deleted one at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

// A whole number as the sysop types it: leading blanks, an optional sign,
// then decimal digits or "$" and hexadecimal digits, and nothing after the
// last digit. Nothing for any other text, or one too large to hold.
std::optional<int64_t> ParseRecordNumber(std::string_view text);

void EditListing(Platform& platform, const ProgramFiles& files);

}  // namespace ventar
