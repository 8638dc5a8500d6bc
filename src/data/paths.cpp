/*
 * Cuts and completes paths purely as text, without asking whether they exist.
 */
#include "data/paths.h"

namespace ventar {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Both parts are views into the caller's text, which must outlive them.
PathParts SplitPath(std::string_view path) {
  const size_t cut = path.find_last_of("\\/") + 1;  // 0 when there is no separator
  return {path.substr(0, cut), path.substr(cut)};
}

std::string DirectoryOf(std::string_view path) { return std::string(SplitPath(path).dir); }

std::string FileNameOf(std::string_view path) { return std::string(SplitPath(path).name); }

std::string DirectoryWithoutSeparator(std::string_view dir) {
  if (dir.empty() || !IsSeparator(dir.back())) return std::string(dir);
  std::string_view cut = dir.substr(0, dir.size() - 1);
  // "C:\LORD\" loses its separator, while "C:\" and "\" come back whole, since "C:" means the
  // drive's current directory.
  if (cut.empty() || cut.back() == ':') return std::string(dir);
  return std::string(cut);
}

std::string WithFinalSeparator(const Platform& platform, const std::string& dir) {
  if (!dir.empty() && IsSeparator(dir.back())) return dir;
  return dir + platform.PathSeparator();
}

std::string ProgramDir(Platform& platform) { return DirectoryOf(platform.ProgramPath()); }

}  // namespace ventar
