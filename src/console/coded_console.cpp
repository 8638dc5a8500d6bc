#include "console/coded_console.h"

#include "data/text.h"

namespace ventar {

namespace {

// Returns how many characters were shown.
size_t WriteCodedCounted(Console& console, std::string_view text) {
  size_t shown = 0;
  for (;;) {
    size_t tick = text.find('`');
    if (tick == std::string_view::npos) break;
    if (tick > 0) console.Write(text.substr(0, tick));
    shown += tick;
    if (tick + 1 >= text.size()) return shown;  // a lone backquote at the end
    int colour = ColourNumber(text[tick + 1]);
    if (colour != 0) console.SetForeground(colour);
    text.remove_prefix(tick + 2);
  }
  if (!text.empty()) console.Write(text);
  return shown + text.size();
}

// Esc, Tab, Ctrl-D and the like: typed by mistake, never part of a path.
bool IsControlKey(int key) { return key < 0x20 || key == 0x7F; }

}  // namespace

void WriteCoded(Console& console, std::string_view text) { WriteCodedCounted(console, text); }

void WriteCodedLine(Console& console, std::string_view text) {
  WriteCoded(console, text);
  console.EndLine();
}

int ReadKeyOrEnd(Console& console) {
  int key = console.ReadKey();
  if (key == kEndOfInput) {
    console.EndLine();
    throw ProgramEnd{1, "Keyboard input ended; Ventar stops here."};
  }
  return key;
}

char ReadChoiceKey(Console& console) {
  int key = ReadKeyOrEnd(console);
  if (key == kKeyScanCodeLead) ReadKeyOrEnd(console);
  return UpperCased(std::string(1, static_cast<char>(key)))[0];
}

void WaitAtMore(Console& console, MoreColours colours) {
  WriteCoded(console, colours == MoreColours::kMenu ? "`2<`0MORE`2>" : "`0<`2MORE`0>");
  ReadChoiceKey(console);
}

std::string EditLine(Console& console, const std::string& start) {
  std::string text = start.substr(0, kMaxLineLength);
  // Columns shown since the prompt, which Backspace never goes back past.
  size_t shown = WriteCodedCounted(console, text);
  for (;;) {
    int key = ReadKeyOrEnd(console);
    if (key == kKeyEnter) {
      console.EndLine();
      return text;
    }
    if (key == kKeyBackspace) {
      if (shown > 0) {
        console.Write("\b \b");
        --shown;
      }
      if (!text.empty()) text.pop_back();
      continue;
    }
    if (key == kKeyClearLine) {
      // Erased as that many Backspaces would, so every console shows it alike.
      std::string erase;
      for (; shown > 0; --shown) erase += "\b \b";
      console.Write(erase);
      text.clear();
      continue;
    }
    if (key == kKeyScanCodeLead) {
      ReadKeyOrEnd(console);  // the scan code of a cursor or function key
      continue;
    }
    if (IsControlKey(key)) continue;
    char c = static_cast<char>(key);
    if (text.size() < kMaxLineLength) text += c;
    console.Write(std::string_view(&c, 1));
    ++shown;
  }
}

}  // namespace ventar
