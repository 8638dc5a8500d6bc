#include "platform/windows_platform.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/command_tail.h"
#include "platform/host_platform.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"

#include "platform/win32.h"

namespace ventar {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string Win32Text(DWORD error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = (n > 0 && text != nullptr) ? std::string(text, n) : "";
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' ||
                          out.back() == '.')) {
    out.pop_back();
  }
  if (out.empty()) out = "Windows error " + std::to_string(error);
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// How a report names a file: each component as it is on disk where the
// file is there (LSS1.BAT for lss1.bat), as given where it is not.
std::string ShownName(const std::string& name) {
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

[[noreturn]] void Fail(const char* operation, const std::string& name, bool writing, DWORD error) {
  throw RuntimeError(DosCodeForWin32Error(error, writing), operation, ShownName(name),
                     Win32Text(error));
}

// A file that is there (`attributes` are its own) is written only when it
// is no directory and not read-only: a rename, or Wine run as root, would
// get past a read-only file, and the sysop made it so on purpose.
void RefuseUnwritable(const char* operation, const std::string& name, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw RuntimeError(kAccessDenied, operation, ShownName(name), "is a directory");
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    throw RuntimeError(kAccessDenied, operation, ShownName(name), "is read-only");
  }
}

// Takes the error first, before anything else can overwrite it.
[[noreturn]] void FailLast(const char* operation, const std::string& name, bool writing) {
  DWORD error = GetLastError();
  Fail(operation, name, writing, error);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  bool Close() {
    if (!valid()) return true;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Where the bare name begins: after the last separator or a drive's colon.
size_t BaseStart(const std::string& path) {
  size_t last = path.find_last_of("\\/:");
  return last == std::string::npos ? 0 : last + 1;
}

// The name of an existing file with its last component as it is on disk,
// so that a rewrite keeps the case the sysop gave it.
std::string OnDiskName(const std::string& name) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(name.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return name;
  FindClose(find);
  return name.substr(0, BaseStart(name)) + data.cFileName;
}

void WriteAllHandle(HANDLE handle, std::string_view bytes, const std::string& name) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(handle, p, chunk, &written, nullptr)) FailLast("writing", name, true);
    if (written == 0) Fail("writing", name, true, ERROR_WRITE_FAULT);
    p += written;
    left -= written;
  }
}

std::string ReadAllHandle(HANDLE handle, const std::string& name) {
  std::string data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
    data.reserve(static_cast<size_t>(size.QuadPart));
  }
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(handle, chunk, sizeof chunk, &n, nullptr)) FailLast("reading", name, false);
    if (n == 0) break;
    data.append(chunk, n);
  }
  return data;
}

// A reader (a virus scanner, the game, another node) may hold the old file
// open for a moment; the rename is tried again for about two seconds.
void MoveOver(const std::string& temp, const std::string& target, const std::string& name) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    DWORD error = GetLastError();
    bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                error == ERROR_LOCK_VIOLATION;
    if (!busy || attempt >= 100) Fail("replacing", name, true, error);
    Sleep(20);
  }
}

// Held while a file is replaced, so that processes replacing the same file
// (a node started twice) take turns: none removes or renames in another's
// temporary. A process that dies leaves the mutex abandoned, and the next
// one gets it. Where no mutex can be had the rewrite goes on alone.
class ReplaceTurn {
 public:
  explicit ReplaceTurn(const std::string& target) {
    char full[2 * MAX_PATH];
    DWORD n = GetFullPathNameA(target.c_str(), sizeof full, full, nullptr);
    std::string key = (n > 0 && n < sizeof full) ? std::string(full, n) : target;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a of the name, case folded
    for (char c : key) {
      c = FoldCase(c);
      if (c == '/') c = '\\';
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string name = "Local\\ventar-replace-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 15];
    mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex_ != nullptr) {
      DWORD waited = WaitForSingleObject(mutex_, INFINITE);
      owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
  }
  ~ReplaceTurn() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  ReplaceTurn(const ReplaceTurn&) = delete;
  ReplaceTurn& operator=(const ReplaceTurn&) = delete;

 private:
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
};

// Where a read or write of a record file begins.
OVERLAPPED At(uint64_t position) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

class WindowsRecordFile : public RecordFile {
 public:
  WindowsRecordFile(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  uint64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.get(), &size)) FailLast("reading", name_, false);
    return static_cast<uint64_t>(size.QuadPart);
  }
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      OVERLAPPED at = At(offset + done);
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 30));
      DWORD n = 0;
      if (!::ReadFile(handle_.get(), buffer + done, chunk, &n, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        FailLast("reading", name_, false);
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED at = At(offset + done);
      DWORD written = 0;
      if (!WriteFile(handle_.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                     &written, &at)) {
        FailLast("writing", name_, true);
      }
      if (written == 0) Fail("writing", name_, true, ERROR_WRITE_FAULT);
      done += written;
    }
  }
  void Close() override {
    if (!handle_.Close()) FailLast("closing", name_, true);
  }

 private:
  Handle handle_;
  std::string name_;
};

class WindowsFileLock : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE handle) : handle_(handle) {}
  ~WindowsFileLock() override {
    OVERLAPPED whole = {};
    UnlockFileEx(handle_.get(), 0, MAXDWORD, MAXDWORD, &whole);
  }

 private:
  Handle handle_;
};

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

// The command line in the OEM code page, the one batch files are read in,
// so that a module name of code page 437 arrives as it stands in the file.
std::string OemCommandLine() {
  const wchar_t* wide = GetCommandLineW();
  int n = WideCharToMultiByte(CP_OEMCP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string line(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide, -1, &line[0], n, nullptr, nullptr);
  line.resize(static_cast<size_t>(n - 1));
  return line;
}

std::string ModulePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// `dir` ready for a bare name to be put after it.
std::string InDirectory(const std::string& dir) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/' || dir.back() == ':') return dir;
  return dir + '\\';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    // A quoted name ends at its closing quote, as the C run time has it.
    size_t close = line.find('"', 1);
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsTailSeparator(line[i])) ++i;
  }
  std::vector<std::string> words;
  for (;;) {
    while (i < line.size() && IsTailSeparator(line[i])) ++i;
    if (i == line.size()) return words;
    size_t start = i;
    while (i < line.size() && !IsTailSeparator(line[i])) ++i;
    words.emplace_back(line.substr(start, i - start));
  }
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
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskWriteError;
    default:
      return writing ? kDiskWriteError : kDiskReadError;
  }
}

// ---------------------------------------------------------------- console

WindowsConsole::WindowsConsole(void* in, void* out) : in_(in), out_(out) {
  DWORD mode = 0;
  in_console_ = GetConsoleMode(in_, &mode) != 0;
  out_console_ = GetConsoleMode(out_, &mode) != 0;
}

WindowsConsole::~WindowsConsole() { Restore(); }

void WindowsConsole::Prepare() {
  if (prepared_ || (!in_console_ && !out_console_)) return;
  prepared_ = true;
  g_saved.out = out_;
  g_saved.output_code_page = GetConsoleOutputCP();
  g_saved.input_code_page = GetConsoleCP();
  CONSOLE_SCREEN_BUFFER_INFO info;
  g_saved.has_attributes = out_console_ && GetConsoleScreenBufferInfo(out_, &info);
  if (g_saved.has_attributes) {
    attributes_ = info.wAttributes;
    g_saved.attributes = info.wAttributes;
  }
  g_saved_active = true;
  // The program's texts and typed keys are code page 437 bytes.
  SetConsoleOutputCP(437);
  SetConsoleCP(437);
}

void WindowsConsole::Write(std::string_view bytes) {
  Prepare();
  buffer_.append(bytes.data(), bytes.size());
  if (buffer_.size() >= 8192) Flush();
}

void WindowsConsole::SetForeground(int colour) {
  if (!out_console_) return;
  Prepare();
  Flush();
  attributes_ = static_cast<unsigned short>((attributes_ & 0xFFF0) | (colour & 15));
  SetConsoleTextAttribute(out_, attributes_);
}

void WindowsConsole::EndLine() { Write("\r\n"); }

void WindowsConsole::ClearScreen() {
  if (!out_console_) return;
  Prepare();
  Flush();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD origin = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(out_, ' ', cells, origin, &done);
  FillConsoleOutputAttribute(out_, attributes_, cells, origin, &done);
  SetConsoleCursorPosition(out_, origin);
}

void WindowsConsole::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(buffer_.size() - done, 1 << 16));
    DWORD written = 0;
    BOOL ok = out_console_
                  ? WriteConsoleA(out_, buffer_.data() + done, chunk, &written, nullptr)
                  : WriteFile(out_, buffer_.data() + done, chunk, &written, nullptr);
    if (!ok || written == 0) {
      DWORD error = ok ? ERROR_WRITE_FAULT : GetLastError();
      buffer_.clear();
      throw RuntimeError(kDiskWriteError, "writing", "the console", Win32Text(error));
    }
    done += written;
  }
  buffer_.clear();
}

void WindowsConsole::Restore() {
  try {
    Flush();
  } catch (const RuntimeError&) {
    // The console is gone; nothing more can be shown on it.
  }
  if (prepared_) {
    prepared_ = false;
    RestoreConsoleNow();
  }
}

int WindowsConsole::ReadKey() {
  Flush();
  if (pending_scan_code_ >= 0) {
    int code = pending_scan_code_;
    pending_scan_code_ = -1;
    return code;
  }
  return in_console_ ? ReadConsoleKey() : ReadPipedKey();
}

int WindowsConsole::ReadPipedKey() {
  for (;;) {
    unsigned char c = 0;
    DWORD n = 0;
    if (!::ReadFile(in_, &c, 1, &n, nullptr) || n == 0) return kEndOfInput;
    int key = piped_keys_.Decode(c);
    if (key != PipedKeyDecoder::kNoKey) return key;
  }
}

int WindowsConsole::ReadConsoleKey() {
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
    if (IsModifierKey(key.wVirtualKeyCode) || key.wVirtualScanCode == 0) continue;
    // Function and cursor keys, the 0 and 0xE0 prefixes alike: 0, then the scan code.
    pending_scan_code_ = key.wVirtualScanCode & 0xFF;
    return kKeyScanCodeLead;
  }
}

// ---------------------------------------------------------------- files

WindowsPlatform::WindowsPlatform(std::string program_path, std::vector<std::string> arguments,
                                 Console& console)
    : program_path_(std::move(program_path)), arguments_(std::move(arguments)),
      console_(console) {}

bool WindowsPlatform::IsPlainFile(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return false;
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsPlatform::IsDirectory(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return false;
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The system's own rule: "d:rel" from drive d's current directory, "\dir"
// from the current drive's root, UNC names as they are.
std::string WindowsPlatform::AbsolutePath(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return name;
  std::string full(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (n == 0) return name;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

std::vector<DirEntry> WindowsPlatform::FindFiles(const std::string& dir,
                                                 const std::string& pattern,
                                                 uint8_t attribute_mask) {
  DosListing listing(pattern, attribute_mask);
  if (HoldsNul(dir)) return listing.Sorted();
  const std::string prefix = InDirectory(dir);
  // Every entry, matched here: the system's own matching also takes the
  // short names and stretches a three-letter extension ("*.bat" would find
  // "x.batch"), which the POSIX host does not.
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((prefix + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return listing.Sorted();
  do {
    std::string name = data.cFileName;
    if (!listing.Matches(name)) continue;
    listing.Add(std::move(name),
                static_cast<uint8_t>(data.dwFileAttributes & (kAttrReadOnly | kAttrHidden |
                                                              kAttrSystem | kAttrDirectory |
                                                              kAttrArchive)));
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return listing.Sorted();
}

std::string WindowsPlatform::ReadFile(const std::string& name) {
  RefuseNul("opening", name);
  Handle file(CreateFileA(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) FailLast("opening", name, false);
  return ReadAllHandle(file.get(), name);
}

namespace {

class HandleWriter : public FileWriter {
 public:
  HandleWriter(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  void Write(std::string_view bytes) override { WriteAllHandle(handle_, bytes, name_); }

 private:
  HANDLE handle_;
  std::string name_;
};

}  // namespace

void WindowsPlatform::ReplaceFile(const std::string& name, ReplaceCare care,
                                  const std::function<void(FileWriter&)>& make) {
  if (name.empty()) {
    console_.Flush();
    HandleWriter out(GetStdHandle(STD_OUTPUT_HANDLE), "standard output");
    make(out);
    return;
  }
  RefuseNul("creating", name);
  std::string target = name;
  DWORD kept = 0;
  DWORD attributes = GetFileAttributesA(name.c_str());
  RefuseUnwritable("creating", name, attributes);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    target = OnDiskName(name);
  }
  size_t base = BaseStart(target);
  std::string temp = target.substr(0, base) + ReplacementTemporary(target.substr(base));
  ReplaceTurn turn(target);
  DeleteFileA(temp.c_str());  // a leftover of a crash is never written through
  Handle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | kept, nullptr));
  if (!file.valid()) FailLast("creating", name, true);
  try {
    HandleWriter writer(file.get(), name);
    make(writer);
    if (care == ReplaceCare::kDurable && !FlushFileBuffers(file.get())) {
      FailLast("writing", name, true);
    }
    if (!file.Close()) FailLast("closing", name, true);
    MoveOver(temp, target, name);
  } catch (...) {
    file.Close();
    DeleteFileA(temp.c_str());
    throw;
  }
}

int WindowsPlatform::ProbeWrite(const std::string& name) {
  if (name.empty()) return 0;  // the standard output
  if (HoldsNul(name)) return kPathNotFound;
  DWORD attributes = GetFileAttributesA(name.c_str());
  DWORD disposition = CREATE_NEW;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Wine run as root would open a read-only one all the same.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return kAccessDenied;
    disposition = OPEN_EXISTING;
  }
  Handle file(CreateFileA(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? 0 : DosCodeForWin32Error(GetLastError(), true);
}

int WindowsPlatform::ProbeDirectoryWrite(const std::string& dir) {
  if (HoldsNul(dir)) return kPathNotFound;
  const std::string prefix = InDirectory(dir);
  const std::string probe =
      prefix + ReplacementTemporary("probe-" + std::to_string(GetCurrentProcessId()));
  // Removed by the system when closed, or when the process dies.
  const DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, flags,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    DeleteFileA(probe.c_str());  // a leftover
    file = CreateFileA(probe.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, flags,
                       nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return DosCodeForWin32Error(GetLastError(), true);
  CloseHandle(file);
  return 0;
}

std::unique_ptr<RecordFile> WindowsPlatform::OpenRecordFile(const std::string& name) {
  RefuseNul("opening", name);
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) FailLast("opening", name, false);
  return std::make_unique<WindowsRecordFile>(file, name);
}

uint64_t WindowsPlatform::AppendToFile(const std::string& name, std::string_view bytes,
                                       std::string_view separator) {
  RefuseNul("opening", name);
  RefuseUnwritable("opening", name, GetFileAttributesA(name.c_str()));
  // Without FILE_WRITE_DATA every write lands at the end of the file.
  constexpr DWORD kAccess = FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE;
  HANDLE opened = CreateFileA(name.c_str(), kAccess, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  bool created = false;
  if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    opened = CreateFileA(name.c_str(), kAccess, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    created = opened != INVALID_HANDLE_VALUE;
  }
  if (opened == INVALID_HANDLE_VALUE) FailLast("opening", name, true);
  Handle file(opened);
  DWORD error = 0;
  const char* operation = "writing";
  LARGE_INTEGER size = {};
  std::string joined;
  std::string_view out = bytes;
  if (!GetFileSizeEx(file.get(), &size)) {
    error = GetLastError();
    operation = "reading";
  } else {
    // Only the end of the file is read, and only as much as the separator.
    char end[kSeparatorCheckMost];
    const uint64_t whole = static_cast<uint64_t>(size.QuadPart);
    const DWORD want = static_cast<DWORD>(SeparatorCheckSize(separator, whole));
    OVERLAPPED at = At(whole - want);
    DWORD n = 0;
    if (want > 0 && !::ReadFile(file.get(), end, want, &n, &at)) {
      error = GetLastError();
      operation = "reading";
    } else {
      out = AppendedBytes(bytes, separator, whole, std::string_view(end, n), joined);
    }
  }
  DWORD written = 0;
  if (error == 0) {
    // One write, at the end whatever the position says.
    OVERLAPPED at_end = {};
    at_end.Offset = MAXDWORD;
    at_end.OffsetHigh = MAXDWORD;
    if (!WriteFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &written, &at_end)) {
      error = GetLastError();
    } else if (written != out.size()) {
      error = ERROR_HANDLE_DISK_FULL;
    }
  }
  if (error != 0) {
    file.Close();
    if (created) {
      DeleteFileA(name.c_str());
    } else if (written > 0) {
      // Half a line must not stay for the next line to follow.
      Handle cut(CreateFileA(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      if (cut.valid() && SetFilePointerEx(cut.get(), size, nullptr, FILE_BEGIN)) {
        SetEndOfFile(cut.get());
      }
    }
    Fail(operation, name, true, error);
  }
  if (!file.Close()) FailLast("closing", name, true);
  return static_cast<uint64_t>(size.QuadPart) + out.size();
}

LocalTime WindowsPlatform::LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime when;
  when.year = now.wYear;
  when.month = now.wMonth;
  when.day = now.wDay;
  when.hour = now.wHour;
  when.minute = now.wMinute;
  when.second = now.wSecond;
  return when;
}

namespace {

// Waits for the lock on the whole file: `flags` 0 for a shared one.
std::unique_ptr<FileLock> TakeLock(Handle& file, DWORD flags, const std::string& name,
                                   bool writing) {
  OVERLAPPED whole = {};
  // A synchronous handle: this waits until the lock is had.
  if (!LockFileEx(file.get(), flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    FailLast("locking", name, writing);
  }
  return std::make_unique<WindowsFileLock>(file.Release());
}

}  // namespace

std::unique_ptr<FileLock> WindowsPlatform::LockExclusive(const std::string& name) {
  RefuseNul("locking", name);
  Handle file(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) FailLast("locking", name, true);
  return TakeLock(file, LOCKFILE_EXCLUSIVE_LOCK, name, true);
}

std::unique_ptr<FileLock> WindowsPlatform::LockShared(const std::string& name) {
  RefuseNul("locking", name);
  // Opened for reading only: a reader may lack the right to write there.
  Handle file(CreateFileA(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return nullptr;
    Fail("locking", name, false, error);
  }
  return TakeLock(file, 0, name, false);
}

void WindowsPlatform::WriteStandardErrorLine(std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

// ---------------------------------------------------------------- host

std::unique_ptr<Platform> MakeHostPlatform(int, char**) {
  // File names in the OEM code page, like the batch files that name them.
  SetFileApisToOEM();
  static WindowsConsole console(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  return std::make_unique<WindowsPlatform>(ModulePath(), SplitCommandLine(OemCommandLine()),
                                           console);
}

}  // namespace ventar
