#include "platform/platform.h"

namespace ventar {
namespace {

class StringWriter : public FileWriter {
 public:
  void Write(std::string_view bytes) override { content.append(bytes.data(), bytes.size()); }
  std::string content;
};

}  // namespace

std::unique_ptr<FileContent> Platform::ReadFileContent(const std::string& name) {
  return std::make_unique<StringContent>(ReadFile(name));
}

std::string RecordFile::ReadAll() {
  std::string bytes(Size(), '\0');
  bytes.resize(ReadAt(0, &bytes[0], bytes.size()));
  return bytes;
}

std::string_view RecordFile::ViewAll() {
  held_ = ReadAll();
  return held_;
}

// A host without a way of its own collects the content and replaces the file.
void Platform::ReplaceOutputFile(const std::string& name,
                                 const std::function<void(FileWriter&)>& make, bool locked) {
  (void)locked;
  ReplaceFileInPieces(name, make, /*durable=*/false);
}

void Platform::ReplaceFileInPieces(const std::string& name,
                                   const std::function<void(FileWriter&)>& make, bool durable) {
  StringWriter writer;
  make(writer);
  ReplaceFile(name, writer.content, durable);
}

}  // namespace ventar
