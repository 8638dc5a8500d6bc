#include "platform/windows/platform.h"

#include "platform/command_tail.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/host_platform.h"
#include "platform/windows/win32.h"
#include "platform/windows/console.h"
#include "platform/windows/handle.h"
#include "platform/windows/names.h"

namespace ventar {
namespace {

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

WindowsPlatform::WindowsPlatform(std::string program_path, Console& console)
    : program_path_(std::move(program_path)), console_(console) {}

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

// Opened for no access at all, sharing everything, so that no one's use of
// the file stands in the way; a directory opens too.
std::optional<FileId> WindowsPlatform::FileIdentity(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return std::nullopt;
  Handle file(CreateFileA(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The system's own rule: "d:rel" from drive d's current directory, "\dir"
// from the current drive's root, UNC names as they are.
std::string WindowsPlatform::AbsolutePath(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return name;
  std::string full(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (n == 0) {
      // Past what the system's ANSI calls take: still never taken as
      // relative, so the caller sees how long it is.
      const bool rooted = name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':');
      char here[MAX_PATH];
      const DWORD got = rooted ? 0 : GetCurrentDirectoryA(MAX_PATH, here);
      if (got == 0 || got >= MAX_PATH) return name;
      std::string joined(here, got);
      if (joined.back() != '\\') joined += '\\';
      return joined + name;
    }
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

LocalTime WindowsPlatform::LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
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

std::unique_ptr<Platform> MakeHostPlatform(int, char**) {
  // File names in the OEM code page, like the batch files that name them.
  SetFileApisToOEM();
  static WindowsConsole console(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
  RestoreConsoleOnControlEvents();
  return std::make_unique<WindowsPlatform>(ModulePath(), console);
}

std::vector<std::string> HostArguments(int, char**) {
  return SplitCommandLine(OemCommandLine());
}

}  // namespace ventar
