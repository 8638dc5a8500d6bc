// Recording passes beside report readers: eight workers run recording
// passes of the program, one after another each, first alone and then with
// two readers running `--report --format=html` in a loop beside them, and
// the passes' times are compared. The report holds the recorder's shared
// lock; a pass that waits for it waits on the readers.
//
//   contention PROGRAM_DIR PASSES_PER_WORKER
//
// PROGRAM_DIR holds the program as "ventar", its ventar.dat, ventar.cfg and
// a long ventar.his (bench/contention-run makes it). Prints the figures of
// both phases; exits 1 when the p99 with readers is above 1.5 times the p99
// without them.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the program with `args`, its output to /dev/null; the status.
int Spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string name = program;
  argv.push_back(&name[0]);
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Figures {
  double p50, p99, max;
  size_t passes;
  long reports;
};

double Quantile(std::vector<double>& ms, double q) {
  const size_t at = std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())));
  std::nth_element(ms.begin(), ms.begin() + static_cast<long>(at), ms.end());
  return ms[at];
}

Figures Phase(const std::string& program, int passes, int readers) {
  constexpr int kWorkers = 8;
  std::vector<std::vector<double>> times(kWorkers);
  std::atomic<bool> done{false};
  std::atomic<long> reports{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> reading;
  for (int r = 0; r < readers; ++r) {
    reading.emplace_back([&] {
      while (!done) {
        if (Spawn(program, {"--report", "--format=html"}) != 0) ++failures;
        ++reports;
      }
    });
  }
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      const std::string module = "`2Module `%0000" + std::to_string(1 + w % 9);
      for (int i = 0; i < passes; ++i) {
        const Clock::time_point start = Clock::now();
        if (Spawn(program, {module}) != 0) ++failures;
        times[w].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    });
  }
  for (std::thread& t : workers) t.join();
  done = true;
  for (std::thread& t : reading) t.join();
  if (failures > 0) {
    std::fprintf(stderr, "contention: %d runs of the program failed\n", failures.load());
    std::exit(2);
  }
  std::vector<double> all;
  for (const std::vector<double>& t : times) all.insert(all.end(), t.begin(), t.end());
  Figures f;
  f.passes = all.size();
  f.reports = reports;
  f.max = *std::max_element(all.begin(), all.end());
  f.p99 = Quantile(all, 0.99);
  f.p50 = Quantile(all, 0.50);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: contention PROGRAM_DIR PASSES_PER_WORKER\n");
    return 2;
  }
  const std::string program = std::string(argv[1]) + "/ventar";
  const int passes = std::atoi(argv[2]);
  const Figures alone = Phase(program, passes, 0);
  const Figures beside = Phase(program, passes, 2);
  std::printf("| readers | passes | reports | p50 ms | p99 ms | max ms |\n| --- | --- | --- | --- | --- | --- |\n");
  for (const auto& [readers, f] : {std::pair<int, Figures>{0, alone}, {2, beside}}) {
    std::printf("| %d | %zu | %ld | %.2f | %.2f | %.2f |\n", readers, f.passes, f.reports, f.p50,
                f.p99, f.max);
  }
  const double ratio = beside.p99 / alone.p99;
  std::printf("p99 with two readers: %.2fx the p99 without (goal: at most 1.5x)\n", ratio);
  return ratio <= 1.5 ? 0 : 1;
}
