// The Windows host's files: whole reads, the writability probes, record
// files updated in place, appends that land whole or not at all, and the
// locks.
#include <algorithm>
#include <cstdint>

#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/windows/win32.h"
#include "platform/windows/handle.h"
#include "platform/windows/names.h"
#include "platform/windows/platform.h"

namespace ventar {
namespace {

// The size only reserves memory; reading goes on until a read gives no bytes, so a file that grows
// or reports no size is still read to its end.
std::string ReadAllHandle(HANDLE handle, const std::string& name) {
  std::string data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
    data.reserve(static_cast<size_t>(size.QuadPart));
  }
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(handle, chunk, sizeof chunk, &n, nullptr)) FailLast("reading", name, false);
    if (n == 0) break;
    data.append(chunk, n);
  }
  return data;
}

// Where a read or write of a record file begins.
OVERLAPPED At(uint64_t position) {
  // The position is split into two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

// Each read and write carries its own position, so calls do not depend on where an earlier one
// left the file pointer. The object owns the handle it is given.
class WindowsRecordFile : public RecordFile {
 public:
  WindowsRecordFile(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  uint64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.get(), &size)) FailLast("reading", name_, false);
    return static_cast<uint64_t>(size.QuadPart);
  }
  // Returns fewer bytes than asked only when the file ends first: 100 bytes asked at offset 60 of
  // an 80-byte file give 20.
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      OVERLAPPED at = At(offset + done);
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 30));
      DWORD n = 0;
      if (!::ReadFile(handle_.get(), buffer + done, chunk, &n, &at)) {
        // A read that starts at or past the end with an explicit position fails with this error
        // instead of succeeding with no bytes, so it is an ordinary end here.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        FailLast("reading", name_, false);
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED at = At(offset + done);
      DWORD written = 0;
      if (!WriteFile(handle_.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                     &written, &at)) {
        FailLast("writing", name_, true);
      }
      // Without this a write that makes no progress would repeat forever.
      if (written == 0) Fail("writing", name_, true, ERROR_WRITE_FAULT);
      done += written;
    }
  }
  void Close() override {
    if (!handle_.Close()) FailLast("closing", name_, true);
  }

 private:
  Handle handle_;
  std::string name_;
};

// The lock lasts as long as this object. The range released must be the one TakeLock locked, from
// byte 0, and the destructor's body runs while the handle member is still open.
class WindowsFileLock : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE handle) : handle_(handle) {}
  ~WindowsFileLock() override {
    OVERLAPPED whole = {};
    UnlockFileEx(handle_.get(), 0, MAXDWORD, MAXDWORD, &whole);
  }

 private:
  Handle handle_;
};

}  // namespace

std::string WindowsPlatform::ReadFile(const std::string& name) {
  RefuseNul("opening", name);
  Handle file(CreateFileA(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) FailLast("opening", name, false);
  return ReadAllHandle(file.get(), name);
}

// Answers with a DOS error code, 0 for writable, where the opening methods throw. An existing file
// is opened without being cut, so its content stays; a missing one is tried by making it, which
// leaves an empty file.
int WindowsPlatform::ProbeWrite(const std::string& name) {
  if (name.empty()) return 0;  // the standard output
  if (HoldsNul(name)) return kPathNotFound;
  DWORD attributes = GetFileAttributesA(name.c_str());
  DWORD disposition = CREATE_NEW;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Wine run as root would open a read-only one all the same.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return kAccessDenied;
    disposition = OPEN_EXISTING;
  }
  Handle file(CreateFileA(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? 0 : DosCodeForWin32Error(GetLastError(), true);
}

int WindowsPlatform::ProbeDirectoryWrite(const std::string& dir) {
  if (HoldsNul(dir)) return kPathNotFound;
  const std::string prefix = InDirectory(dir);
  // The process id keeps probes of different processes apart, so a file already under this name is
  // taken for a leftover and the creation is tried once more.
  const std::string probe =
      prefix + ReplacementTemporary("probe-" + std::to_string(GetCurrentProcessId()));
  // Removed by the system when closed, or when the process dies.
  const DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, flags,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    DeleteFileA(probe.c_str());  // a leftover
    file = CreateFileA(probe.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, flags,
                       nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return DosCodeForWin32Error(GetLastError(), true);
  CloseHandle(file);
  return 0;
}

std::unique_ptr<RecordFile> WindowsPlatform::OpenRecordFile(const std::string& name) {
  RefuseNul("opening", name);
  // Windows refuses a read-only file; Wine run as root would not.
  RefuseUnwritable("opening", name, GetFileAttributesA(name.c_str()));
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) FailLast("opening", name, false);
  return std::make_unique<WindowsRecordFile>(file, name);
}

// Works in four steps: open or create, read the tail to see whether the separator is needed, write
// everything in one call, and undo on failure. Errors are gathered in `error` rather than thrown
// at once, so that the undo runs before Fail reports them.
uint64_t WindowsPlatform::AppendToFile(const std::string& name, std::string_view bytes,
                                       std::string_view separator) {
  RefuseNul("opening", name);
  RefuseUnwritable("opening", name, GetFileAttributesA(name.c_str()));
  // Without FILE_WRITE_DATA every write lands at the end of the file.
  constexpr DWORD kAccess = FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE;
  HANDLE opened = CreateFileA(name.c_str(), kAccess, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  bool created = false;
  if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    // CREATE_NEW succeeds only if this call made the file, which the undo relies on: a file
    // somebody else made must not be deleted.
    opened = CreateFileA(name.c_str(), kAccess, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    created = opened != INVALID_HANDLE_VALUE;
  }
  if (opened == INVALID_HANDLE_VALUE) FailLast("opening", name, true);
  Handle file(opened);
  DWORD error = 0;
  const char* operation = "writing";
  LARGE_INTEGER size = {};
  // Declared out here because `out` may point into it until the write is done.
  std::string joined;
  std::string_view out = bytes;
  if (!GetFileSizeEx(file.get(), &size)) {
    error = GetLastError();
    operation = "reading";
  } else {
    // Only the end of the file is read, and only as much as the separator.
    char end[kSeparatorCheckMost];
    const uint64_t whole = static_cast<uint64_t>(size.QuadPart);
    // This must exceed neither the buffer nor the file's size, or the subtraction below would wrap
    // around.
    const DWORD want = static_cast<DWORD>(SeparatorCheckSize(separator, whole));
    OVERLAPPED at = At(whole - want);
    DWORD n = 0;
    if (want > 0 && !::ReadFile(file.get(), end, want, &n, &at)) {
      error = GetLastError();
      operation = "reading";
    } else {
      out = AppendedBytes(bytes, separator, whole, std::string_view(end, n), joined);
    }
  }
  DWORD written = 0;
  if (error == 0) {
    // One write, at the end whatever the position says.
    OVERLAPPED at_end = {};
    at_end.Offset = MAXDWORD;
    at_end.OffsetHigh = MAXDWORD;
    if (!WriteFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &written, &at_end)) {
      error = GetLastError();
    } else if (written != out.size()) {
      // A short write is an error too: a record must not stay half written.
      error = ERROR_HANDLE_DISK_FULL;
    }
  }
  if (error != 0) {
    // The append handle lacks the right to cut the file, so it is closed and the file opened again
    // for writing. The error code is already saved, as these calls would replace the last error.
    file.Close();
    switch (UndoOfFailedAppend(created, written)) {
      case AppendUndo::kRemove: DeleteFileA(name.c_str()); break;
      case AppendUndo::kCutBack: {
        Handle cut(CreateFileA(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        // `size` still holds the length from before the write: if 40 of 60 bytes reached a
        // 100-byte file, it is cut from 140 back to 100.
        if (cut.valid() && SetFilePointerEx(cut.get(), size, nullptr, FILE_BEGIN)) {
          SetEndOfFile(cut.get());
        }
        break;
      }
      case AppendUndo::kNothing: break;
    }
    Fail(operation, name, true, error);
  }
  if (!file.Close()) FailLast("closing", name, true);
  // The size measured before the write plus what was added, separator included.
  return static_cast<uint64_t>(size.QuadPart) + out.size();
}

namespace {

// Waits for the lock on the whole file: `flags` 0 for a shared one.
std::unique_ptr<FileLock> TakeLock(Handle& file, DWORD flags, const std::string& name,
                                   bool writing) {
  OVERLAPPED whole = {};
  // A synchronous handle: this waits until the lock is had.
  if (!LockFileEx(file.get(), flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    FailLast("locking", name, writing);
  }
  // Ownership passes to the lock object only once the lock is had; on failure the caller's handle
  // still owns the file.
  return std::make_unique<WindowsFileLock>(file.Release());
}

}  // namespace

// A missing file is created, so there is something to lock even before the first write.
std::unique_ptr<FileLock> WindowsPlatform::LockExclusive(const std::string& name) {
  RefuseNul("locking", name);
  Handle file(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) FailLast("locking", name, true);
  return TakeLock(file, LOCKFILE_EXCLUSIVE_LOCK, name, true);
}

std::unique_ptr<FileLock> WindowsPlatform::LockShared(const std::string& name) {
  RefuseNul("locking", name);
  // Opened for reading only: a reader may lack the right to write there.
  Handle file(CreateFileA(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    DWORD error = GetLastError();
    // Null tells the caller that there is no file to lock; other failures, a missing directory
    // among them, throw.
    if (error == ERROR_FILE_NOT_FOUND) return nullptr;
    Fail("locking", name, false, error);
  }
  return TakeLock(file, 0, name, false);
}

}  // namespace ventar
