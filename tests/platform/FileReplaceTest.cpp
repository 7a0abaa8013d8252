#include "platform/FileReplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/TempDir.h"

namespace kw {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A file replaced through a file beside it keeps its permissions: a private file stays
// private, a shared one stays shared; a new file gets the mode asked for.
TEST(FileReplace, ReplacingKeepsThePermissionsOfTheOldFile) {
  test::TTempDir dir;
  struct {
    mode_t Old;  // 0: no file yet
    int Asked;
    mode_t After;
  } cases[] = {{0600, -1, 0600}, {0640, 0600, 0640}, {0604, -1, 0604}, {0, 0600, 0600}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = dir.File("f" + std::to_string(n++));
    if (c.Old) {
      std::ofstream(file) << "old";
      ASSERT_EQ(chmod(file.c_str(), c.Old), 0);
    }
    ASSERT_TRUE(WriteFileReplacing(file, "new", 3, c.Asked));
    EXPECT_EQ(Contents(file), "new");
    EXPECT_EQ(ModeOf(file), c.After) << std::oct << c.Old;
  }
  const std::string file = dir.File("beside");
  std::ofstream(file) << "x";
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  const std::string temp = CreateFileBeside(file);
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(ModeOf(temp), 0600u);
  EXPECT_TRUE(ReplaceFileWith(temp, file));
  EXPECT_EQ(ModeOf(file), 0600u);
}

}  // namespace
}  // namespace kw
