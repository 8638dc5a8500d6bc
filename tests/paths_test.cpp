// The path helpers: directories end in a separator, names follow them.
#include "data/paths.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::MakeTestPlatform;
using testing::TempDir;

// Both slash kinds count as separators on whatever host runs this, so Windows and POSIX paths
// share one test. A bare name has an empty directory, and a path that ends in its separator has an
// empty file name.
TEST(Paths, DirectoryOfEndsWithTheLastSeparatorAndFileNameOfTakesTheRest) {
  EXPECT_EQ(DirectoryOf("C:\\DOORS\\VENTAR\\VENTAR.EXE"), "C:\\DOORS\\VENTAR\\");
  EXPECT_EQ(DirectoryOf("/opt/ventar/ventar"), "/opt/ventar/");
  EXPECT_EQ(DirectoryOf("/opt/ventar/renamed-tool"), "/opt/ventar/");
  EXPECT_EQ(DirectoryOf("VENTAR.EXE"), "");
  EXPECT_EQ(FileNameOf("C:\\DOORS\\VENTAR\\VENTAR.EXE"), "VENTAR.EXE");
  EXPECT_EQ(FileNameOf("/opt/ventar/ventar"), "ventar");
  EXPECT_EQ(FileNameOf("VENTAR.EXE"), "VENTAR.EXE");
  EXPECT_EQ(FileNameOf("/opt/ventar/"), "");
}

TEST(Paths, DirectoryWithoutSeparatorDropsOnlyAFinalSeparatorThatNamesNoRoot) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\DOORS\\", "C:\\DOORS"},
      {"/srv/lord/", "/srv/lord"},
      {"C:\\", "C:\\"},
      {"/", "/"},
      {"C:\\DOORS", "C:\\DOORS"},
      {"", ""},
  };
  // The roots come back whole: C: without its backslash would mean the current directory of that
  // drive, and / would become an empty string.
  for (const Case& c : cases) EXPECT_EQ(DirectoryWithoutSeparator(c.in), c.out) << c.in;
}

TEST(Paths, WithFinalSeparatorAddsOneOnlyWhenMissing) {
  TempDir program;
  FakeConsole console;
  auto platform = MakeTestPlatform(program / "VENTAR.EXE", console);
  // A missing separator is filled in with the host's own, while one already typed stays even when
  // it is the other kind. Empty input gives the separator alone.
  const std::string sep(1, platform->PathSeparator());
  struct Case {
    std::string typed, dir;
  } cases[] = {
      {"C:\\LORD\\", "C:\\LORD\\"}, {"/srv/lord/", "/srv/lord/"},
      {"C:\\LORD", "C:\\LORD" + sep}, {"lord", "lord" + sep}, {"", sep},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFinalSeparator(*platform, c.typed), c.dir) << c.typed;
}

}  // namespace
}  // namespace ventar
