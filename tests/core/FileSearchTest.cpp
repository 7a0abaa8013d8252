/*
 * Checks searching, picking, probing and deleting files against small trees built on the real
 * disk. Each test gets its own temporary folder from the fixture, fills it through Touch and
 * compares the results with paths under it. The deletion test also keeps a second folder outside
 * the tree, whose one file shows whether a link was followed.
 */
#include "core/FileSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/FileNames.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class FileSearch : public ::testing::Test {
 protected:
  // Makes the parent folders first, because an ofstream creates no folders and would fail without
  // a word on a name like sub/a.wav.
  void Touch(const std::string& name, const std::string& text = "x") {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    std::ofstream(dir.File(name)) << text;
  }
  test::TTempDir dir;
};

TEST_F(FileSearch, FilesByExtensionInSubfoldersAndAnyMatch) {
  Touch("sub/a.wav");
  Touch("b.txt");
  Touch(".hidden.wav");
  std::vector<std::string> list;
  // The hidden file has the right extension too, yet it is left out unless FFE_HIDDEN is given.
  EXPECT_TRUE(FindFilesByExt(dir.Path(), {".WAV"}, FFE_SUBFOLDERS | FFE_RELATIVE, list));
  EXPECT_EQ(list, std::vector<std::string>{"sub/a.wav"});

  list.clear();
  // FFE_ANY only answers whether a match exists, so the list stays empty despite the true result.
  EXPECT_TRUE(FindFilesByExt(dir.File("sub"), {".WAV"}, FFE_ANY, list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(FindFilesByExt(dir.Path(), {".WAV"}, 0, list)) << "not in the top folder";
  EXPECT_FALSE(FindFilesByExt("", {}, FFE_SUBFOLDERS, list));

  list.clear();
  FindFilesByExt(dir.Path(), {".WAV"}, FFE_HIDDEN | FFE_NO_EXTENSION, list);
  EXPECT_EQ(list, std::vector<std::string>{dir.Path() + "/.hidden"});
  list.clear();
  // An empty extension list lets every extension through, but hidden files are still left out.
  FindFilesByExt(dir.Path(), {}, FFE_SUBFOLDERS, list);
  EXPECT_EQ(list, (std::vector<std::string>{dir.Path() + "/b.txt", dir.Path() + "/sub/a.wav"}));
}

TEST_F(FileSearch, ALinkLoopEnds) {
  Touch("loop/x.wav");
  // The link points back to its own parent, so a walk that followed it blindly would see
  // loop/again/again and so on without end. The file must also be listed just once.
  fs::create_directory_symlink(dir.File("loop"), dir.File("loop/again"));
  std::vector<std::string> list;
  EXPECT_TRUE(FindFilesByExt(dir.Path(), {".WAV"}, FFE_SUBFOLDERS | FFE_RELATIVE, list));
  EXPECT_EQ(list, std::vector<std::string>{"loop/x.wav"});
  // A name that exists nowhere forces the search through the whole tree, loop included.
  EXPECT_EQ(FindFileInTree("none.dll", dir.Path(), nullptr, 0), "");
}

TEST_F(FileSearch, PickingByFraction) {
  for (const char* n : {"1.wav", "2.wav", "3.wav"}) Touch(n);
  const std::string folder = dir.Path() + "/";
  // The fraction runs over the files in name order and 1.0 is a legal value: it must give the last
  // of the three, not an index one past it.
  EXPECT_EQ(PickFileFromFolder(dir.Path(), {".WAV"}, 1.0, 0), folder + "3.wav");
  EXPECT_EQ(PickFileFromFolder(dir.Path(), {".WAV"}, 0.0, 0), folder + "1.wav");
  EXPECT_EQ(PickFileFromFolder(dir.Path(), {".WAV"}, 0.5, 0), folder + "2.wav");
  // A negative fraction still has to give a file, but which one is left open.
  EXPECT_NE(PickFileFromFolder(dir.Path(), {".WAV"}, -1, 0), "");
  EXPECT_EQ(PickFileFromFolder(dir.Path(), {".MP3"}, 0.5, 0), "");
}

TEST_F(FileSearch, ExistenceSizesAndFirstMatches) {
  Touch("data.bin", "12345");
  EXPECT_TRUE(FileExistsQuiet(dir.File("data.bin")));
  EXPECT_FALSE(FileExistsQuiet(dir.Path()));
  EXPECT_EQ(GetFileSizeOf(dir.File("data.bin")), 5);
  EXPECT_EQ(GetFileSizeOf(dir.File("missing")), 0);
  Touch("b1.txt");
  Touch("a2.txt");
  // a2.txt was made after b1.txt, so the order of names decides, not the order of creation.
  EXPECT_EQ(ExpandFirstMatch(dir.Path() + "/*.txt"), dir.Path() + "/a2.txt");
  EXPECT_EQ(ExpandFirstMatch(dir.Path() + "/*.none"), "");
}

TEST_F(FileSearch, FileInTreeByMachineKind) {
  // An ELF header of the 64-bit machine kind, and a plain file of the same name elsewhere.
  std::string elf(64, '\0');
  // Byte 4 set to 2 marks the 64-bit class, byte 5 set to 1 little-endian data, and the 62 at
  // offset 18 is the machine number of x86-64.
  elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F', elf[4] = 2, elf[5] = 1, elf[18] = 62;
  Touch("a/plugin.so", "plain");
  Touch("b/plugin.so", elf);
  EXPECT_EQ(FindFileInTree("plugin.so", dir.Path(), nullptr, 0), dir.Path() + "/a/plugin.so");
  // Kind 0 above takes the first file of that name; kind 2 must pass over the plain text in a and
  // go on to b.
  EXPECT_EQ(FindFileInTree("plugin.so", dir.Path(), nullptr, 2), dir.Path() + "/b/plugin.so");
  EXPECT_EQ(FindFileInTree("plugin.so", dir.Path(), nullptr, 1), "");
  int asked = 0;
  // A callback that returns true ends the search at once with an empty result, although a match
  // exists.
  EXPECT_EQ(FindFileInTree("plugin.so", dir.Path(), [&] { return ++asked > 0; }, 0), "");
  EXPECT_EQ(asked, 1);
}

TEST_F(FileSearch, ClearingFollowsNoLinksAndSparesRootAndHome) {
  test::TTempDir outside;
  std::ofstream(outside.File("keep.txt")) << "x";
  Touch("tree/f.txt");
  Touch("tree/sub/g.txt");
  fs::create_directory_symlink(outside.Path(), dir.File("tree/link"));
  ClearFolder(dir.File("tree"), false);
  EXPECT_FALSE(fs::exists(dir.File("tree/f.txt")));
  EXPECT_TRUE(fs::exists(dir.File("tree/sub/g.txt")));
  DeleteFolderTree(dir.File("tree"));
  EXPECT_FALSE(fs::exists(dir.File("tree")));
  EXPECT_TRUE(fs::exists(outside.File("keep.txt"))) << "the link was removed, not followed";

  fs::create_directory_symlink(outside.Path(), dir.File("alias"));
  ClearFolder(dir.File("alias"), true);
  EXPECT_TRUE(fs::exists(outside.File("keep.txt")));

  // The root and the home folder (however written) are refused.
  const char* home = std::getenv("HOME");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string saved = home ? home : "";
  // The outside folder plays the home folder, so a refusal that failed would cost only a temporary
  // file.
  setenv("HOME", outside.Path().c_str(), 1);
  ClearFolder(outside.Path() + "/", true);
  ClearFolder(dir.File("alias"), true);
  DeleteFolderTree(outside.Path() + "/.");
  EXPECT_TRUE(fs::exists(outside.File("keep.txt")));
  if (home) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
  ClearFolder("/", false);
  EXPECT_TRUE(fs::exists("/proc"));
  EXPECT_TRUE(ForceFolder(dir.File("x/y/z")));
  EXPECT_TRUE(fs::is_directory(dir.File("x/y/z")));
}

}  // namespace
}  // namespace kw
