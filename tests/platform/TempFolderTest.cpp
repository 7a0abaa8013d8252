#include "platform/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

TEST(TempFolder, PrivateFolderWithZipAndExclusiveFiles) {
  RemoveRunTempFolder();
  std::string dir = RunTempFolder();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(RunTempFolder(), dir);  // one folder per run
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(stat((dir + "Zip").c_str(), &st), 0);

  std::string a = CreateTempFile("clip", ".wav"), b = CreateTempFile("clip", ".wav");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir, 0), 0u);

  RemoveRunTempFolder();
  EXPECT_NE(stat(dir.c_str(), &st), 0);
  std::string again = RunTempFolder();
  EXPECT_NE(again, dir);
  RemoveRunTempFolder();
}

}  // namespace
}  // namespace kw
