#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/platform.h"
#include "support/test_support.h"

namespace ventar::testing {

std::unique_ptr<Platform> MakeTestPlatform(const std::string& program_path, Console& console) {
  return std::make_unique<PosixPlatform>(program_path, console);
}

void SetOwnMode(const std::string& path) { chmod(path.c_str(), 0604); }

bool HasOwnMode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == 0604;
}

void SetReadOnly(const std::string& path, bool read_only) {
  chmod(path.c_str(), read_only ? 0444 : 0644);
}

bool CouldLock(const std::string& path, bool exclusive) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  bool had = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  close(fd);
  return had;
}

std::string AnotherNameOf(const std::string& path) {
  const bool dir = !path.empty() && path.back() == '/';
  const std::string target = dir ? path.substr(0, path.size() - 1) : path;
  const std::string link = target + "-alias";
  if (symlink(target.c_str(), link.c_str()) != 0) return "";
  return dir ? link + "/" : link;
}

RunResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& cwd, bool errors_apart) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  if (!errors_apart) {
    err_pipe[0] = -1;
    err_pipe[1] = out_pipe[1];
  } else if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    return {};
  }
  std::string dir = cwd;
  if (dir.empty()) dir = program.substr(0, program.find_last_of('/') + 1);
  // Everything the child needs is made before fork: other test threads may
  // hold the allocator's lock at that moment.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A program that ends before it reads its input (a damaged ventar.cfg
  // ends the menu at once) would kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // the program's own choice, not the test's
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (errors_apart) close(err_pipe[1]);
  // Input is small; write it all, then close so the program sees its end.
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(in_pipe[1]);
  RunResult result;
  // Both pipes are read as the program fills them, so neither can block it.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open_pipes = errors_apart ? 2 : 1;
  char buffer[4096];
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
  for (const struct pollfd& pipe_end : fds) {
    if (pipe_end.fd >= 0) close(pipe_end.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace ventar::testing
