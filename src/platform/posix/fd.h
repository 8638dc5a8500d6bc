// An open POSIX file descriptor, owned as the Windows host owns its handles:
// closed when its owner goes, on every way out.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

namespace ventar {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closes it now, where the result matters (a file written); false, with
  // errno set, when the close fails.
  bool Close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// An open directory stream, closed with its owner too.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// A new file at `path`, made by this call alone: a leftover of a crash at
// that name is removed first, never written through. errno tells a failure.
Fd CreateFresh(const std::string& path, mode_t mode);

// All of `bytes` to `fd`; a failure is reported on `name` (at `host_path`).
void WriteAllFd(int fd, std::string_view bytes, const std::string& name,
                const std::string& host_path);

// The rest of the file; `size_hint` is the size the file had when opened,
// -1 when not known.
std::string ReadAllFd(int fd, const std::string& name, const std::string& host_path,
                      off_t size_hint = -1);

}  // namespace ventar
