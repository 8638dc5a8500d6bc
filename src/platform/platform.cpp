#include "platform/platform.h"

namespace ventar {
namespace {

class StringWriter : public FileWriter {
 public:
  void Write(std::string_view bytes) override { content.append(bytes.data(), bytes.size()); }
  std::string content;
};

}  // namespace

// A host without a way of its own collects the content and replaces the file.
void Platform::ReplaceOutputFile(const std::string& name,
                                 const std::function<void(FileWriter&)>& make) {
  StringWriter writer;
  make(writer);
  ReplaceFile(name, writer.content);
}

}  // namespace ventar
