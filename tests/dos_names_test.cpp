// Names as DOS compares them, alike on every host.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace ventar {
namespace {

TEST(WildcardMatch, DosPatterns) {
  EXPECT_TRUE(WildcardMatch("*.bat", "LSS1.BAT"));
  EXPECT_TRUE(WildcardMatch("lss?.bat", "LSS1.BAT"));
  EXPECT_FALSE(WildcardMatch("*.bat", "lord.exe"));
  EXPECT_FALSE(WildcardMatch("*.bat", "x.bat.bak"));
}

TEST(SameIgnoringCase, FoldsOnlyAToZ) {
  EXPECT_TRUE(SameIgnoringCase("lss1.bat", "LSS1.BAT"));
  EXPECT_FALSE(SameIgnoringCase("lss1.bat", "LSS1.BA"));
  // Code page 437 letters are names of their own, as on DOS.
  EXPECT_FALSE(SameIgnoringCase("\x82t\xe9", "\x90T\xe9"));
  EXPECT_FALSE(SameIgnoringCase("`", "@"));
}

}  // namespace
}  // namespace ventar
