#include "platform/posix/fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/names.h"

namespace ventar {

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

// The bytes are read straight into the result. Room beyond the size lets the
// end show in the same read, and a record be added without a copy.
std::string ReadAllFd(int fd, const std::string& name, const std::string& host_path,
                      off_t size_hint) {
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

Fd CreateFresh(const std::string& path, mode_t mode) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  Fd fd(::open(path.c_str(), flags, mode));
  if (!fd.valid() && errno == EEXIST) {
    ::unlink(path.c_str());
    fd = Fd(::open(path.c_str(), flags, mode));
  }
  return fd;
}

}  // namespace ventar
