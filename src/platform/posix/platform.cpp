#include "platform/posix/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/host_platform.h"
#include "platform/posix/console.h"
#include "platform/posix/names.h"

namespace ventar {

PosixPlatform::PosixPlatform(std::string program_path, Console& console)
    : program_path_(std::move(program_path)), console_(console) {}

namespace {

// stat() of a DOS name.
bool StatDos(const std::string& name, struct stat& st) {
  std::string path;
  return LookAsWrittenThenResolved(
      name, path, [&st](const std::string& p) { return stat(p.c_str(), &st) == 0; });
}

}  // namespace

// Opens a file without O_CREAT under its DOS name. A name that is there as
// written needs no search.
Fd PosixPlatform::OpenDos(const std::string& name, int flags, std::string& path) {
  Fd fd;
  LookAsWrittenThenResolved(name, path, [&](const std::string& p) {
    fd = Fd(::open(p.c_str(), flags));
    return fd.valid();
  });
  return fd;
}

bool PosixPlatform::IsPlainFile(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return false;
  struct stat st;
  return StatDos(name, st) && !S_ISDIR(st.st_mode);
}

bool PosixPlatform::IsDirectory(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return false;
  struct stat st;
  return StatDos(name, st) && S_ISDIR(st.st_mode);
}

std::optional<uint32_t> PosixPlatform::FileUserId(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return std::nullopt;
  struct stat st;
  if (stat(WithSlashes(name).c_str(), &st) != 0 && stat(ResolveDosPath(name).c_str(), &st) != 0) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(st.st_uid);
}

bool PosixPlatform::RunsAsSuperuser() { return geteuid() == 0; }

std::optional<FileId> PosixPlatform::FileIdentity(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return std::nullopt;
  struct stat st;
  const std::string written = WithSlashes(name);
  std::string path;
  const bool found = LookAsWrittenThenResolved(name, path, [&](const std::string& p) {
    if (stat(p.c_str(), &st) == 0) return true;
    if (p != written) return false;
    // The search looks at the name in capitals first, as here; but a
    // direct look spares it the look at the directory above.
    const std::string capitals = WithLastInCapitals(written);
    return capitals != written && stat(capitals.c_str(), &st) == 0;
  });
  if (!found) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::string PosixPlatform::AbsolutePath(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return name;
  std::string path = WithSlashes(name);
  if (path[0] != '/') {
    std::string cwd(PATH_MAX, '\0');
    while (getcwd(&cwd[0], cwd.size()) == nullptr) {
      if (errno != ERANGE) return name;  // no current directory to go by
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    path = cwd + "/" + path;
  }
  return LexicallyNormal(path);
}

std::vector<DirEntry> PosixPlatform::FindFiles(const std::string& dir, const std::string& pattern,
                                               uint8_t attribute_mask) {
  DosListing listing(pattern, attribute_mask);
  if (HoldsNul(dir)) return listing.Sorted();
  std::string host_dir = ResolveDosPath(dir);
  if (host_dir.empty()) host_dir = ".";
  DirStream d(opendir(host_dir.c_str()));
  if (!d) return listing.Sorted();
  while (dirent* entry = readdir(d.get())) {
    std::string name = entry->d_name;
    if (!listing.Matches(name)) continue;
    std::string full = host_dir + (host_dir.back() == '/' ? "" : "/") + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    uint8_t attributes = kAttrArchive;
    if (S_ISDIR(st.st_mode)) attributes = kAttrDirectory;
    if (name[0] == '.') attributes |= kAttrHidden;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    listing.Add(std::move(name), attributes);
  }
  return listing.Sorted();
}

LocalTime PosixPlatform::LocalNow() {
  const time_t now = ::time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return LocalTime();
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

void PosixPlatform::WriteStandardErrorLine(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  try {
    WriteAllFd(2, bytes, "standard error", ".");
  } catch (const RuntimeError&) {
    // Not reported, as Platform::WriteErrorLine says.
  }
}

std::unique_ptr<Platform> MakeHostPlatform(int argc, char** argv) {
  static PosixConsole console(0, 1);
  RestoreTerminalOnFatalSignals();
  // Output to a reader that has gone is a failed write like any other, not
  // a silent death that would leave the remaining bulletins unwritten.
  signal(SIGPIPE, SIG_IGN);

  std::string program_path;
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    program_path.assign(buffer, static_cast<size_t>(n));
  } else if (argc > 0 && realpath(argv[0], buffer) != nullptr) {
    program_path = buffer;
  } else if (argc > 0) {
    program_path = argv[0];
  }
  return std::make_unique<PosixPlatform>(program_path, console);
}

// The shell's own rule for "~". (The password database is not asked: the
// program is linked statically, where that would need the C library's
// shared parts after all.)
std::string PosixPlatform::HomeDirectory() {
  const char* home = getenv("HOME");
  return home != nullptr ? home : "";
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

}  // namespace ventar
