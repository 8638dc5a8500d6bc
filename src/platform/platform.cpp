#include "platform/platform.h"

namespace ventar {
namespace {

class StringWriter : public FileWriter {
 public:
  void Write(std::string_view bytes) override { content.append(bytes.data(), bytes.size()); }
  std::string content;
};

}  // namespace

std::string RecordFile::ReadAll() {
  std::string bytes(Size(), '\0');
  bytes.resize(ReadAt(0, &bytes[0], bytes.size()));
  return bytes;
}

// A host without a way of its own collects the content and replaces the file.
void Platform::ReplaceOutputFile(const std::string& name,
                                 const std::function<void(FileWriter&)>& make) {
  ReplaceFileInPieces(name, make, /*durable=*/false);
}

void Platform::ReplaceFileInPieces(const std::string& name,
                                   const std::function<void(FileWriter&)>& make, bool durable) {
  StringWriter writer;
  make(writer);
  ReplaceFile(name, writer.content, durable);
}

// A host without a standard error of its own shows the line on the console.
void Platform::WriteErrorLine(std::string_view line) {
  console().Write(line);
  console().EndLine();
}

}  // namespace ventar
