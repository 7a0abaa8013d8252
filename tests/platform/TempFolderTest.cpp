/*
 * Follows the run's temporary folders from creation to removal, one for general files and one on
 * disk for large files. Both are made on first request, returned unchanged afterwards and removed
 * together by RemoveRunTempFolder. The tests call that first, so that a folder left by earlier
 * code in the process is not reused.
 */
#include "platform/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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
  // The mask drops the file type bits, leaving the permissions: full access for the owner and none
  // for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(stat((dir + "Zip").c_str(), &st), 0);

  std::string a = CreateTempFile("clip", ".wav"), b = CreateTempFile("clip", ".wav");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // rfind with position 0 can match at the start alone, so this is a prefix test: the file lies
  // inside the run's folder.
  EXPECT_EQ(a.rfind(dir, 0), 0u);

  RemoveRunTempFolder();
  EXPECT_NE(stat(dir.c_str(), &st), 0);
  std::string again = RunTempFolder();
  EXPECT_NE(again, dir);
  RemoveRunTempFolder();
}

// Large files (the audio editor's undo steps) stay off the memory-backed runtime folder.
TEST(TempFolder, TheDiskFolderLiesUnderTmpdirNotTheRuntimeFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  RemoveRunTempFolder();
  const std::string dir = RunDiskTempFolder();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(RunDiskTempFolder(), dir);
  // TMPDIR counts when it is an absolute path; unset, empty or relative, it gives way to /var/tmp.
  EXPECT_EQ(dir.rfind(tmp && *tmp == '/' ? std::string(tmp) : std::string("/var/tmp"), 0), 0u) << dir;
  if (runtime && *runtime) EXPECT_NE(dir.rfind(runtime, 0), 0u) << dir;
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string f = CreateDiskTempFile("undo", "_U.wav");
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f.rfind(dir, 0), 0u);
  // A name that exists is never made again (nor followed if it is a link).
  EXPECT_TRUE(CreateDiskTempFileAt(f).empty());
  // The link's target exists, so a plain open would reach it; creation must fail on the link
  // itself.
  ASSERT_EQ(symlink("/etc/passwd", (dir + "link").c_str()), 0);
  EXPECT_TRUE(CreateDiskTempFileAt(dir + "link").empty());
  RemoveRunTempFolder();
  EXPECT_NE(stat(dir.c_str(), &st), 0);
}

}  // namespace
}  // namespace kw
