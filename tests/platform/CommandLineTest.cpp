/*
 * Checks ParamStr and ParamCount on the real process and on a list set by the test. The count
 * leaves out element zero, and an index outside the list reads as empty. The replacement is
 * global, so ResetCommandLine must follow it.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

namespace kw {
namespace {

TEST(CommandLine, ElementZeroIsTheProgramsAbsolutePath) {
  ResetCommandLine();
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the length comes from n.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(ParamStr(0), std::string(exe, static_cast<size_t>(n)));
  EXPECT_GE(ParamCount(), 0);
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
  EXPECT_EQ(ParamStr(-1), "");
}

TEST(CommandLine, TestsCanReplaceAndRestoreIt) {
  const std::string real0 = ParamStr(0);
  const int realCount = ParamCount();
  SetCommandLineForTest({"/usr/bin/veldane", "/Setup", "", "song one.kwp"});
  EXPECT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(1), "/Setup");
  EXPECT_EQ(ParamStr(2), "");
  EXPECT_EQ(ParamStr(3), "song one.kwp");
  SetCommandLineForTest({});
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(0), "");
  ResetCommandLine();
  EXPECT_EQ(ParamStr(0), real0);
  EXPECT_EQ(ParamCount(), realCount);
}

}  // namespace
}  // namespace kw
