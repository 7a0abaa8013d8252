/*
 * Checks the helpers that clean file names, find an unused name and compare paths. Cleaning, list
 * names and extensions work on strings alone, so their cases need no files. The unique-name and
 * same-path checks look at the disk, so they first build files, folders and a link in a temporary
 * folder.
 */
#include "core/FileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "support/TempDir.h"

namespace kw {
namespace {

// Forbidden characters go first and the rest is judged afterwards, so a name made only of them
// gets the same fallback as an empty one. Device names match in either case but only as the whole
// name: LPT1.txt stays.
TEST(FileNames, ValidNamesKeepOnlyAllowedCharacters) {
  const std::string longName(200, 'x');
  const struct {
    std::string In, Out;
  } cases[] = {
      {"a<b>:c", "abc"},
      {"lpt1", "Forbidden filename"},
      {"LPT1.txt", "LPT1.txt"},
      {"Con", "Forbidden filename"},
      {"com9", "Forbidden filename"},
      {"com0", "com0"},
      {"a\xE2\x82\xAC" "b", "ab"},          // U+20AC is above 255: dropped
      {"caf\xC3\xA9", "caf\xC3\xA9"},       // U+00E9 is kept
      {"x/../y", "x..y"},
      {"tab\there", "tabhere"},
      {"\"*?|\\", "Forbidden filename"},
      {"..", "Forbidden filename"},
      {".", "Forbidden filename"},
      {"", "Forbidden filename"},
      {"...", "..."},
      {longName, std::string(130, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeValidFileName(c.In), c.Out) << c.In;
}

TEST(FileNames, UniqueNamesCountOnFromTheNumberTheNameEndsIn) {
  test::TTempDir dir;
  auto touch = [&](const std::string& name) { std::ofstream(dir.File(name)) << "x"; };
  touch("song_12.kwp");
  touch("song_13.kwp");
  touch("song_.kwp");
  touch("take.wav");
  // 12 is the name itself and 13 is taken, so the count stops at 14.
  EXPECT_EQ(MakeUniqueFileName(dir.File("song_12.kwp")), dir.File("song_14.kwp"));
  EXPECT_EQ(MakeUniqueFileName(dir.File("song_.kwp")), dir.File("song_2.kwp"));
  EXPECT_EQ(MakeUniqueFileName(dir.File("take.wav")), dir.File("take_2.wav"));
  EXPECT_EQ(MakeUniqueFileName(dir.File("free.wav")), dir.File("free.wav"));
  touch("noext");
  EXPECT_EQ(MakeUniqueFileName(dir.File("noext")), dir.File("noext_2"));
  std::filesystem::create_directory(dir.File("Takes"));
  std::filesystem::create_directory(dir.File("Set.v1"));
  EXPECT_EQ(MakeUniqueFolderName(dir.File("Takes")), dir.File("Takes_2"));
  // The number goes before a folder's .v1 as before an extension, while the list name a.b below
  // takes it at the end.
  EXPECT_EQ(MakeUniqueFolderName(dir.File("Set.v1")), dir.File("Set_2.v1"));
  // No underscore precedes the 1, so it is part of the name: _2 is taken, _3 is free.
  EXPECT_EQ(MakeUniqueListName("Pattern 1", {"Pattern 1", "Pattern 1_2"}), "Pattern 1_3");
  EXPECT_EQ(MakeUniqueListName("a.b", {"a.b"}), "a.b_2");
  EXPECT_EQ(MakeUniqueListName("new", {"old"}), "new");
}

TEST(FileNames, PathsAndTheirDelimiter) {
  std::string p = "/a/b";
  AddTrailingBackslash(p);
  EXPECT_EQ(p, "/a/b/");
  AddTrailingBackslash(p);
  EXPECT_EQ(p, "/a/b/");
  ExcludeTrailingBackslash(p);
  EXPECT_EQ(p, "/a/b");
  // An empty path must stay empty, since a lone slash would name the root.
  std::string empty;
  AddTrailingBackslash(empty);
  EXPECT_EQ(empty, "");
  EXPECT_FALSE(IsRealDirName("."));
  EXPECT_FALSE(IsRealDirName(".."));
  EXPECT_TRUE(IsRealDirName("..x"));
  // A file type by its extension: a dot in a folder's name is no extension.
  const std::pair<const char*, const char*> extensions[] = {
      {"/loops/Kick.wav", ".WAV"}, {"beat.Mid", ".MID"}, {"/my.loops/kick", ""}, {"noext", ""}, {"a/b.tar.gz", ".GZ"}};
  for (const auto& [name, ext] : extensions) EXPECT_EQ(UpperFileExtension(name), ext) << name;

  test::TTempDir dir;
  std::filesystem::create_directory(dir.File("Real"));
  std::filesystem::create_directory_symlink(dir.File("Real"), dir.File("link"));
  EXPECT_TRUE(SamePath(dir.File("Real"), dir.File("link/")));
  EXPECT_TRUE(SamePath(dir.File("Real/../Real"), dir.File("Real")));
  EXPECT_FALSE(SamePath(dir.File("Real"), dir.File("real"))) << "names differ in case";
}

}  // namespace
}  // namespace kw
