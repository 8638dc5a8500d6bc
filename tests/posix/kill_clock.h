// When to kill a pass that a kill test started: at random moments inside
// it, however fast the passes run just now.
#pragma once

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "posix/process_kit.h"

namespace ventar::testing {

// The delay is drawn below a bound that starts at the measured length
// of a pass and then follows the passes as they run: a little longer after
// each kill, shorter after each pass that ended before its kill came. It
// settles where about three starts in four are killed, a bit beyond the
// length of a pass; a pass made slow or fast by the machine's other load
// moves it within a few starts.
class KillClock {
 public:
  KillClock(std::string what, double pass_seconds, int kills, double seconds_allowed)
      : what_(std::move(what)),
        upper_us_(std::max(pass_seconds * 1.3e6, 50.0)),
        kills_(kills),
        seconds_allowed_(seconds_allowed),
        random_(20261222) {}

  bool Done() const { return killed_ >= kills_; }
  // Whether the test still has time; fails the test with Progress() when not.
  bool InTime() const { return SecondsSince(begun_) < seconds_allowed_; }
  std::string Progress() const {
    std::ostringstream text;
    text << what_ << ": " << killed_ << " of " << kills_ << " kills reached in " << starts_
         << " starts and " << static_cast<int>(SecondsSince(begun_)) << " s";
    return text.str();
  }

  void SleepSome() {
    std::uniform_real_distribution<double> delay(0, upper_us_);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay(random_))));
  }
  // How the start that SleepSome timed ended: its exit status.
  void Ended(int status) {
    ++starts_;
    if (status == kKilled) {
      ++killed_;
      upper_us_ *= 1.05;
    } else {
      upper_us_ = std::max(upper_us_ * 0.85, 50.0);
    }
  }

 private:
  std::string what_;
  double upper_us_;
  int kills_;
  double seconds_allowed_;
  std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
  std::mt19937 random_;
  int starts_ = 0;
  int killed_ = 0;
};

// How long a run lasts once started: `run` returns the seconds from its
// start (the spawn returned) to its end, which is where a kill lands.
template <typename Run>
double TimeOf(Run run) {
  const int kRuns = 5;
  double seconds = 0;
  for (int i = 0; i < kRuns; ++i) seconds += run();
  return seconds / kRuns;
}

}  // namespace ventar::testing
