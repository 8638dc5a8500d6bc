// Escape sequences of cursor and function keys, as terminals send them.
#pragma once

#include <string_view>

namespace ventar {

// `seq` is what follows the escape character: "[A", "OP", "[15~", ...
// Whether it is a whole sequence yet (CSI: a final byte 0x40..0x7E; SS3: one byte).
bool EscapeSequenceComplete(std::string_view seq);

// The DOS scan code of a whole sequence, or 0 for a key this program does not know.
int ScanCodeForEscape(std::string_view seq);

}  // namespace ventar
