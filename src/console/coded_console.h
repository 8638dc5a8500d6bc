// Console output that carries out the game's colour codes (a backquote and
// one character), and line input with echo.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ventar {

// Writes `text`, turning each colour code into a colour change; a code is
// never shown. The colour stays in force after the call.
void WriteCoded(Console& console, std::string_view text);
// The same, then ends the line.
void WriteCodedLine(Console& console, std::string_view text);

// One key; when the keyboard input has ended the program ends (status 1)
// with a short message rather than waiting for a key that never comes.
int ReadKeyOrEnd(Console& console);

// One key of a menu, a..z made capitals. A key without a character (0 and
// its scan code) comes back as 0, so its scan code is never taken for a
// letter: on the PC, Page Down would otherwise read as Q.
char ReadChoiceKey(Console& console);

// The pause of a screen: "<MORE>", then one key, whatever it is (a key
// without a character is taken whole, scan code and all). The menus frame
// the word in green; the hook's messages frame it in light green.
enum class MoreColours { kMenu, kHook };
void WaitAtMore(Console& console, MoreColours colours = MoreColours::kMenu);

inline constexpr size_t kMaxLineLength = 255;

// Reads a line, starting from `start` as if it had been typed. Enter ends
// it, Backspace takes back the last character (and never the prompt),
// Ctrl-U the whole line (shown as that many Backspaces), keys
// without a character and control characters are ignored; at most
// kMaxLineLength characters are kept.
std::string EditLine(Console& console, const std::string& start);

}  // namespace ventar
