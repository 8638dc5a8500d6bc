// The Windows host's replacement of a file: a temporary beside it, filled
// from the writer, then moved over the old file.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/dos_names.h"
#include "platform/win32.h"
#include "platform/windows_handle.h"
#include "platform/windows_names.h"
#include "platform/windows_platform.h"

namespace ventar {
namespace {

void WriteAllHandle(HANDLE handle, std::string_view bytes, const std::string& name) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(handle, p, chunk, &written, nullptr)) FailLast("writing", name, true);
    if (written == 0) Fail("writing", name, true, ERROR_WRITE_FAULT);
    p += written;
    left -= written;
  }
}

// A reader (a virus scanner, the game, another node) may hold the old file
// open for a moment; the rename is tried again for about two seconds.
void MoveOver(const std::string& temp, const std::string& target, const std::string& name) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    DWORD error = GetLastError();
    bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                error == ERROR_LOCK_VIOLATION;
    if (!busy || attempt >= 100) Fail("replacing", name, true, error);
    Sleep(20);
  }
}

// Held while a file is replaced, so that processes replacing the same file
// (a node started twice) take turns: none removes or renames in another's
// temporary. A process that dies leaves the mutex abandoned, and the next
// one gets it. Where no mutex can be had the rewrite goes on alone.
class ReplaceTurn {
 public:
  explicit ReplaceTurn(const std::string& target) {
    char full[2 * MAX_PATH];
    DWORD n = GetFullPathNameA(target.c_str(), sizeof full, full, nullptr);
    std::string key = (n > 0 && n < sizeof full) ? std::string(full, n) : target;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a of the name, case folded
    for (char c : key) {
      c = FoldCase(c);
      if (c == '/') c = '\\';
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string name = "Local\\ventar-replace-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 15];
    mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex_ != nullptr) {
      DWORD waited = WaitForSingleObject(mutex_, INFINITE);
      owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
  }
  ~ReplaceTurn() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  ReplaceTurn(const ReplaceTurn&) = delete;
  ReplaceTurn& operator=(const ReplaceTurn&) = delete;

 private:
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
};

class HandleWriter : public FileWriter {
 public:
  HandleWriter(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  void Write(std::string_view bytes) override { WriteAllHandle(handle_, bytes, name_); }

 private:
  HANDLE handle_;
  std::string name_;
};

}  // namespace

void WindowsPlatform::ReplaceFile(const std::string& name, ReplaceCare care,
                                  const std::function<void(FileWriter&)>& make) {
  if (name.empty()) {
    console_.Flush();
    HandleWriter out(GetStdHandle(STD_OUTPUT_HANDLE), "standard output");
    make(out);
    return;
  }
  RefuseNul("creating", name);
  std::string target = name;
  DWORD kept = 0;
  DWORD attributes = GetFileAttributesA(name.c_str());
  RefuseUnwritable("creating", name, attributes);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    target = OnDiskName(name);
  }
  size_t base = BaseStart(target);
  std::string temp = target.substr(0, base) + ReplacementTemporary(target.substr(base));
  // Under a lock that every writer of the file takes, no other rewrite can
  // meet this one in the temporary.
  std::optional<ReplaceTurn> turn;
  if (care != ReplaceCare::kRemadeUnderLock) turn.emplace(target);
  auto create = [&] {
    return CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | kept, nullptr);
  };
  HANDLE created = create();
  if (created == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    DeleteFileA(temp.c_str());  // a leftover of a crash is never written through
    created = create();
  }
  Handle file(created);
  if (!file.valid()) FailLast("creating", name, true);
  try {
    HandleWriter writer(file.get(), name);
    make(writer);
    if (care == ReplaceCare::kDurable && !FlushFileBuffers(file.get())) {
      FailLast("writing", name, true);
    }
    if (!file.Close()) FailLast("closing", name, true);
    MoveOver(temp, target, name);
  } catch (...) {
    file.Close();
    DeleteFileA(temp.c_str());
    throw;
  }
}

}  // namespace ventar
