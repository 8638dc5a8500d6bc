// What only POSIX has for --check: owners of files, and root.
#include <gtest/gtest.h>
#include <unistd.h>

#include "data/records.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

TEST(CheckPosix, AFileOfAnotherOwnerThanItsDirectoryAndARunAsRootAreTold) {
  // Only root may give a file away, and the superuser warning needs a run as root too, so other
  // users skip the test.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user; skipped";
  testing::Installation install{testing::Layout::kApart, testing::Binary::kCopied};
  install.Configure();
  testing::WriteBytes(install.prog("ventar.dat"), EncodeActivityTable({{"Pond", 1}}));
  testing::WriteBytes(install.game("START.BAT"), "call lss%1.bat\r\n");
  // Numeric ids need no account to exist. The call has to succeed, or the missing warning below
  // would be blamed on the check.
  ASSERT_EQ(chown(install.prog("ventar.dat").c_str(), 12345, 12345), 0);
  const testing::RunResult result = testing::Run(install.program(), {"--check"});
  EXPECT_NE(result.output.find("warn this run: runs as root: "), std::string::npos)
      << result.output;
  // The directory belongs to user 0 because this test, running as root, made it. The closing line
  // break pins the end of the message.
  EXPECT_NE(result.output.find("warn " + install.prog("ventar.dat") +
                               ": owned by user 12345, its directory by user 0: give it to the "
                               "directory's owner (chown), or a pass may not replace it\n"),
            std::string::npos)
      << result.output;
  // The others are the directory's owner's.
  EXPECT_EQ(testing::Occurrences(result.output, ": owned by user "), 1u) << result.output;
}

}  // namespace
}  // namespace ventar
