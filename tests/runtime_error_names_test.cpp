// Runtime error lines name a file as it is on disk, whatever the case of
// the name the program was given; a file that is not there as given.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(RuntimeErrorNames, AFileIsNamedByItsNameOnDisk) {
  TempDir dir;
  testing::FakeConsole console;
  auto platform = testing::MakeTestPlatform(dir / "ventar", console);
  const std::string sep(1, fs::path::preferred_separator);
  fs::create_directory(dir / "LORD");
  // A directory where a file is expected: every host refuses to read,
  // open or replace it, also for root.
  fs::create_directory(dir / ("LORD" + sep + "LSS1.BAT"));
  const std::string given = dir / ("lord" + sep + "lss1.bat");
  const std::string on_disk = dir / ("LORD" + sep + "LSS1.BAT");
  const std::string missing = dir / ("lord" + sep + "lss2.bat");

  struct Case {
    const char* what;
    std::function<void()> run;
    std::string shown;
  } cases[] = {
      {"reading", [&] { platform->ReadFile(given); }, on_disk},
      {"replacing", [&] { platform->ReplaceFile(given, kNewContentKept, "x"); }, on_disk},
      {"opening in place", [&] { platform->OpenRecordFile(given); }, on_disk},
      {"a missing file", [&] { platform->ReadFile(missing); }, missing},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what;
    } catch (const RuntimeError& e) {
      const std::string report = e.Report();
      EXPECT_NE(report.find(" " + c.shown + ": "), std::string::npos) << c.what << ": " << report;
      EXPECT_EQ(report.find('\n'), std::string::npos) << report;
    }
  }
}

}  // namespace
}  // namespace ventar
