// The POSIX host's replacement of a file: a temporary beside it, filled
// from the writer, then renamed (or exchanged) over the old file.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/dos_names.h"
#include "platform/posix_names.h"
#include "platform/posix_platform.h"

namespace ventar {
namespace {

// The file a rewrite of `name` lands in: a symbolic link stays and its
// target is replaced. `st` gets the target's status; false when there is none.
bool RewriteTarget(const std::string& name, std::string& host_path, struct stat& st) {
  host_path = WithSlashes(name);
  if (lstat(host_path.c_str(), &st) != 0) {
    host_path = ResolveDosPath(name);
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
    while (fd_.valid() && flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  Fd fd_;
};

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
  const bool replacing = RewriteTarget(name, target, st);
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
  Fd fd = CreateFresh(temp, mode);
  if (!fd.valid()) Fail("creating", name, target, Direction::kWrite, errno);
  // The new file keeps the old one's mode whatever the umask.
  if (replacing) KeepMode(fd.get(), parent, mode);
  try {
    FdWriter writer(fd.get(), name, target);
    make(writer);
    if (care == ReplaceCare::kDurable && fsync(fd.get()) != 0) {
      Fail("writing", name, target, Direction::kWrite, errno);
    }
    if (!fd.Close()) Fail("closing", name, target, Direction::kWrite, errno);
    // Only a remade file may skip the wait for its data that a rename over
    // the old file costs on ext4.
    const bool remade = care == ReplaceCare::kRemade || care == ReplaceCare::kRemadeUnderLock;
    if (remade && replacing && ExchangeNames(temp, target)) {
      ::unlink(temp.c_str());  // the old content
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
      Fail("replacing", name, target, Direction::kWrite, errno);
    }
  } catch (...) {
    fd.Close();
    ::unlink(temp.c_str());
    throw;
  }
  if (care == ReplaceCare::kDurable) {
    if (Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.valid()) {
      fsync(dir.get());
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

}  // namespace ventar
