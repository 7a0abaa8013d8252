// The memory meter's amounts against what free and ps say of this machine and this process.
#include "platform/MemoryStatus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/ForeignTools.h"

namespace kw {
namespace {

TEST(MemoryStatus, TotalIsFreesAndUsedIsTheResidentSizePsReports) {
  if (!ProgramAvailable("free") || !ProgramAvailable("ps")) GTEST_SKIP() << "procps is not installed";
  // Touched memory is resident: the process's own size is well above nothing.
  std::vector<char> ballast(64 << 20, 1);
  TMemoryStatus status;
  ASSERT_TRUE(ReadMemoryStatus(status));
  // "Mem:" then the total in MB.
  std::istringstream free(test::ToolOutput({"free", "-m"}, nullptr, false));
  std::string word;
  int32_t total = -1;
  while (free >> word)
    if (word == "Mem:") {
      free >> total;
      break;
    }
  EXPECT_EQ(status.TotalMB, total);
  const std::string rss = test::ToolOutput({"ps", "-o", "rss=", "-p", std::to_string(getpid())}, nullptr, false);
  const long long psMB = std::atoll(rss.c_str()) / 1024;
  EXPECT_LE(std::llabs(status.UsedMB - psMB), 2) << status.UsedMB << " MB against " << rss;
  EXPECT_GE(status.UsedMB, 64);
  EXPECT_EQ(status.AvailableMB(), status.TotalMB - status.UsedMB);
  EXPECT_EQ(ballast[12345], 1);
}

}  // namespace
}  // namespace kw
