#include "data/paths.h"

namespace ventar {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string DirectoryOf(std::string_view path) {
  size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return "";
  return std::string(path.substr(0, last + 1));
}

std::string FileNameOf(std::string_view path) {
  size_t last = path.find_last_of("\\/");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string DirectoryWithoutSeparator(std::string_view dir) {
  if (dir.empty() || !IsSeparator(dir.back())) return std::string(dir);
  std::string_view cut = dir.substr(0, dir.size() - 1);
  if (cut.empty() || cut.back() == ':') return std::string(dir);
  return std::string(cut);
}

std::string WithFinalSeparator(const Platform& platform, const std::string& dir) {
  if (!dir.empty() && IsSeparator(dir.back())) return dir;
  return dir + platform.PathSeparator();
}

std::string ProgramDir(Platform& platform) { return DirectoryOf(platform.ProgramPath()); }

}  // namespace ventar
