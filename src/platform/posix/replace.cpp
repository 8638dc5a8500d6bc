// The POSIX host's steps of a replacement (platform.cpp runs them): a
// temporary beside the file, filled from the writer, synced, then renamed
// (or exchanged) over the old file.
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
#include "platform/posix/names.h"
#include "platform/posix/platform.h"

namespace ventar {
namespace {

// The file a rewrite of `name` lands in: a symbolic link stays and its
// target is replaced. `st` gets the target's status; false when there is none.
bool RewriteTarget(const std::string& name, std::string& host_path, struct stat& st) {
  const bool found = LookAsWrittenThenResolved(
      name, host_path, [&st](const std::string& p) { return lstat(p.c_str(), &st) == 0; });
  if (!found) return false;
  if (!S_ISLNK(st.st_mode)) return true;
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) != nullptr) host_path = resolved;
  return stat(host_path.c_str(), &st) == 0;
}

// Puts `from` in the place of the existing `to` and `to` in the place of
// `from`, in one step.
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
class DirectoryFlock {
 public:
  explicit DirectoryFlock(const std::string& dir)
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

class PosixReplacement : public Replacement {
 public:
  PosixReplacement(PosixPlatform& host, std::string name, std::string target, bool replacing,
                   const struct stat& st)
      : host_(host),
        name_(std::move(name)),
        target_(std::move(target)),
        parent_(ParentOf(target_)),
        temp_(parent_ + "/" + ReplacementTemporary(BaseOf(target_))),
        replacing_(replacing),
        st_(st) {}

  const std::string& TemporaryPath() const override { return temp_; }
  const std::string& TargetPath() const override { return target_; }
  bool Replacing() const override { return replacing_; }
  void TakeTurn() override { turn_.emplace(parent_); }
  void Create() override {
    const mode_t mode = replacing_ ? (st_.st_mode & 07777) : 0666;
    fd_ = CreateFresh(temp_, mode);
    if (!fd_.valid()) Fail("creating", name_, target_, Direction::kWrite, errno);
    // The new file keeps the old one's mode whatever the umask, and its
    // owner: one run as root must not lock the BBS's user out.
    if (replacing_) {
      host_.KeepMode(fd_.get(), parent_, mode);
      host_.KeepOwner(fd_.get(), st_.st_uid, st_.st_gid);
    } else {
      host_.OwnLikeDirectory(fd_.get(), parent_);
    }
  }
  void Write(std::string_view bytes) override { WriteAllFd(fd_.get(), bytes, name_, target_); }
  void StartSync() override {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    (void)sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  void Sync() override {
    if (fdatasync(fd_.get()) != 0) Fail("writing", name_, target_, Direction::kWrite, errno);
  }
  void Close() override {
    if (!fd_.Close()) Fail("closing", name_, target_, Direction::kWrite, errno);
  }
  void RenameOver() override {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      Fail("replacing", name_, target_, Direction::kWrite, errno);
    }
  }
  bool ExchangeOver() override {
    if (!ExchangeNames(temp_, target_)) return false;
    ::unlink(temp_.c_str());  // the old content
    return true;
  }
  void SyncDirectory() override {
    if (Fd dir(::open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.valid()) {
      fsync(dir.get());
    }
  }
  void Discard() noexcept override {
    if (fd_.valid()) fd_.Close();
    ::unlink(temp_.c_str());
  }

 private:
  PosixPlatform& host_;
  std::string name_;
  std::string target_;
  std::string parent_;
  std::string temp_;
  bool replacing_;
  struct stat st_;
  std::optional<DirectoryFlock> turn_;
  Fd fd_;
};

std::unique_ptr<Replacement> PosixPlatform::PrepareReplacement(const std::string& name) {
  RefuseNul("creating", name);
  std::string target;
  struct stat st = {};
  const bool replacing = RewriteTarget(name, target, st);
  if (replacing) {
    if (S_ISDIR(st.st_mode)) {
      throw RuntimeError(kAccessDenied, "creating", ShownName(name), "is a directory");
    }
    // A rename would get past a read-only file; the sysop made it so on purpose.
    int err = WriteDeniedErrno(target, st);
    if (err != 0) Fail("creating", name, target, Direction::kWrite, err);
  }
  return std::make_unique<PosixReplacement>(*this, name, target, replacing, st);
}

void PosixPlatform::WriteStandardOutput(const std::function<void(FileWriter&)>& make) {
  console_.Flush();
  FdWriter out(1, "standard output", ".");
  make(out);
}

// As root, which may give any file away: the old file's owner and group go
// to its replacement. Anyone else keeps what the system allows (a group of
// its own), and a refusal leaves the file theirs.
void PosixPlatform::KeepOwner(int fd, uid_t uid, gid_t gid) {
  struct stat st;
  if (fstat(fd, &st) != 0 || (st.st_uid == uid && st.st_gid == gid)) return;
  (void)fchown(fd, uid, gid);
}

// A file made by root in an installation owned by the BBS's user is that
// user's, as the directory says; anyone else makes files of their own.
void PosixPlatform::OwnLikeDirectory(int fd, const std::string& dir) {
  if (geteuid() != 0) return;
  struct stat st;
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return;
  KeepOwner(fd, st.st_uid, st.st_gid);
}

// The owner's write bit is all there is to know for the owner, as a
// read-only attribute is on DOS (root included, who could write anyway);
// anyone else's right to write is the system's to say (groups, ACLs).
int PosixPlatform::WriteDeniedErrno(const std::string& path, const struct stat& st) {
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
    if (!mode_as_asked_) (void)fchmod(fd, mode);
    return;
  }
  struct stat st;
  mode_as_asked_ = fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode;
  if (!mode_as_asked_) (void)fchmod(fd, mode);
  made_dir_ = dir;
  made_mode_ = mode;
}

}  // namespace ventar
