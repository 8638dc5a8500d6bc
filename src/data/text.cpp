#include "data/text.h"

#include <algorithm>

namespace ventar {

std::string UpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return out;
}

bool FileExists(Platform& platform, const std::string& name) {
  return !name.empty() && platform.IsPlainFile(name);
}

std::string DirectoryOf(std::string_view path) {
  size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return "";
  return std::string(path.substr(0, last + 1));
}

std::string ProgramDir(Platform& platform) { return DirectoryOf(platform.ProgramPath()); }

int ColourNumber(char code_character) {
  switch (code_character) {
    case '1': return 1;
    case '2': return 2;
    case '3': return 3;
    case '4': return 4;
    case '5': return 5;
    case '6': return 6;
    case '7': return 7;
    case '8': return 8;
    case '9': return 9;
    case '0': return 10;
    case '!': return 11;
    case '@': return 12;
    case '#': return 13;
    case '$': return 14;
    case '%': return 15;
    default: return 0;
  }
}

std::string PadLeft(std::string digits, size_t width) {
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

std::vector<std::string_view> SplitLineViews(std::string_view content) {
  std::vector<std::string_view> lines;
  // Room for every line at once: growing step by step would touch about
  // twice the memory of a long file's lines.
  lines.reserve(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
  // The next CR and the next LF, each found by a fast search when passed:
  // find_first_of would look every byte up in the set.
  size_t next_cr = content.find('\r');
  size_t next_lf = content.find('\n');
  size_t start = 0;
  while (start < content.size()) {
    if (next_cr < start) next_cr = content.find('\r', start);
    if (next_lf < start) next_lf = content.find('\n', start);
    size_t end = std::min(next_cr, next_lf);  // npos when there is neither
    if (end == std::string_view::npos) {
      lines.push_back(content.substr(start));
      break;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
    if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::vector<std::string> SplitLines(std::string_view content) {
  std::vector<std::string_view> views = SplitLineViews(content);
  return std::vector<std::string>(views.begin(), views.end());
}

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace ventar
