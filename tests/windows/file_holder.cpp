// Holds a file open as a BBS does while it shows a bulletin to a caller:
// others may read and write it, not delete or replace it. Usage:
//   file_holder FILE READY STOP
// READY is made once FILE is held; FILE is let go when STOP appears (or
// after a minute).
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 2;
  HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 3;
  CloseHandle(ready);
  for (int waited = 0; waited < 6000; ++waited) {
    if (GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(10);
  }
  CloseHandle(held);
  return 0;
}
