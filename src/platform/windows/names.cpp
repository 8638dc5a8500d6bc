/*
 * Turns Win32 failures into RuntimeErrors that carry a DOS code, the file's name as the disk
 * spells it and the system's message, and works out the parts of path names. Fail joins the three
 * pieces, and FailLast feeds it the thread's last error. RefuseUnwritable throws the same type
 * from attributes the caller has already fetched. The path helpers keep no state, but ShownName
 * and OnDiskName ask the disk at each call.
 */
#include "platform/windows/names.h"

#include "platform/dos_names.h"
#include "platform/errors.h"
#include "platform/windows/platform.h"

namespace ventar {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string Win32Text(DWORD error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = (n > 0 && text != nullptr) ? std::string(text, n) : "";
  // FormatMessageA allocated this buffer itself, so it goes back through LocalFree, and only after
  // the copy above.
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied".
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' ||
                          out.back() == '.')) {
    out.pop_back();
  }
  if (out.empty()) out = "Windows error " + std::to_string(error);
  return out;
}

std::string ShownName(const std::string& name) {
  // A wildcard must not reach FindFirstFileA below, which would take it as a pattern and could
  // return some other file's name.
  if (name.empty() || HoldsNul(name) || name.find_first_of("*?") != std::string::npos ||
      GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return name;
  }
  size_t pos = 0;
  if (name.size() >= 2 && name[1] == ':') {
    pos = 2;  // a drive is no name on disk
  } else if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    // \\server\share names no directory entry either.
    pos = name.find_first_of("\\/", 2);
    // For \\srv\share\a.txt the first search stops at 5 and this one at 11, so \\srv\share is
    // copied as given and the walk starts at the separator after it.
    if (pos != std::string::npos) pos = name.find_first_of("\\/", pos + 1);
    if (pos == std::string::npos) return name;
  }
  std::string shown = name.substr(0, pos);
  while (pos < name.size()) {
    if (IsSeparator(name[pos])) {
      shown += name[pos++];
      continue;
    }
    size_t end = name.find_first_of("\\/", pos);
    if (end == std::string::npos) end = name.size();
    std::string component = name.substr(pos, end - pos);
    WIN32_FIND_DATAA data;
    HANDLE find = component == "." || component == ".."
                      ? INVALID_HANDLE_VALUE
                      : FindFirstFileA((shown + component).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      // Only the case: a short name stays as it was given.
      if (SameIgnoringCase(data.cFileName, component)) component = data.cFileName;
    }
    shown += component;
    pos = end;
  }
  return shown;
}

// The error is passed by value because ShownName makes Win32 calls of its own, which can change
// the last error.
void Fail(const char* operation, const std::string& name, bool writing, DWORD error) {
  throw RuntimeError(DosCodeForWin32Error(error, writing), operation, ShownName(name),
                     Win32Text(error));
}

void FailLast(const char* operation, const std::string& name, bool writing) {
  DWORD error = GetLastError();
  Fail(operation, name, writing, error);
}

void RefuseUnwritable(const char* operation, const std::string& name, DWORD attributes) {
  // This value has every bit set, so without this test a missing file would be refused as a
  // directory.
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw RuntimeError(kAccessDenied, operation, ShownName(name), "is a directory");
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    throw RuntimeError(kAccessDenied, operation, ShownName(name), "is read-only");
  }
}

size_t BaseStart(const std::string& path) {
  // C:\bbs\lss1.bat gives 7 and c:x gives 2; a path that ends in a separator gives its own length,
  // an empty bare name.
  size_t last = path.find_last_of("\\/:");
  return last == std::string::npos ? 0 : last + 1;
}

std::string OnDiskName(const std::string& name) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(name.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return name;
  FindClose(find);
  return name.substr(0, BaseStart(name)) + data.cFileName;
}

std::string InDirectory(const std::string& dir) {
  // A backslash after "c:" would turn the drive's current directory into its root, and one after
  // an empty `dir` would do the same for the current drive.
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/' || dir.back() == ':') return dir;
  return dir + '\\';
}

int DosCodeForWin32Error(unsigned long error, bool writing) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
      return kAccessDenied;
    // A full disk is a write error even when `writing` is false.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskWriteError;
    default:
      return writing ? kDiskWriteError : kDiskReadError;
  }
}

}  // namespace ventar
