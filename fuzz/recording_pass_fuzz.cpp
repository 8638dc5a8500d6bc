// The recording pass as a whole, in-process on the POSIX host, in a sandbox
// directory: a random argument over a ventar.dat, ventar.cfg and ventar.his
// that are each there, missing or a directory (the history may stand just
// over its bound). Nothing may escape but the planned runtime errors; a
// ventar.dat of whole records grows by 0 or 62 bytes; a pass that counted
// ends the history with its line.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "activity/record_use.h"
#include "app/command.h"
#include "data/program_files.h"
#include "data/records.h"
#include "fuzz_check.h"
#include "history/history.h"
#include "platform/posix/platform.h"

namespace {

namespace fs = std::filesystem;
using ventar::LocalTime;

const LocalTime kNow{2024, 3, 31, 12, 0, 0};

class NullConsole : public ventar::Console {
 public:
  void Write(std::string_view) override {}
  void SetForeground(int) override {}
  void EndLine() override {}
  void ClearScreen() override {}
  int ReadKey() override { return ventar::kEndOfInput; }
  bool IsTerminal() const override { return false; }
};

class ClockedHost : public ventar::PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;
  LocalTime LocalNow() override { return kNow; }
};

// Where a sync costs nothing, when the machine has such a place.
const std::string& Sandbox() {
  static const std::string dir = [] {
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    std::string pattern = base + "/ventar-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) std::abort();
    return pattern + "/";
  }();
  return dir;
}

// Takes the fuzzer's bytes piece by piece.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A piece of at most `most` bytes, its length first.
  std::string Piece(size_t most) {
    size_t length = Byte() | (static_cast<size_t>(Byte()) << 8);
    length = std::min({length, most, size_ - at_});
    std::string piece(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return piece;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

enum class Kind { kFile, kMissing, kDirectory };

Kind Place(Input& in, const std::string& path, const std::string& bytes) {
  const Kind kind = static_cast<Kind>(in.Byte() % 3);
  if (kind == Kind::kFile) Write(path, bytes);
  if (kind == Kind::kDirectory) fs::create_directory(path);
  return kind;
}

// A bulletin path that stays in the sandbox: one of its own, a missing
// directory's, the program's own file, a directory, switched off or empty.
std::string BulletinPath(Input& in, const std::string& dir) {
  switch (in.Byte() % 6) {
    case 0: return dir + "bull" + std::to_string(in.Byte() % 4) + ".ans";
    case 1: return dir + "nodir/bull.asc";
    case 2: return dir + ventar::kDataFileName;
    case 3: return dir;
    case 4: return ventar::kNoBulletin;
    default: return "";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = Sandbox();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  Input in(data, size);

  const std::string argument = in.Piece(80);
  const ventar::ProgramFiles files(dir);

  std::string dat = in.Piece(62 * 8);
  if (in.Byte() % 2 == 0) dat.resize(dat.size() / 62 * 62);  // whole records, mostly
  const Kind dat_kind = Place(in, files.data, dat);

  ventar::ConfigRecord config{dir, dir + "START.BAT", BulletinPath(in, dir),
                              BulletinPath(in, dir), BulletinPath(in, dir),
                              BulletinPath(in, dir)};
  std::string cfg = ventar::EncodeConfig(config);
  if (in.Byte() % 8 == 0) cfg.resize(in.Byte() % cfg.size());  // short
  Place(in, files.config, cfg);

  std::string his = in.Piece(200);
  const bool over_bound = in.Byte() % 16 == 1;  // rarely: 4 MiB to write
  if (over_bound) {
    static const std::string kLong = [] {
      const std::string line = ventar::HistoryLine({2024, 3, 1, 0, 0, 0}, "Pond");
      std::string lines;
      while (lines.size() + line.size() <= ventar::kHistoryBound) lines += line;
      return lines;
    }();
    his = kLong + his;
  }
  const Kind his_kind = Place(in, files.history, his);

  NullConsole console;
  ClockedHost host(dir + "ventar", console);
  // The name as the program takes it from its command line.
  const ventar::Command command = ventar::ParseCommand({argument}, "ventar");
  if (command.mode != ventar::Mode::kRecording) return 0;
  try {
    ventar::RecordUse(host, files, command.module);
  } catch (const ventar::RuntimeError&) {
  } catch (const ventar::ProgramEnd&) {
  }

  struct stat st;
  const bool dat_is_file = stat(files.data.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (dat_kind == Kind::kDirectory) FUZZ_CHECK(!dat_is_file);
  if (dat_kind == Kind::kFile && dat.size() % 62 == 0) {
    FUZZ_CHECK(dat_is_file);
    const std::string after = Read(files.data);
    FUZZ_CHECK(after.size() == dat.size() || after.size() == dat.size() + 62);
    const bool counted = after != dat;
    const bool history_writable = his_kind != Kind::kDirectory;
    if (counted && history_writable) {
      const std::string history = Read(files.history);
      const std::string stamp = ventar::HistoryLine(kNow, "");
      const std::string start = stamp.substr(0, stamp.size() - 2);  // the time and the tab
      FUZZ_CHECK(history.size() >= stamp.size());
      FUZZ_CHECK(history.compare(history.size() - 2, 2, "\r\n") == 0);
      const size_t line = history.rfind('\n', history.size() - 3);
      const size_t begin = line == std::string::npos ? 0 : line + 1;
      FUZZ_CHECK(history.compare(begin, start.size(), start) == 0);
      if (over_bound) FUZZ_CHECK(history.size() <= ventar::kHistoryBound);
    }
  }
  return 0;
}
