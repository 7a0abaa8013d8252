// The engine library loaded and unloaded the way a host does it, in a child process so that
// a crash shows as a failed exit status.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "audio/DSP_IPP.h"
#include "gui/base/FontCacheLibrary.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Loaded by a relative path, the engine still finds its libraries beside itself, and its
// clean-up at unload runs while its globals and code are still there.
TEST(LibraryUnload, EngineLoadedByARelativePathFindsItsLibrariesAndUnloadsCleanly) {
  test::TTempDir dir;
  const std::string log = dir.File("stderr.txt");
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // This test program holds the same libraries; drop them so the engine loads its own.
    UnloadIPPLibrary();
    UnloadVorirArevUdaru();
    if (chdir(KW_PROGRAM_DIR "/..") != 0) _exit(3);
    void* h = dlopen("bin/libKwEngine.so", RTLD_NOW | RTLD_LOCAL);
    if (!h) _exit(4);
    if (!dlsym(h, "CreateTarloInstance")) _exit(5);
    dlclose(h);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::stringstream err;
  err << std::ifstream(log).rdbuf();
  ASSERT_TRUE(WIFEXITED(status)) << err.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << err.str();
  // Its libraries were found beside it: no "not found" message.
  EXPECT_EQ(err.str().find("not found"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace kw
