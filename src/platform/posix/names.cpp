#include "platform/posix/names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/errors.h"
#include "platform/posix/fd.h"

namespace ventar {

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

std::string WithLastInCapitals(const std::string& path) {
  std::string capitals = path;
  for (size_t i = capitals.find_last_of('/') + 1; i < capitals.size(); ++i) {
    capitals[i] = FoldCase(capitals[i]);
  }
  return capitals;
}

std::string WithSlashes(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string ShownName(const std::string& name) {
  const std::string path = ResolveDosPath(name);
  struct stat st;
  if (path == WithSlashes(name) || lstat(path.c_str(), &st) != 0) return name;
  return path;
}

void Fail(const std::string& operation, const std::string& name, const std::string& host_path,
          Direction direction, int err) {
  throw RuntimeError(CodeForErrno(err, direction, host_path), operation, ShownName(name),
                     std::strerror(err));
}

std::string LexicallyNormal(const std::string& path) {
  // Built in place: every bulletin's path comes through here at each pass.
  std::string out;
  out.reserve(path.size() + 1);
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string_view part(path.data() + pos, slash - pos);
    if (part == "..") {
      out.resize(std::min(out.size(), out.rfind('/')));  // up one, never above the root
    } else if (!part.empty() && part != ".") {
      out += '/';
      out.append(part);
    }
    pos = slash + 1;
  }
  const bool final_separator =
      !path.empty() && (path.back() == '/' || BaseOf(path) == "." || BaseOf(path) == "..");
  if (out.empty() || final_separator) out += '/';
  return out;
}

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
      // Files that came from DOS are named in capitals, and that spelling
      // is the first in byte order of all that match: where it is there,
      // the directory need not be read.
      std::string match = WithLastInCapitals(component);
      if (match == component || !Exists(result + match)) {
        match.clear();
        if (DirStream dir{opendir(result.empty() ? "." : result.c_str())}) {
          while (dirent* entry = readdir(dir.get())) {
            if (SameIgnoringCase(component, entry->d_name) &&
                (match.empty() || std::strcmp(entry->d_name, match.c_str()) < 0)) {
              match = entry->d_name;
            }
          }
        }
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

}  // namespace ventar
