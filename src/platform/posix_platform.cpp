#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/host_platform.h"
#include "platform/terminal_keys.h"

namespace ventar {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class Direction { kRead, kWrite };

int CodeForErrno(int err, Direction direction, const std::string& host_path) {
  switch (err) {
    case ENOENT: {
      struct stat st;
      return stat(ParentOf(host_path).c_str(), &st) == 0 ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return direction == Direction::kRead ? kDiskReadError : kDiskWriteError;
  }
}

std::string WithSlashes(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// How a report names a file: by its name on disk where the DOS name finds
// one (LSS1.BAT for lss1.bat), as given where it finds none.
std::string ShownName(const std::string& name) {
  const std::string path = ResolveDosPath(name);
  struct stat st;
  if (path == WithSlashes(name) || lstat(path.c_str(), &st) != 0) return name;
  return path;
}

[[noreturn]] void Fail(const std::string& operation, const std::string& name,
                       const std::string& host_path, Direction direction, int err) {
  throw RuntimeError(CodeForErrno(err, direction, host_path), operation, ShownName(name),
                     std::strerror(err));
}

void WriteAllFd(int fd, std::string_view bytes, const std::string& name,
                const std::string& host_path) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("writing", name, host_path, Direction::kWrite, errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// `size_hint` is the size the file had when opened, -1 when not known. The
// bytes are read straight into the result. Room beyond the size lets the
// end show in the same read, and a record be added without a copy.
std::string ReadAllFd(int fd, const std::string& name, const std::string& host_path,
                      off_t size_hint = -1) {
  struct stat st;
  if (size_hint < 0 && fstat(fd, &st) == 0) size_hint = st.st_size;
  std::string data;
  data.resize(size_hint >= 0 ? static_cast<size_t>(size_hint) + 256 : 65536);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const size_t wanted = data.size() - used;
    ssize_t n = ::read(fd, &data[used], wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("reading", name, host_path, Direction::kRead, errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    // A file read short of what was asked, at the size it had when opened,
    // is at its end: no further read is needed to learn that.
    if (static_cast<size_t>(n) < wanted && size_hint >= 0 &&
        used == static_cast<size_t>(size_hint)) {
      break;
    }
  }
  data.resize(used);
  return data;
}

// An absolute path with "." and ".." taken out and separators single; a
// final separator stays. ".." at the root stays at the root.
std::string LexicallyNormal(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  const bool final_separator = path.back() == '/' || BaseOf(path) == "." || BaseOf(path) == "..";
  if (out.empty() || final_separator) out += '/';
  return out;
}

// The file a rewrite of `name` lands in: a symbolic link stays and its
// target is replaced. `st` gets the target's status; false when there is none.
template <typename Resolve>
bool RewriteTarget(const std::string& name, std::string& host_path, struct stat& st,
                   Resolve resolve) {
  host_path = WithSlashes(name);
  if (lstat(host_path.c_str(), &st) != 0) {
    host_path = resolve(name);
    if (lstat(host_path.c_str(), &st) != 0) return false;
  }
  if (!S_ISLNK(st.st_mode)) return true;
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) != nullptr) host_path = resolved;
  return stat(host_path.c_str(), &st) == 0;
}

// Puts `from` in the place of the existing `to` and `to` in the place of
// `from`, in one step. A rename over an existing file makes ext4 start
// writing the new data out (auto_da_alloc) before the rename returns; an
// exchange is just as atomic for readers and leaves that to the kernel's
// own time.
bool ExchangeNames(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)from;
  (void)to;
  return false;
#endif
}

// Held while a file of the directory is replaced, so that rewrites of one
// file by several processes take turns: none removes or renames in another's
// temporary. Where the directory cannot be locked the rewrite goes on alone.
class DirectoryTurn {
 public:
  explicit DirectoryTurn(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~DirectoryTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryTurn(const DirectoryTurn&) = delete;
  DirectoryTurn& operator=(const DirectoryTurn&) = delete;

 private:
  int fd_;
};

class PosixRecordFile : public RecordFile {
 public:
  PosixRecordFile(int fd, std::string name, std::string host_path)
      : fd_(fd), name_(std::move(name)), host_path_(std::move(host_path)) {}
  ~PosixRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (map_ != nullptr) munmap(map_, map_size_);
  }
  // A long file is mapped: its pages come from the page cache as they are
  // read, instead of each being allocated, zeroed and copied into.
  std::string_view ViewAll() override {
    const uint64_t size = Size();
    if (size >= kMapFrom && map_ == nullptr) {
      void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
      if (map != MAP_FAILED) {
        map_ = map;
        map_size_ = size;
      }
    }
    if (map_ != nullptr) return std::string_view(static_cast<const char*>(map_), map_size_);
    read_.resize(size);
    read_.resize(ReadAt(0, &read_[0], read_.size()));
    return read_;
  }
  uint64_t Size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) Fail("reading", name_, host_path_, Direction::kRead, errno);
    return static_cast<uint64_t>(st.st_size);
  }
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("reading", name_, host_path_, Direction::kRead, errno);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("writing", name_, host_path_, Direction::kWrite, errno);
      }
      done += static_cast<size_t>(n);
    }
  }
  bool AppendWhole(uint64_t end, std::string_view bytes) override {
    // The kernel copies a write page by page and stops between pages for a
    // kill or a full disk, so only a write inside one page is all or nothing.
    constexpr uint64_t kPage = 4096;
    if (bytes.empty() || end / kPage != (end + bytes.size() - 1) / kPage) return false;
    ssize_t n;
    do {
      n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(end));
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(bytes.size())) return true;
    int err = n < 0 ? errno : ENOSPC;
    // A file system that broke that rule must not keep part of a record.
    if (n > 0) (void)::ftruncate(fd_, static_cast<off_t>(end));
    Fail("writing", name_, host_path_, Direction::kWrite, err);
  }
  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) Fail("closing", name_, host_path_, Direction::kWrite, errno);
  }

 private:
  static constexpr uint64_t kMapFrom = 64 * 1024;  // as for ReadFileContent

  int fd_;
  std::string name_;
  std::string host_path_;
  void* map_ = nullptr;
  size_t map_size_ = 0;
  std::string read_;  // a short file, read
};

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }

 private:
  int fd_;
};

// Terminal state for the signal handler, which may run at any moment.
struct termios g_saved_termios;
volatile sig_atomic_t g_raw_active = 0;
volatile sig_atomic_t g_coloured = 0;
int g_raw_fd = 0;

void RestoreTerminalNow() {
  if (g_raw_active) {
    tcsetattr(g_raw_fd, TCSANOW, &g_saved_termios);
    g_raw_active = 0;
  }
  if (g_coloured) {
    static const char kReset[] = "\x1b[0m";
    ssize_t ignored = ::write(1, kReset, sizeof kReset - 1);
    (void)ignored;
    g_coloured = 0;
  }
}

void OnFatalSignal(int sig) {
  RestoreTerminalNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

bool LocaleIsUtf8() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || *value == '\0') continue;
    std::string v;
    for (const char* p = value; *p; ++p) v += FoldCase(*p);
    return v.find("UTF-8") != std::string::npos || v.find("UTF8") != std::string::npos;
  }
  return false;
}

// DOS colour order differs from the ANSI one.
constexpr int kAnsiForDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

namespace {

// ResolveDosPath for a path that is not there as written (no entry of
// that name: an exact match wins).
std::string ResolveMissing(const std::string& path) {
  std::string result;
  size_t pos = 0;
  // The directories that are there as written need no search: begin below
  // the deepest of them.
  for (size_t slash = path.find_last_of('/'); slash != std::string::npos && slash > 0;
       slash = path.find_last_of('/', slash - 1)) {
    if (Exists(path.substr(0, slash))) {
      result = path.substr(0, slash + 1);
      pos = slash + 1;
      break;
    }
  }
  if (pos == 0 && path[0] == '/') {
    result = "/";
    pos = 1;
  }
  // The first component below the deepest directory there as written is
  // known to be missing as written; the ones after a match are not.
  bool known_missing = true;
  for (;;) {
    size_t slash = path.find('/', pos);
    std::string component = path.substr(pos, slash == std::string::npos ? std::string::npos
                                                                         : slash - pos);
    std::string candidate = result + component;
    const bool missing = known_missing || !Exists(candidate);
    known_missing = false;
    if (!component.empty() && component != "." && component != ".." && missing) {
      std::string match;
      if (DIR* dir = opendir(result.empty() ? "." : result.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (SameIgnoringCase(component, entry->d_name) &&
              (match.empty() || std::strcmp(entry->d_name, match.c_str()) < 0)) {
            match = entry->d_name;
          }
        }
        closedir(dir);
      }
      if (match.empty()) return result + path.substr(pos);
      candidate = result + match;
    }
    result = candidate;
    if (slash == std::string::npos) return result;
    result += '/';
    pos = slash + 1;
  }
}

}  // namespace

std::string ResolveDosPath(const std::string& name) {
  std::string path = WithSlashes(name);
  if (path.empty() || Exists(path)) return path;
  return ResolveMissing(path);
}

// Opens a file without O_CREAT under its DOS name. A name that is there as
// written needs no search, and one just found needs none again; any
// failure is met the long way, so that it is reported alike.
int PosixPlatform::OpenDos(const std::string& name, int flags, std::string& path) {
  if (name != found_name_) {
    path = WithSlashes(name);
    int fd = ::open(path.c_str(), flags);
    if (fd >= 0) return fd;
  }
  path = Resolve(name);
  int fd = ::open(path.c_str(), flags);
  if (fd >= 0) return fd;
  // A name found before may have gone since: searched anew.
  int err = errno;
  std::string again = ResolveDosPath(name);
  if (again == path) {
    errno = err;
    return -1;
  }
  path = again;
  return ::open(path.c_str(), flags);
}

std::string PosixPlatform::Resolve(const std::string& name) {
  if (name != found_name_) {
    found_path_ = ResolveDosPath(name);
    found_name_ = name;
  }
  return found_path_;
}

// ---------------------------------------------------------------- console

PosixConsole::PosixConsole(int in_fd, int out_fd)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      in_terminal_(isatty(in_fd) == 1),
      out_terminal_(isatty(out_fd) == 1),
      utf8_(LocaleIsUtf8()) {}

PosixConsole::~PosixConsole() { Restore(); }

void PosixConsole::Write(std::string_view bytes) {
  if (out_terminal_ && utf8_) {
    buffer_ += Cp437ToUtf8(bytes);
  } else {
    buffer_.append(bytes.data(), bytes.size());
  }
  if (buffer_.size() >= 8192) Flush();
}

void PosixConsole::SetForeground(int colour) {
  if (!out_terminal_) return;
  colour &= 15;
  buffer_ += colour >= 8 ? "\x1b[22;9" : "\x1b[22;3";
  buffer_ += static_cast<char>('0' + kAnsiForDos[colour & 7]);
  buffer_ += 'm';
  coloured_ = true;
  g_coloured = 1;
}

void PosixConsole::EndLine() { buffer_ += '\n'; }

void PosixConsole::ClearScreen() {
  if (out_terminal_) buffer_ += "\x1b[H\x1b[2J";
}

void PosixConsole::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(out_fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      buffer_.clear();
      throw RuntimeError(kDiskWriteError, "writing", "the console", std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void PosixConsole::Restore() {
  try {
    Flush();
  } catch (const RuntimeError&) {
    // The console is gone; nothing more can be shown on it.
  }
  if (coloured_ && out_terminal_) {
    coloured_ = false;
  }
  RestoreTerminalNow();
}

void PosixConsole::EnterRawMode() {
  if (g_raw_active || !in_terminal_) return;
  struct termios raw;
  if (tcgetattr(in_fd_, &raw) != 0) return;
  g_saved_termios = raw;
  g_raw_fd = in_fd_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd_, TCSANOW, &raw) == 0) g_raw_active = 1;
}

int PosixConsole::ReadByte() {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(in_fd_, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;  // end of input, or a terminal that went away
  }
}

bool PosixConsole::ByteWaiting(int timeout_ms) {
  struct pollfd pfd = {in_fd_, POLLIN, 0};
  return poll(&pfd, 1, timeout_ms) > 0;
}

int PosixConsole::ReadKey() {
  Flush();
  if (pending_scan_code_ >= 0) {
    int code = pending_scan_code_;
    pending_scan_code_ = -1;
    return code;
  }
  return in_terminal_ ? ReadTerminalKey() : ReadPipedKey();
}

int PosixConsole::ReadPipedKey() {
  for (;;) {
    int c = ReadByte();
    if (c < 0) return kEndOfInput;
    int key = piped_keys_.Decode(static_cast<unsigned char>(c));
    if (key != PipedKeyDecoder::kNoKey) return key;
  }
}

int PosixConsole::ReadTerminalKey() {
  EnterRawMode();
  for (;;) {
    int c = ReadByte();
    if (c < 0) return kEndOfInput;
    if (c == 0x7F) return kKeyBackspace;
    if (c == '\n') return kKeyEnter;
    if (c == 0x1B) {
      if (!ByteWaiting(50)) return kKeyEscape;
      std::string seq;
      while (seq.size() < 16) {
        int next = ReadByte();
        if (next < 0) return kEndOfInput;
        seq += static_cast<char>(next);
        if (EscapeSequenceComplete(seq) || !ByteWaiting(50)) break;
      }
      int scan = ScanCodeForEscape(seq);
      if (scan == 0) continue;  // a key this program has no use for
      pending_scan_code_ = scan;
      return kKeyScanCodeLead;
    }
    if (c >= 0xC0 && utf8_) {
      int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      uint32_t cp = static_cast<uint32_t>(c) & (0x3F >> extra);
      for (int i = 0; i < extra; ++i) {
        int next = ReadByte();
        if (next < 0) return kEndOfInput;
        cp = (cp << 6) | (static_cast<uint32_t>(next) & 0x3F);
      }
      int byte = UnicodeToCp437(cp);
      if (byte < 0) continue;  // no such character in code page 437
      return byte;
    }
    return c;
  }
}

// ---------------------------------------------------------------- files

PosixPlatform::PosixPlatform(std::string program_path, std::vector<std::string> arguments,
                             Console& console)
    : program_path_(std::move(program_path)), arguments_(std::move(arguments)),
      console_(console) {}

bool PosixPlatform::IsPlainFile(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return false;
  struct stat st;
  // A name that is there as written needs no search.
  if (stat(WithSlashes(name).c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  return stat(Resolve(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixPlatform::IsDirectory(const std::string& name) {
  if (name.empty() || HoldsNul(name)) return false;
  struct stat st;
  if (stat(WithSlashes(name).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return stat(ResolveDosPath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  DIR* d = opendir(host_dir.c_str());
  if (d == nullptr) return listing.Sorted();
  while (dirent* entry = readdir(d)) {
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
  closedir(d);
  return listing.Sorted();
}

namespace {

// Files from this size on are mapped rather than read: their pages come
// from the page cache as they are looked at, instead of each being
// allocated, zeroed and copied into.
constexpr off_t kMapFrom = 64 * 1024;

class MappedContent : public FileContent {
 public:
  MappedContent(void* map, size_t size) : map_(map), size_(size) {}
  ~MappedContent() override { munmap(map_, size_); }
  std::string_view bytes() const override {
    return std::string_view(static_cast<const char*>(map_), size_);
  }

 private:
  void* map_;
  size_t size_;
};

}  // namespace

int PosixPlatform::OpenToRead(const std::string& name, std::string& path, off_t& size) {
  RefuseNul("opening", name);
  int fd = OpenDos(name, O_RDONLY | O_CLOEXEC, path);
  if (fd < 0) Fail("opening", name, path, Direction::kRead, errno);
  struct stat st;
  size = -1;
  if (fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw RuntimeError(kAccessDenied, "reading", ShownName(name), "is a directory");
    }
    if (S_ISREG(st.st_mode)) size = st.st_size;
  }
  return fd;
}

std::unique_ptr<FileContent> PosixPlatform::ReadFileContent(const std::string& name) {
  std::string path;
  off_t size;
  int fd = OpenToRead(name, path, size);
  if (size >= kMapFrom) {
    void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      ::close(fd);
      return std::make_unique<MappedContent>(map, static_cast<size_t>(size));
    }
  }
  try {
    std::string data = ReadAllFd(fd, name, path, size);
    ::close(fd);
    return std::make_unique<StringContent>(std::move(data));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

std::string PosixPlatform::ReadFile(const std::string& name) {
  std::string path;
  off_t size;
  int fd = OpenToRead(name, path, size);
  try {
    std::string data = ReadAllFd(fd, name, path, size);
    ::close(fd);
    return data;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

namespace {

class FdWriter : public FileWriter {
 public:
  FdWriter(int fd, std::string name, std::string host_path)
      : fd_(fd), name_(std::move(name)), host_path_(std::move(host_path)) {}
  void Write(std::string_view bytes) override { WriteAllFd(fd_, bytes, name_, host_path_); }

 private:
  int fd_;
  std::string name_;
  std::string host_path_;
};

}  // namespace

void PosixPlatform::ReplaceFile(const std::string& name, ReplaceCare care,
                                const std::function<void(FileWriter&)>& make) {
  if (name.empty()) {
    console_.Flush();
    FdWriter out(1, "standard output", ".");
    make(out);
    return;
  }
  RefuseNul("creating", name);
  std::string target;
  struct stat st;
  mode_t mode = 0666;
  const bool replacing =
      RewriteTarget(name, target, st, [this](const std::string& n) { return Resolve(n); });
  found_name_.clear();  // names found before may change case now
  if (replacing) {
    if (S_ISDIR(st.st_mode)) {
      throw RuntimeError(kAccessDenied, "creating", ShownName(name), "is a directory");
    }
    // A rename would get past a read-only file; the sysop made it so on purpose.
    int err = WriteRefusal(target, st);
    if (err != 0) Fail("creating", name, target, Direction::kWrite, err);
    mode = st.st_mode & 07777;
  }
  std::string parent = ParentOf(target);
  std::string temp = parent + "/" + ReplacementTemporary(BaseOf(target));
  // Under a lock that every writer of the file takes, no other rewrite can
  // meet this one in the temporary.
  std::optional<DirectoryTurn> turn;
  if (care != ReplaceCare::kRemadeUnderLock) turn.emplace(parent);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(temp.c_str());  // a leftover of a crash is never written through
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  }
  if (fd < 0) Fail("creating", name, target, Direction::kWrite, errno);
  // The new file keeps the old one's mode whatever the umask.
  if (replacing) KeepMode(fd, parent, mode);
  try {
    FdWriter writer(fd, name, target);
    make(writer);
    if (care == ReplaceCare::kDurable && fsync(fd) != 0) {
      Fail("writing", name, target, Direction::kWrite, errno);
    }
    int fd_to_close = fd;
    fd = -1;
    if (::close(fd_to_close) != 0) Fail("closing", name, target, Direction::kWrite, errno);
    // Only a remade file may skip the wait for its data that a rename over
    // the old file costs on ext4.
    const bool remade = care == ReplaceCare::kRemade || care == ReplaceCare::kRemadeUnderLock;
    if (remade && replacing && ExchangeNames(temp, target)) {
      ::unlink(temp.c_str());  // the old content
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
      Fail("replacing", name, target, Direction::kWrite, errno);
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (care == ReplaceCare::kDurable) {
    int dir_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      fsync(dir_fd);
      ::close(dir_fd);
    }
  }
}

// The owner's write bit is all there is to know for the owner, as a
// read-only attribute is on DOS (root included, who could write anyway);
// anyone else's right to write is the system's to say (groups, ACLs).
int PosixPlatform::WriteRefusal(const std::string& path, const struct stat& st) {
  if (!uid_known_) {
    uid_ = getuid();
    uid_known_ = true;
  }
  if (st.st_uid == uid_) return (st.st_mode & S_IWUSR) != 0 ? 0 : EACCES;
  return access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

// A file is made with the mode it asks for less what the umask or the
// directory's default ACL take away; what they take from one mode in one
// directory they take every time, so that is learned once per pass.
void PosixPlatform::KeepMode(int fd, const std::string& dir, mode_t mode) {
  if (dir == made_dir_ && mode == made_mode_) {
    if (!made_whole_) (void)fchmod(fd, mode);
    return;
  }
  struct stat st;
  made_whole_ = fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode;
  if (!made_whole_) (void)fchmod(fd, mode);
  made_dir_ = dir;
  made_mode_ = mode;
}

int PosixPlatform::ProbeWrite(const std::string& name) {
  if (name.empty()) return 0;  // the standard output
  if (HoldsNul(name)) return kPathNotFound;
  std::string path = ResolveDosPath(name);
  found_name_.clear();
  struct stat st;
  int flags = O_WRONLY | O_CLOEXEC;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
  } else {
    flags |= O_CREAT | O_EXCL;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return CodeForErrno(errno, Direction::kWrite, path);
  ::close(fd);
  return 0;
}

int PosixPlatform::ProbeDirectoryWrite(const std::string& dir) {
  if (HoldsNul(dir)) return kPathNotFound;
  std::string path = ResolveDosPath(dir);
  if (path.empty()) path = ".";
  int fd = -1;
#ifdef O_TMPFILE
  // A file without a name: nothing can be left behind, whatever happens.
  fd = ::open(path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return CodeForErrno(errno, Direction::kWrite, path + "/x");
  }
#endif
  std::string probe = path + "/" + ReplacementTemporary("probe-" + std::to_string(getpid()));
  fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(probe.c_str());  // a leftover of a crash
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) return CodeForErrno(errno, Direction::kWrite, probe);
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

std::unique_ptr<RecordFile> PosixPlatform::OpenRecordFile(const std::string& name) {
  RefuseNul("opening", name);
  std::string path;
  int fd = OpenDos(name, O_RDWR | O_CLOEXEC, path);
  if (fd < 0) Fail("opening", name, path, Direction::kRead, errno);
  return std::make_unique<PosixRecordFile>(fd, name, path);
}

uint64_t PosixPlatform::AppendToFile(const std::string& name, std::string_view bytes,
                                     std::string_view separator) {
  RefuseNul("opening", name);
  // O_APPEND puts every write at the end, whoever else has the file open.
  std::string path = WithSlashes(name);
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    path = ResolveDosPath(name);
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      created = fd >= 0;
    }
  }
  if (fd < 0) Fail("opening", name, path, Direction::kWrite, errno);
  int err = 0;
  const char* operation = "writing";
  struct stat st;
  uint64_t size = 0;
  std::string joined;
  std::string_view out = bytes;
  if (fstat(fd, &st) != 0) {
    err = errno;
    operation = "reading";
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else {
    size = static_cast<uint64_t>(st.st_size);
    // Only the end of the file is read, and only as much as the separator.
    char end[kSeparatorCheckMost];
    ssize_t n = 0;
    const size_t want = SeparatorCheckSize(separator, size);
    if (want > 0) n = ::pread(fd, end, want, static_cast<off_t>(size - want));
    if (n < 0) {
      err = errno;
      operation = "reading";
    } else {
      out = AppendedBytes(bytes, separator, size, std::string_view(end, static_cast<size_t>(n)),
                          joined);
    }
  }
  size_t done = 0;
  while (err == 0 && done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
    } else if (n == 0) {
      err = ENOSPC;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (err != 0) {
    // Half a line must not stay for the next line to follow.
    if (done > 0) (void)::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
    if (created) ::unlink(path.c_str());
    Fail(operation, name, path, Direction::kWrite, err);
  }
  if (::close(fd) != 0) Fail("closing", name, path, Direction::kWrite, errno);
  return size + out.size();
}

LocalTime PosixPlatform::LocalNow() {
  const time_t now = ::time(nullptr);
  struct tm local;
  LocalTime when;
  if (localtime_r(&now, &local) == nullptr) return when;
  when.year = local.tm_year + 1900;
  when.month = local.tm_mon + 1;
  when.day = local.tm_mday;
  when.hour = local.tm_hour;
  when.minute = local.tm_min;
  when.second = local.tm_sec;
  return when;
}

namespace {

// Waits for a lock of `kind` (LOCK_EX or LOCK_SH) on the open lock file.
std::unique_ptr<FileLock> TakeLock(int fd, int kind, const std::string& name,
                                   const std::string& path) {
  while (flock(fd, kind) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    Fail("locking", name, path, Direction::kWrite, err);
  }
  return std::make_unique<PosixFileLock>(fd);
}

}  // namespace

std::unique_ptr<FileLock> PosixPlatform::LockExclusive(const std::string& name) {
  RefuseNul("locking", name);
  // A lock file that is there as written needs no search; one that is not
  // is looked for without regard to case before one is made.
  std::string path = WithSlashes(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    path = Resolve(name);
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    found_name_.clear();
  }
  if (fd < 0) Fail("locking", name, path, Direction::kWrite, errno);
  return TakeLock(fd, LOCK_EX, name, path);
}

std::unique_ptr<FileLock> PosixPlatform::LockShared(const std::string& name) {
  RefuseNul("locking", name);
  std::string path = ResolveDosPath(name);
  // Opened for reading only: a reader may lack the right to write there.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return nullptr;
  if (fd < 0) Fail("locking", name, path, Direction::kRead, errno);
  return TakeLock(fd, LOCK_SH, name, path);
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

// ---------------------------------------------------------------- host

std::unique_ptr<Platform> MakeHostPlatform(int argc, char** argv) {
  static PosixConsole console(0, 1);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, OnFatalSignal);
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
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return std::make_unique<PosixPlatform>(program_path, std::move(arguments), console);
}

}  // namespace ventar
