// How the POSIX host gives DOS names their meaning: a backslash separates
// directories, names match without regard to case, and a failure carries a
// DOS code and names the file as it is on disk.
#pragma once

#include <cerrno>
#include <string>

namespace ventar {

// The host path for a DOS-style name: backslashes become slashes and each
// component that does not exist as written is matched without regard to
// case (an exact match wins). Components that match nothing stay as given.
std::string ResolveDosPath(const std::string& name);

std::string WithSlashes(const std::string& name);

// The DOS name tried as written first, which needs no search: `look` runs on
// it, and again on the path ResolveDosPath finds only where `look` says the
// name as written would not do and that path is another. `look(path)` is
// true when it is done with the path (found, or failed for good), and so is
// the call; `path` gets the path it ran on last. Where there is no other
// path to try, errno is what `look` left.
template <typename Look>
bool LookAsWrittenThenResolved(const std::string& name, std::string& path, Look look) {
  path = WithSlashes(name);
  if (look(path)) return true;
  const int err = errno;
  std::string found = ResolveDosPath(name);
  if (found == path) {
    errno = err;
    return false;
  }
  path = std::move(found);
  return look(path);
}
// The path with its last component's a..z made capitals.
std::string WithLastInCapitals(const std::string& path);
// Whether there is an entry of this path (a symbolic link counts itself).
bool Exists(const std::string& path);
// The directory of a host path ("." for a bare name) and its last component.
std::string ParentOf(const std::string& path);
std::string BaseOf(const std::string& path);
// An absolute path with "." and ".." taken out and separators single; a
// final separator stays. ".." at the root stays at the root.
std::string LexicallyNormal(const std::string& path);

// How a report names a file: by its name on disk where the DOS name finds
// one (LSS1.BAT for lss1.bat), as given where it finds none.
std::string ShownName(const std::string& name);

enum class Direction { kRead, kWrite };
// The DOS code of an errno; `direction` picks the code of an unknown one.
int CodeForErrno(int err, Direction direction, const std::string& host_path);
[[noreturn]] void Fail(const std::string& operation, const std::string& name,
                       const std::string& host_path, Direction direction, int err);

}  // namespace ventar
