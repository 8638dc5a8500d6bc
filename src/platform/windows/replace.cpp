// The Windows host's steps of a replacement (platform.cpp runs them): a
// temporary beside the file, filled from the writer, flushed, then moved
// over the old file.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/dos_names.h"
#include "platform/windows/win32.h"
#include "platform/windows/handle.h"
#include "platform/windows/names.h"
#include "platform/windows/platform.h"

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

// A reader (a BBS showing a bulletin to a caller, a virus scanner) may
// hold the old file open without delete sharing: the move is tried again
// for half a second in all, then the file is left for the next pass.
constexpr ULONGLONG kBusyRetryMs = 500;
constexpr DWORD kBusyPauseMs = 20;

void MoveOver(const std::string& temp, const std::string& target, const std::string& name) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (MoveFileExA(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    DWORD error = GetLastError();
    bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                error == ERROR_LOCK_VIOLATION;
    const ULONGLONG waited = GetTickCount64() - start;
    if (!busy || waited + kBusyPauseMs > kBusyRetryMs) {
      Fail("replacing", name, true, error);
    }
    Sleep(kBusyPauseMs);
  }
}

// Held while a file is replaced, so that processes replacing the same file
// (a node started twice) take turns: none removes or renames in another's
// temporary. A process that dies leaves the mutex abandoned, and the next
// one gets it. Where no mutex can be had the rewrite goes on alone.
class ReplaceMutex {
 public:
  explicit ReplaceMutex(const std::string& target) {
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
  ~ReplaceMutex() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  ReplaceMutex(const ReplaceMutex&) = delete;
  ReplaceMutex& operator=(const ReplaceMutex&) = delete;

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

class WindowsReplacement : public Replacement {
 public:
  WindowsReplacement(std::string name, std::string target, bool replacing, DWORD kept)
      : name_(std::move(name)), target_(std::move(target)), replacing_(replacing), kept_(kept) {
    size_t base = BaseStart(target_);
    temp_ = target_.substr(0, base) + ReplacementTemporary(target_.substr(base));
  }
  const std::string& TemporaryPath() const override { return temp_; }
  const std::string& TargetPath() const override { return target_; }
  bool Replacing() const override { return replacing_; }
  void TakeTurn() override { turn_.emplace(target_); }
  void Create() override {
    auto create = [&] {
      return CreateFileA(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | kept_, nullptr);
    };
    HANDLE created = create();
    if (created == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      DeleteFileA(temp_.c_str());  // a leftover of a crash is never written through
      created = create();
    }
    file_ = Handle(created);
    if (!file_.valid()) FailLast("creating", name_, true);
  }
  void Write(std::string_view bytes) override { WriteAllHandle(file_.get(), bytes, name_); }
  void Sync() override {
    if (!FlushFileBuffers(file_.get())) FailLast("writing", name_, true);
  }
  void Close() override {
    if (!file_.Close()) FailLast("closing", name_, true);
  }
  void RenameOver() override { MoveOver(temp_, target_, name_); }
  // MOVEFILE_WRITE_THROUGH has waited for the move itself.
  void SyncDirectory() override {}
  void Discard() noexcept override {
    file_.Close();
    DeleteFileA(temp_.c_str());
  }

 private:
  std::string name_;
  std::string target_;
  std::string temp_;
  bool replacing_;
  DWORD kept_;
  std::optional<ReplaceMutex> turn_;
  Handle file_;
};

}  // namespace

std::unique_ptr<Replacement> WindowsPlatform::PrepareReplacement(const std::string& name) {
  RefuseNul("creating", name);
  std::string target = name;
  DWORD kept = 0;
  DWORD attributes = GetFileAttributesA(name.c_str());
  RefuseUnwritable("creating", name, attributes);
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
  if (replacing) {
    kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    target = OnDiskName(name);
  }
  return std::make_unique<WindowsReplacement>(name, target, replacing, kept);
}

void WindowsPlatform::WriteStandardOutput(const std::function<void(FileWriter&)>& make) {
  console_.Flush();
  HandleWriter out(GetStdHandle(STD_OUTPUT_HANDLE), "standard output");
  make(out);
}

}  // namespace ventar
