// Stored file names found again: Windows paths from another machine, names under the program's
// data folder, aliased folders, the project's folder, the extra search folders; and the form a
// path is stored in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/HostGlobals.h"
#include "engine/FileLocator.h"
#include "song/ProjectSettings.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class FileLocator : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedProgram = ProgramFolders.Program;
    // The folder must end in a slash, as names are appended to it directly, and it must be set
    // before the aliases are made from it.
    ProgramFolders.Program = Dir.Path() + "/program/";
    fs::create_directories(ProgramFolders.Program + "Data/Samples");
    SetProgramPathAliases(ProgramFolders.Program);
    // These are globals that steer the search, so a value left by another test could find a file
    // by the wrong way.
    LastFoundFolder.clear();
    ProjectFilePath.clear();
    ExtraSearchFolders.clear();
    ProjectSettings.DataFolder.clear();
  }
  void TearDown() override {
    ProgramFolders.Program = SavedProgram;
    PathAliases.clear();
    LastFoundFolder.clear();
    ProjectFilePath.clear();
    ExtraSearchFolders.clear();
  }
  // Creates the file with its parent folders under the temporary folder and returns the full path.
  // One byte of content will do, since the tests look only at where a file is found.
  std::string Make(const std::string& relative) {
    const std::string path = Dir.Path() + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }

  test::TScopedHome Home;
  test::TTempDir Dir;
  std::string SavedProgram;
};

TEST_F(FileLocator, ABackslashNameLivesUnderTheDataFolder) {
  const std::string k = Make("program/Data/Samples/k.wav");
  EXPECT_EQ(LocateFile("\\Samples\\k.wav"), k);
  // Two backslashes are a network name, not the data folder.
  EXPECT_EQ(ExpandStoredPath("\\\\server\\k.wav"), "//server/k.wav");
}

TEST_F(FileLocator, AWindowsPathFromElsewhereIsFoundBesideTheProjectInAnyCase) {
  ProjectFilePath = Make("songs/song.kwp");
  const std::string kick = Make("songs/kick.wav");
  // The stored folder means nothing here, so only the file name is looked for beside the project.
  // The match ignores case, and the answer has the spelling on disk.
  EXPECT_EQ(LocateFile("C:\\x\\Kick.WAV"), kick);
  EXPECT_EQ(LastFoundFolder, Dir.Path() + "/songs/");
}

TEST_F(FileLocator, TheDataFolderAndTheLastFoundFolderAreTriedToo) {
  const std::string snare = Make("data/Snare.wav");
  ProjectSettings.DataFolder = Dir.Path() + "/data";
  EXPECT_EQ(LocateFile("D:\\old\\snare.wav"), snare);
  // With the data folder cleared, only LastFoundFolder, set by the search for the snare, can lead
  // to the hat.
  ProjectSettings.DataFolder.clear();
  const std::string hat = Make("data/hat.wav");
  EXPECT_EQ(LocateFile("/gone/away/hat.wav"), hat);  // the folder the snare was found in
}

TEST_F(FileLocator, ExtraFoldersAreSearchedWithoutExpandingOrFollowingLinks) {
  const std::string deep = Make("extra/a/b/Clap.wav");
  Make("outside/ride.wav");
  fs::create_directory_symlink(Dir.Path() + "/outside", Dir.Path() + "/extra/link");
  // A listed folder that does not exist is passed over and the search goes on. In the next one it
  // descends two levels to the clap.
  ExtraSearchFolders = {Dir.Path() + "/nothing", Dir.Path() + "/extra"};
  EXPECT_EQ(LocateFile("C:\\samples\\clap.WAV"), deep);
  // With extra folders listed, a failed search answers an empty string; with none, the stored name
  // comes back unchanged, as the next test shows.
  EXPECT_EQ(LocateFile("C:\\samples\\ride.wav"), "");  // only behind the link
  ExtraSearchFolders = {"%HOME%"};
  EXPECT_EQ(LocateFile("C:\\samples\\ride.wav"), "");  // a variable in the list stays literal
}

TEST_F(FileLocator, WithoutExtraFoldersAMissingFileKeepsItsName) {
  EXPECT_EQ(LocateFile("/nowhere/x.wav"), "/nowhere/x.wav");
  EXPECT_EQ(LocateFile(""), "");
}

TEST_F(FileLocator, OnlyAliasesAndTheHomeFolderExpand) {
  const std::string home = Home.Path();
  EXPECT_EQ(ExpandStoredPath("%HOME%\\Music\\a.wav"), home + "/Music/a.wav");
  EXPECT_EQ(ExpandStoredPath("%UserProfile%/a.wav"), home + "/a.wav");
  EXPECT_EQ(ExpandStoredPath("%Data%\\Samples\\k.wav"), ProgramFolders.Program + "Data/Samples/k.wav");
  // The variable really is set, so the name stays literal because it is no alias and not because
  // it has no value.
  setenv("KW_LOCATOR_TEST", "/etc", 1);
  EXPECT_EQ(ExpandStoredPath("%KW_LOCATOR_TEST%/passwd"), "%KW_LOCATOR_TEST%/passwd");
  // The first two percent signs enclose only a slash, which is no alias. The second sign must
  // still be able to open %HOME%, so the scan may not skip past it.
  EXPECT_EQ(ExpandStoredPath("50%/%HOME%/a"), "50%/" + home + "/a");
  unsetenv("KW_LOCATOR_TEST");
}

TEST_F(FileLocator, AnAliasedPathIsStoredAsTheAliasAndTheRest) {
  const std::string k = Make("program/Data/Samples/k.wav");
  // An alias stands for its folder with the closing slash, so none follows it here. Expanding also
  // accepts a separator after the alias, as in %Data%\Samples above, without doubling it.
  EXPECT_EQ(UnexpandPath(k), "%Data%Samples/k.wav");
  EXPECT_EQ(LocateFile(UnexpandPath(k)), k);
  EXPECT_EQ(UnexpandPath(Home.Path() + "/Music/a.wav"), "%HOME%Music/a.wav");
  EXPECT_EQ(ExpandStoredPath("%HOME%Music/a.wav"), Home.Path() + "/Music/a.wav");
  EXPECT_EQ(UnexpandPath("/srv/a.wav"), "/srv/a.wav");
}

}  // namespace
}  // namespace kw
