// The real program at a pseudo-terminal, typed at as a sysop would. Every
// wait has a deadline, so a program that hangs fails the test instead of
// stopping the suite.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace ventar::testing {

class PtySession {
 public:
  static constexpr uid_t kNobody = 65534;

  struct Options {
    std::vector<std::string> args;
    std::string cwd;            // the program's directory when empty
    bool piped_input = false;   // keys through a pipe that the test can close
    // Run as nobody when the tests run as root, so that file modes hold.
    bool unprivileged = false;
  };

  PtySession(const std::string& program, const Options& options) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    int in_pipe[2] = {-1, -1};
    if (options.piped_input && pipe2(in_pipe, O_CLOEXEC) != 0) return;
    std::string dir = options.cwd.empty() ? program.substr(0, program.rfind('/') + 1) : options.cwd;
    // Built before fork: the child only calls what is safe there.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view var = *e;
      if (var.substr(0, 3) == "LC_" || var.substr(0, 5) == "LANG=" || var.substr(0, 5) == "TERM=") {
        continue;
      }
      env_strings.emplace_back(var);
    }
    env_strings.push_back("LC_ALL=C");  // bytes as written, no UTF-8 translation
    env_strings.push_back("TERM=xterm");
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // A write to a program that has already ended must fail the test, not
    // kill the whole test program.
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
      signal(SIGPIPE, SIG_DFL);
      int slave = dup(slave_);  // login_tty closes the one it is given
      if (login_tty(slave) != 0) _exit(125);
      if (options.piped_input) dup2(in_pipe[0], 0);
      if (options.unprivileged && geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(124);
      }
      if (chdir(dir.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (options.piped_input) {
      close(in_pipe[0]);
      input_ = in_pipe[1];
    } else {
      input_ = master_;
    }
    tcgetattr(slave_, &initial_);
  }

  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0 && input_ != master_) close(input_);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Keys as a terminal sends them (Backspace is 0x7F, Enter is CR). At a
  // terminal the first keys wait until the program has taken it into raw
  // mode, so the terminal neither echoes nor holds them.
  void Type(std::string_view keys) {
    if (input_ == master_) WaitForRawMode();
    while (!keys.empty()) {
      ssize_t n = write(input_, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<size_t>(n));
    }
  }

  void CloseInput() {
    if (input_ >= 0 && input_ != master_) close(input_);
    input_ = -1;
  }

  // Waits until the text shown since the last wait holds `text` (colour and
  // screen sequences taken out), and moves past it. False on the deadline.
  bool WaitFor(std::string_view text, int timeout_ms = 10000) {
    Deadline deadline(timeout_ms);
    for (;;) {
      size_t at = text_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      if (deadline.Passed()) return false;
      ReadSome(50);
    }
  }

  // The exit status once the program has ended by itself; -1 when it had
  // not ended by the deadline (it is killed then).
  int WaitForExit(int timeout_ms = 20000) {
    Deadline deadline(timeout_ms);
    for (;;) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        while (ReadSome(100)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (deadline.Passed()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
        return -1;
      }
      ReadSome(50);
    }
  }

  // Everything shown, without colour and screen sequences or CRs.
  const std::string& text() const { return text_; }
  // The bytes as the terminal received them.
  const std::string& raw() const { return raw_; }
  // The shown text after the last matched wait.
  std::string Rest() const { return text_.substr(mark_); }
  // The terminal's modes now, and as they were before the program started.
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& InitialModes() const { return initial_; }

 private:
  struct Deadline {
    explicit Deadline(int ms)
        : end(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    bool Passed() const { return std::chrono::steady_clock::now() >= end; }
    std::chrono::steady_clock::time_point end;
  };

  void WaitForRawMode() {
    if (raw_seen_) return;
    Deadline deadline(10000);
    while (!deadline.Passed()) {
      if ((Modes().c_lflag & ICANON) == 0) {
        raw_seen_ = true;
        return;
      }
      ReadSome(10);
    }
  }

  // Reads what is there within `timeout_ms`; false when nothing came.
  bool ReadSome(int timeout_ms) {
    pollfd pfd = {master_, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0 || (pfd.revents & POLLIN) == 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    raw_.append(buffer, static_cast<size_t>(n));
    for (ssize_t i = 0; i < n; ++i) Shown(buffer[i]);
    return true;
  }

  // Takes CSI sequences (ESC [ ... final byte) and CRs out of the text.
  void Shown(char c) {
    if (escape_ == 1) {
      escape_ = c == '[' ? 2 : 0;
      return;
    }
    if (escape_ == 2) {
      if (c >= 0x40 && c <= 0x7E) escape_ = 0;
      return;
    }
    if (c == '\x1b') {
      escape_ = 1;
      return;
    }
    if (c != '\r') text_ += c;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int input_ = -1;
  bool exited_ = false;
  bool raw_seen_ = false;
  int escape_ = 0;
  termios initial_{};
  std::string raw_;
  std::string text_;
  size_t mark_ = 0;
};

}  // namespace ventar::testing
