#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/platform.h"
#include "support/test_support.h"

#include "platform/windows/win32.h"

namespace ventar::testing {

std::unique_ptr<Platform> MakeTestPlatform(const std::string& program_path, Console& console) {
  return std::make_unique<WindowsPlatform>(program_path, console);
}

void SetOwnMode(const std::string& path) {
  SetFileAttributesA(path.c_str(), GetFileAttributesA(path.c_str()) | FILE_ATTRIBUTE_HIDDEN);
}

bool HasOwnMode(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

void SetReadOnly(const std::string& path, bool read_only) {
  SetFileAttributesA(path.c_str(), read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

std::string AnotherNameOf(const std::string& path) {
  char short_name[MAX_PATH];
  const DWORD n = GetShortPathNameA(path.c_str(), short_name, sizeof short_name);
  if (n == 0 || n >= sizeof short_name) return "";
  // A volume that makes no short names gives the long one back.
  if (lstrcmpiA(short_name, path.c_str()) == 0) return "";
  return short_name;
}

bool CouldLock(const std::string& path, bool exclusive) {
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << path;
  OVERLAPPED whole = {};
  const DWORD kind = exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  bool had = LockFileEx(other, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) != 0;
  CloseHandle(other);
  return had;
}

namespace {

// Inheritable handles exist only while this is held, so that a child
// started by another test thread never inherits this child's pipe ends
// (which would keep them open after this child ends).
std::mutex g_spawn_mutex;

std::string DirectoryOfProgram(const std::string& program) {
  size_t last = program.find_last_of("\\/");
  return last == std::string::npos ? "." : program.substr(0, last + 1);
}

// Reads a pipe to its end into `sink`, then closes it.
void Drain(HANDLE pipe, std::string& sink) {
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    sink.append(buffer, n);
  }
  CloseHandle(pipe);
}

}  // namespace

RunResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& cwd, bool errors_apart) {
  std::string command_line = "\"" + program + "\"";
  for (const std::string& a : args) command_line += " " + a;
  std::string dir = cwd.empty() ? DirectoryOfProgram(program) : cwd;

  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  HANDLE err_read = nullptr, err_write = nullptr;
  PROCESS_INFORMATION process = {};
  {
    std::lock_guard<std::mutex> hold(g_spawn_mutex);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return {-1, "could not make a pipe", ""};
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
      CloseHandle(in_read);
      CloseHandle(in_write);
      return {-1, "could not make a pipe", ""};
    }
    if (errors_apart && !CreatePipe(&err_read, &err_write, &inherit, 0)) {
      CloseHandle(in_read);
      CloseHandle(in_write);
      CloseHandle(out_read);
      CloseHandle(out_write);
      return {-1, "could not make a pipe", ""};
    }
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    if (errors_apart) SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = errors_apart ? err_write : out_write;
    // Wine now and then fails to start a process when many start at once;
    // the program never ran then, so another try tests the same thing.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      if (attempt > 0) Sleep(50);
      started = CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr,
                               dir.c_str(), &startup, &process);
      if (!started) error = GetLastError();
    }
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (errors_apart) CloseHandle(err_write);
    if (!started) {
      CloseHandle(in_write);
      CloseHandle(out_read);
      if (errors_apart) CloseHandle(err_read);
      RunResult failed;
      failed.output = "could not start " + program + ": error " + std::to_string(error);
      return failed;
    }
  }
  // The input goes in from its own thread, so a program that writes much
  // before it reads cannot block on a full pipe.
  std::thread feeder([in_write, &input] {
    size_t done = 0;
    while (done < input.size()) {
      DWORD n = 0;
      if (!WriteFile(in_write, input.data() + done, static_cast<DWORD>(input.size() - done), &n,
                     nullptr) ||
          n == 0) {
        break;
      }
      done += n;
    }
    CloseHandle(in_write);
  });
  RunResult result;
  std::thread errors;
  if (errors_apart) errors = std::thread([err_read, &result] { Drain(err_read, result.errors); });
  Drain(out_read, result.output);
  if (errors.joinable()) errors.join();
  feeder.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.status = static_cast<int>(status);
  return result;
}

}  // namespace ventar::testing
