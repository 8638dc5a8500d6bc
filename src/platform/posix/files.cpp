// The POSIX host's files: whole reads (long ones mapped), the writability
// probes, record files updated in place, appends that land whole or not at
// all, and the locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/posix/names.h"
#include "platform/posix/platform.h"

namespace ventar {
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

class PosixRecordFile : public RecordFile {
 public:
  PosixRecordFile(Fd fd, std::string name, std::string host_path)
      : fd_(std::move(fd)), name_(std::move(name)), host_path_(std::move(host_path)) {}
  ~PosixRecordFile() override {
    if (map_ != nullptr) munmap(map_, map_size_);
  }
  // A long file is mapped: its pages come from the page cache as they are
  // read, instead of each being allocated, zeroed and copied into.
  std::string_view ViewAll() override {
    const uint64_t size = Size();
    if (size >= static_cast<uint64_t>(kMapFrom) && map_ == nullptr) {
      void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_.get(), 0);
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
    if (fstat(fd_.get(), &st) != 0) Fail("reading", name_, host_path_, Direction::kRead, errno);
    return static_cast<uint64_t>(st.st_size);
  }
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n =
          ::pread(fd_.get(), buffer + done, size - done, static_cast<off_t>(offset + done));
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
      ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("writing", name_, host_path_, Direction::kWrite, errno);
      }
      done += static_cast<size_t>(n);
    }
  }
  bool AppendAllOrNothing(uint64_t end, std::string_view bytes) override {
    // The kernel copies a write page by page and stops between pages for a
    // kill or a full disk, so only a write inside one page is all or nothing.
    constexpr uint64_t kPage = 4096;
    if (bytes.empty() || end / kPage != (end + bytes.size() - 1) / kPage) return false;
    ssize_t n;
    do {
      n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(end));
    } while (n < 0 && errno == EINTR);
    int err = n < 0 ? errno : ENOSPC;
    if (n == static_cast<ssize_t>(bytes.size())) {
      // On the disk before the pass goes on: a cut before this leaves at
      // most zero bytes at the end, which readers take as no record.
      if (fdatasync(fd_.get()) == 0) return true;
      err = errno;
    }
    // A file system that broke that rule must not keep part of a record.
    if (n > 0) (void)::ftruncate(fd_.get(), static_cast<off_t>(end));
    Fail("writing", name_, host_path_, Direction::kWrite, err);
  }
  void Close() override {
    if (!fd_.Close()) Fail("closing", name_, host_path_, Direction::kWrite, errno);
  }

 private:
  Fd fd_;
  std::string name_;
  std::string host_path_;
  void* map_ = nullptr;
  size_t map_size_ = 0;
  std::string read_;  // a short file, read
};

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(Fd fd) : fd_(std::move(fd)) {}

 private:
  Fd fd_;
};

// Waits for a lock of `kind` (LOCK_EX or LOCK_SH) on the open lock file.
std::unique_ptr<FileLock> TakeLock(Fd fd, int kind, const std::string& name,
                                   const std::string& path) {
  while (flock(fd.get(), kind) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    fd.Close();
    Fail("locking", name, path, Direction::kWrite, err);
  }
  return std::make_unique<PosixFileLock>(std::move(fd));
}

}  // namespace

Fd PosixPlatform::OpenToRead(const std::string& name, std::string& path, off_t& size) {
  RefuseNul("opening", name);
  Fd fd = OpenDos(name, O_RDONLY | O_CLOEXEC, path);
  if (!fd.valid()) Fail("opening", name, path, Direction::kRead, errno);
  struct stat st;
  size = -1;
  if (fstat(fd.get(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      fd.Close();
      throw RuntimeError(kAccessDenied, "reading", ShownName(name), "is a directory");
    }
    if (S_ISREG(st.st_mode)) size = st.st_size;
  }
  return fd;
}

std::unique_ptr<FileContent> PosixPlatform::ReadFileContent(const std::string& name) {
  std::string path;
  off_t size;
  Fd fd = OpenToRead(name, path, size);
  if (size >= kMapFrom) {
    void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd.get(), 0);
    if (map != MAP_FAILED) return std::make_unique<MappedContent>(map, static_cast<size_t>(size));
  }
  return std::make_unique<StringContent>(ReadAllFd(fd.get(), name, path, size));
}

std::string PosixPlatform::ReadFile(const std::string& name) {
  std::string path;
  off_t size;
  Fd fd = OpenToRead(name, path, size);
  return ReadAllFd(fd.get(), name, path, size);
}

int PosixPlatform::ProbeWrite(const std::string& name) {
  if (name.empty()) return 0;  // the standard output
  if (HoldsNul(name)) return kPathNotFound;
  std::string path = ResolveDosPath(name);
  struct stat st;
  int flags = O_WRONLY | O_CLOEXEC;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    // Refused as the replacement would refuse it, root's right aside.
    if (int err = WriteDeniedErrno(path, st)) return CodeForErrno(err, Direction::kWrite, path);
  } else {
    flags |= O_CREAT | O_EXCL;
  }
  Fd fd(::open(path.c_str(), flags, 0666));
  if (!fd.valid()) return CodeForErrno(errno, Direction::kWrite, path);
  if (flags & O_CREAT) OwnLikeDirectory(fd.get(), ParentOf(path));
  return 0;
}

int PosixPlatform::ProbeDirectoryWrite(const std::string& dir) {
  if (HoldsNul(dir)) return kPathNotFound;
  std::string path = ResolveDosPath(dir);
  if (path.empty()) path = ".";
#ifdef O_TMPFILE
  // A file without a name: nothing can be left behind, whatever happens.
  if (Fd fd(::open(path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)); fd.valid()) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return CodeForErrno(errno, Direction::kWrite, path + "/x");
  }
#endif
  std::string probe = path + "/" + ReplacementTemporary("probe-" + std::to_string(getpid()));
  Fd fd = CreateFresh(probe, 0600);
  if (!fd.valid()) return CodeForErrno(errno, Direction::kWrite, probe);
  fd.Close();
  ::unlink(probe.c_str());
  return 0;
}

std::unique_ptr<RecordFile> PosixPlatform::OpenRecordFile(const std::string& name) {
  RefuseNul("opening", name);
  std::string path;
  Fd fd = OpenDos(name, O_RDWR | O_CLOEXEC, path);
  if (!fd.valid()) Fail("opening", name, path, Direction::kRead, errno);
  // A read-only file is not written in place, root's right aside.
  struct stat st;
  if (fstat(fd.get(), &st) != 0) Fail("opening", name, path, Direction::kRead, errno);
  if (int err = WriteDeniedErrno(path, st)) Fail("opening", name, path, Direction::kWrite, err);
  return std::make_unique<PosixRecordFile>(std::move(fd), name, path);
}

uint64_t PosixPlatform::AppendToFile(const std::string& name, std::string_view bytes,
                                     std::string_view separator) {
  RefuseNul("opening", name);
  // O_APPEND puts every write at the end, whoever else has the file open.
  std::string path;
  Fd fd;
  LookAsWrittenThenResolved(name, path, [&fd](const std::string& p) {
    fd = Fd(::open(p.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    return fd.valid() || errno != ENOENT;
  });
  bool created = false;
  if (!fd.valid() && errno == ENOENT) {
    fd = Fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    created = fd.valid();
    if (created) OwnLikeDirectory(fd.get(), ParentOf(path));
  }
  if (!fd.valid()) Fail("opening", name, path, Direction::kWrite, errno);
  int err = 0;
  const char* operation = "writing";
  struct stat st;
  uint64_t size = 0;
  std::string joined;
  std::string_view out = bytes;
  if (fstat(fd.get(), &st) != 0) {
    err = errno;
    operation = "reading";
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (int refusal = WriteDeniedErrno(path, st)) {
    err = refusal;  // a read-only file, root's right aside
  } else {
    size = static_cast<uint64_t>(st.st_size);
    // Only the end of the file is read, and only as much as the separator.
    char end[kSeparatorCheckMost];
    ssize_t n = 0;
    const size_t want = SeparatorCheckSize(separator, size);
    if (want > 0) n = ::pread(fd.get(), end, want, static_cast<off_t>(size - want));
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
    ssize_t n = ::write(fd.get(), out.data() + done, out.size() - done);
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
    switch (UndoOfFailedAppend(created, done)) {
      case AppendUndo::kCutBack: (void)::ftruncate(fd.get(), static_cast<off_t>(size)); break;
      case AppendUndo::kRemove: ::unlink(path.c_str()); break;
      case AppendUndo::kNothing: break;
    }
    fd.Close();
    Fail(operation, name, path, Direction::kWrite, err);
  }
  if (!fd.Close()) Fail("closing", name, path, Direction::kWrite, errno);
  return size + out.size();
}

std::unique_ptr<FileLock> PosixPlatform::LockExclusive(const std::string& name) {
  RefuseNul("locking", name);
  // A lock file that is there as written needs no search; one that is not
  // is looked for without regard to case before one is made.
  std::string path;
  Fd fd = OpenDos(name, O_RDWR | O_CLOEXEC, path);
  if (!fd.valid()) {
    fd = Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.valid()) OwnLikeDirectory(fd.get(), ParentOf(path));
  }
  if (!fd.valid()) Fail("locking", name, path, Direction::kWrite, errno);
  return TakeLock(std::move(fd), LOCK_EX, name, path);
}

std::unique_ptr<FileLock> PosixPlatform::LockShared(const std::string& name) {
  RefuseNul("locking", name);
  std::string path = ResolveDosPath(name);
  // Opened for reading only: a reader may lack the right to write there.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) return nullptr;
  if (!fd.valid()) Fail("locking", name, path, Direction::kRead, errno);
  return TakeLock(std::move(fd), LOCK_SH, name, path);
}

}  // namespace ventar
