// Starting the real program as a child that a test may kill at any moment.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace ventar::testing {

// Everything the child needs is built before fork, so it is safe to start
// while other threads of the test run: between fork and exec only calls
// that are safe after fork.
class Child {
 public:
  // Standard output goes to `out_fd` when given, else nowhere.
  Child(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
        int out_fd = -1)
      : program_(program), args_(args), cwd_(cwd) {
    argv_.push_back(const_cast<char*>(program_.c_str()));
    for (std::string& a : args_) argv_.push_back(const_cast<char*>(a.c_str()));
    argv_.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(out_fd >= 0 ? out_fd : null, 1);
      dup2(null, 2);
      if (chdir(cwd_.c_str()) != 0) _exit(126);
      execv(program_.c_str(), argv_.data());
      _exit(127);
    }
  }
  pid_t pid() const { return pid_; }
  void Kill() { kill(pid_, SIGKILL); }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::string cwd_;
  std::vector<char*> argv_;
  pid_t pid_ = -1;
};

inline constexpr int kKilled = 128 + SIGKILL;

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace ventar::testing
