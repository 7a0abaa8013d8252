// The build's check of the layer rule: what it refuses in the sources and in the libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Runs the check as the build does; the exit code and what it printed.
std::pair<int, std::string> RunCheck(const std::vector<std::string>& args) {
  std::vector<std::string> argv{KW_PYTHON, KW_LAYER_CHECK};
  argv.insert(argv.end(), args.begin(), args.end());
  int code = -1;
  std::string out = test::ToolOutput(argv, &code);
  return {code, out};
}

std::vector<std::string> LayerFolders() {
  std::istringstream in(KW_LAYER_FOLDERS);
  std::vector<std::string> folders;
  for (std::string f; in >> f;) folders.push_back(f);
  return folders;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LayerCheck, AnIncludeClimbingOutOfALowerLayerStopsTheBuild) {
  std::vector<std::string> args{"includes", KW_SOURCE_ROOT};
  for (const std::string& f : LayerFolders()) args.push_back(f);
  auto [code, out] = RunCheck(args);
  EXPECT_EQ(code, 0) << out;  // the sources as they are

  // A song file that reaches the main window past the model's include root, as the compiler
  // would find it next to the file; and the same header named from the root, which the
  // include root alone refuses.
  test::TTempDir tree;
  namespace fs = std::filesystem;
  fs::create_directories(tree.File("song"));
  fs::create_directories(tree.File("ui/main"));
  fs::copy_file(std::string(KW_SOURCE_ROOT) + "/ui/main/TarlomixMainForm.h", tree.File("ui/main/TarlomixMainForm.h"));
  const struct {
    const char* Include;
    bool Refused;
  } cases[] = {
      {"#include \"../ui/main/TarlomixMainForm.h\"", true},
      {"#  include <../ui/main/TarlomixMainForm.h>", true},
      {"#include \"/usr/include/stdio.h\"", true},
      {"#include \"ui/main/TarlomixMainForm.h\"", false},
      {"#include \"song/Patterns.h\"", false},
  };
  for (const auto& c : cases) {
    std::ofstream(tree.File("song/Patterns.cpp")) << ReadText(std::string(KW_SOURCE_ROOT) + "/song/Patterns.cpp")
                                                    << c.Include << "\n";
    auto [code, out] = RunCheck({"includes", tree.Path(), "song"});
    EXPECT_EQ(code != 0, c.Refused) << c.Include << "\n" << out;
    if (c.Refused) EXPECT_NE(out.find("song/Patterns.cpp:"), std::string::npos) << out;
  }
}

TEST(LayerCheck, ALibraryNeedingWhatOnlyAHigherLayerDefinesStopsTheBuild) {
  if (test::FindProgram("cc").empty() || test::FindProgram("ar").empty()) GTEST_SKIP() << "no cc or ar";
  test::TTempDir dir;
  // The low layer calls a routine of the high one; a sibling defines one of its own.
  const struct {
    const char* Name;
    const char* Code;
  } files[] = {
      {"low", "void RaiseMainWindow(void); int LowWork(void) { RaiseMainWindow(); return 1; }"},
      {"mid", "int LowWork(void); int MidWork(void) { return LowWork(); }"},
      {"high", "int MidWork(void); void RaiseMainWindow(void) { MidWork(); }"},
  };
  for (const auto& f : files) {
    const std::string c = dir.File(std::string(f.Name) + ".c"), o = dir.File(std::string(f.Name) + ".o");
    std::ofstream(c) << f.Code << "\n";
    ASSERT_TRUE(test::RunTool("cc", {"-c", c, "-o", o}));
    ASSERT_TRUE(test::RunTool("ar", {"rcs", dir.File(std::string("lib") + f.Name + ".a"), o}));
  }
  const std::string low = "low=" + dir.File("liblow.a"), mid = "mid=" + dir.File("libmid.a") + ":low",
                    high = "high=" + dir.File("libhigh.a") + ":mid,low";
  auto [code, out] = RunCheck({"symbols", low, mid, high});
  EXPECT_NE(code, 0);
  EXPECT_NE(out.find("low needs RaiseMainWindow, which only high defines"), std::string::npos) << out;
  EXPECT_EQ(out.find("mid needs"), std::string::npos) << out;  // calls down are the rule

  // Without the call up the same libraries pass.
  std::ofstream(dir.File("low.c")) << "int LowWork(void) { return 1; }\n";
  ASSERT_TRUE(test::RunTool("cc", {"-c", dir.File("low.c"), "-o", dir.File("low.o")}));
  std::filesystem::remove(dir.File("liblow.a"));
  ASSERT_TRUE(test::RunTool("ar", {"rcs", dir.File("liblow.a"), dir.File("low.o")}));
  std::tie(code, out) = RunCheck({"symbols", low, mid, high});
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
}  // namespace kw
