#include "platform/platform.h"

#include "platform/dos_names.h"

namespace ventar {
std::unique_ptr<FileContent> Platform::ReadFileContent(const std::string& name) {
  return std::make_unique<StringContent>(ReadFile(name));
}

std::string RecordFile::ReadAll() {
  std::string bytes(Size(), '\0');
  bytes.resize(ReadAt(0, &bytes[0], bytes.size()));
  return bytes;
}

namespace {
constexpr std::string_view kTemporarySuffix = ".ventar-new";
}  // namespace

std::string ReplacementTemporary(std::string_view bare_name) {
  return "." + std::string(bare_name) + std::string(kTemporarySuffix);
}

// Without regard to case, as names are matched.
bool IsReplacementTemporary(std::string_view bare_name) {
  if (bare_name.size() <= 1 + kTemporarySuffix.size() || bare_name[0] != '.') return false;
  std::string_view tail = bare_name.substr(bare_name.size() - kTemporarySuffix.size());
  return SameIgnoringCase(tail, kTemporarySuffix);
}

std::string_view RecordFile::ViewAll() {
  held_ = ReadAll();
  return held_;
}

void Platform::ReplaceFile(const std::string& name, ReplaceCare care, std::string_view bytes) {
  ReplaceFile(name, care, [bytes](FileWriter& writer) { writer.Write(bytes); });
}

void Platform::WriteErrorLine(std::string_view line) {
  try {
    console().Flush();
  } catch (const RuntimeError&) {
    // A console that has gone does not keep the line from standard error.
  }
  WriteStandardErrorLine(line);
}

}  // namespace ventar
