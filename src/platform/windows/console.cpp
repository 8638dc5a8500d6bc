/*
 * Writes text and reads keys on a Windows console, with plain byte reads and writes when the
 * handles are pipes or files. Prepare runs on first need: it records the console's colours and
 * code pages in one process-wide copy, then switches to code page 437. RestoreTerminal or a
 * control event, whichever comes first, puts them back from that copy. Since the copy is shared,
 * two consoles prepared at once would overwrite each other's record.
 */
#include "platform/windows/console.h"

#include <algorithm>
#include <atomic>

#include "platform/windows/win32.h"
#include "platform/windows/names.h"

namespace ventar {
namespace {

// The console as it was found, for the Ctrl-C handler, which runs on a
// thread of its own at any moment.
struct SavedConsole {
  HANDLE out = nullptr;
  bool has_attributes = false;
  WORD attributes = 7;
  UINT output_code_page = 0;
  UINT input_code_page = 0;
};
SavedConsole g_saved;
std::atomic<bool> g_saved_active{false};

void RestoreConsoleNow() {
  // The exchange lets just one caller through, so the handler's thread and the main thread cannot
  // both restore.
  if (!g_saved_active.exchange(false)) return;
  if (g_saved.has_attributes) SetConsoleTextAttribute(g_saved.out, g_saved.attributes);
  if (g_saved.output_code_page != 0) SetConsoleOutputCP(g_saved.output_code_page);
  if (g_saved.input_code_page != 0) SetConsoleCP(g_saved.input_code_page);
}

BOOL WINAPI OnConsoleControl(DWORD) {
  RestoreConsoleNow();
  return FALSE;  // the default handler ends the process
}

bool IsModifierKey(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void RestoreConsoleOnControlEvents() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

WindowsConsole::WindowsConsole(void* in, void* out)
    : HostConsole(IsConsole(in), IsConsole(out)), in_(in), out_(out) {}

WindowsConsole::~WindowsConsole() { Restore(); }

void WindowsConsole::Prepare() {
  // Once prepared, a second pass must not record again: it would save code page 437 as if the
  // console had been found so.
  if (prepared_ || (!in_terminal() && !out_terminal())) return;
  prepared_ = true;
  g_saved.out = out_;
  g_saved.output_code_page = GetConsoleOutputCP();
  g_saved.input_code_page = GetConsoleCP();
  CONSOLE_SCREEN_BUFFER_INFO info;
  g_saved.has_attributes = out_terminal() && GetConsoleScreenBufferInfo(out_, &info);
  if (g_saved.has_attributes) {
    attributes_ = info.wAttributes;
    g_saved.attributes = info.wAttributes;
  }
  // Raised after the record is filled and before the code pages change, so a Ctrl-C in between
  // finds complete values to restore.
  g_saved_active = true;
  // The program's texts and typed keys are code page 437 bytes.
  SetConsoleOutputCP(437);
  SetConsoleCP(437);
}

void WindowsConsole::SetForeground(int colour) {
  if (!out_terminal()) return;
  Prepare();
  // Pending text goes out first, in the colour it was written under.
  Flush();
  // Only the low four bits change, so the background stays: 0x17 with colour 12 gives 0x1C.
  attributes_ = static_cast<unsigned short>((attributes_ & 0xFFF0) | (colour & 15));
  SetConsoleTextAttribute(out_, attributes_);
}

void WindowsConsole::EndLine() { Write("\r\n"); }

void WindowsConsole::ClearScreen() {
  if (!out_terminal()) return;
  Prepare();
  Flush();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  // The whole scroll-back buffer is cleared, not just the visible window; filling does not move
  // the cursor, hence the last call.
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD origin = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(out_, ' ', cells, origin, &done);
  FillConsoleOutputAttribute(out_, attributes_, cells, origin, &done);
  SetConsoleCursorPosition(out_, origin);
}

bool WindowsConsole::WriteOut(std::string_view bytes, size_t& written, std::string& why) {
  DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 16));
  DWORD n = 0;
  BOOL ok = out_terminal() ? WriteConsoleA(out_, bytes.data(), chunk, &n, nullptr)
                           : WriteFile(out_, bytes.data(), chunk, &n, nullptr);
  // A call that succeeds but takes no bytes counts as a failure, so that a caller repeating for
  // the rest cannot spin forever.
  if (!ok || n == 0) {
    why = Win32Text(ok ? ERROR_WRITE_FAULT : GetLastError());
    return false;
  }
  written = n;
  return true;
}

void WindowsConsole::RestoreTerminal() {
  if (prepared_) {
    prepared_ = false;
    RestoreConsoleNow();
  }
}

int WindowsConsole::ReadByte() {
  unsigned char c = 0;
  DWORD n = 0;
  if (!::ReadFile(in_, &c, 1, &n, nullptr) || n == 0) return -1;
  return c;
}

int WindowsConsole::ReadTerminalKey() {
  Prepare();
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputA(in_, &record, 1, &n)) return kEndOfInput;
    if (n == 0 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (!key.bKeyDown) continue;
    unsigned char c = static_cast<unsigned char>(key.uChar.AsciiChar);
    if (c != 0) return c;
    // Shift, Ctrl and the like arrive as key presses of their own without a character; they must
    // not end the wait.
    if (IsModifierKey(key.wVirtualKeyCode) || key.wVirtualScanCode == 0) continue;
    // Function and cursor keys, the 0 and 0xE0 prefixes alike: 0, then the scan code.
    return KeyWithoutCharacter(key.wVirtualScanCode & 0xFF);
  }
}

}  // namespace ventar
