// Thumbnails of a holder's plugin editor: their sizes, and the file written from the editor
// the plugin window captures.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Stream.h"
#include "core/UserFolders.h"
#include "engine/PluginDatabase.h"
#include "engine/HolderThumbnails.h"
#include "engine/SineChannelFixture.h"
#include "engine/ThumbnailCheck.h"
#include "platform/PngCodec.h"

namespace kw::test {
namespace {

// The table runs three editor shapes at two densities. 600x400 shrinks from 192x128 at 96 PPI to
// 134x89 at 144, while 1200x200 and 240x120 come out the same at both. The sides keep their ratio
// in whole pixels: 258 / 6 = 43, and 134 / 1.5 = 89.3 gives 89.
TEST(HolderThumbnailSize, FollowsTheCapturesSizeAndDensity) {
  struct TCase {
    int32_t Width, Height, PPI, ThumbWidth, ThumbHeight;
  };
  const TCase cases[] = {
      {600, 400, 96, 192, 128}, {600, 400, 144, 134, 89}, {1200, 200, 96, 258, 43},
      {1200, 200, 144, 258, 43}, {240, 120, 96, 120, 60}, {240, 120, 144, 120, 60},
  };
  for (const TCase& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ThumbnailSize(c.Width, c.Height, c.PPI, w, h));
    EXPECT_EQ(w, c.ThumbWidth) << c.Width << "x" << c.Height << " at " << c.PPI;
    EXPECT_EQ(h, c.ThumbHeight) << c.Width << "x" << c.Height << " at " << c.PPI;
  }
  int32_t w = 0, h = 0;
  // A capture with no width has no ratio to keep, so the size is refused rather than returned as
  // zero.
  EXPECT_FALSE(ThumbnailSize(0, 100, 96, w, h));
}

// The plugin window's capture (an editor of one colour, or none) and the browser's plugin
// database.
class TCaptureHooks : public TPluginHostHooks {
 public:
  // Root is recorded before the early return, so a test can check which folder was asked for even
  // when the database is reported missing.
  bool PluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets, int32_t& count) override {
    Root = root;
    if (!DatabaseFound) return false;
    targets = Targets;
    count = Subcategories;
    return true;
  }
  // Records the path in place of opening a file browser.
  void BrowseToFile(const std::string& fileName) override { Revealed = fileName; }
  bool DatabaseFound = true;
  std::vector<std::string> Targets;
  // The count reported beside the chosen targets. With one target, a count of 1 or of 3 leads to
  // different wording in the box.
  int32_t Subcategories = 0;
  std::string Root, Revealed;
  // Fills a 240x120 picture with three bytes per pixel in the order 2E 86 C1, the colour the
  // thumbnail test passes on as 0x2E86C1. PPI changes the reported density but not the pixel
  // count.
  bool CaptureEditor(TDSPPlugin*, TEditorPicture& out) override {
    if (!HasEditor) return false;
    out.Width = 240;
    out.Height = 120;
    out.PixelsPerInch = PPI;
    // The caller may hand in a picture that already holds pixels; without clearing, the buffer
    // would outgrow Width x Height x 3 = 86400 bytes.
    out.Pixels.clear();
    for (int i = 0; i < 240 * 120; ++i) out.Pixels.insert(out.Pixels.end(), {0x2E, 0x86, 0xC1});
    return true;
  }
  bool HasEditor = true;
  int32_t PPI = 96;
};

using HolderThumbnails = SineChannelFixture<TCaptureHooks>;

TEST_F(HolderThumbnails, TheEditorBecomesASmallPngFile) {
  for (int32_t ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    Hooks.PPI = ppi;
    ExpectThumbnailFile(*Channel, 0x2E86C1);
  }
  // The user's files, never the program folder's.
  EXPECT_EQ(ThumbnailFile(*Channel).rfind(UserDataFolder() + "System/Config/Thumbnails/", 0), 0u) << ThumbnailFile(*Channel);
  // A full screenshot only when its folder exists.
  const std::string shots = UserDataFolder() + "System/Config/Screenshots";
  std::filesystem::create_directories(shots);
  ASSERT_TRUE(SaveThumbnail(*Channel));
  EXPECT_TRUE(std::filesystem::exists(shots + "/" + Channel->GetPluginName() + ".png"));
  // Without the windows nothing shows the thumbnail: no display copy, made or read.
  EXPECT_EQ(Channel->Thumbnail, nullptr);
  EXPECT_EQ(GetThumbnail(*Channel), nullptr);
}

TEST_F(HolderThumbnails, NoEditorWindowGivesNoThumbnailAndNoFile) {
  Hooks.HasEditor = false;
  // A file left by an earlier test would make the check for its absence fail. Removing a file that
  // does not exist is not an error.
  std::filesystem::remove(ThumbnailFile(*Channel));
  TEditorPicture picture;
  EXPECT_FALSE(MakeThumbnail(*Channel, picture));
  EXPECT_FALSE(SaveThumbnail(*Channel));
  EXPECT_FALSE(std::filesystem::exists(ThumbnailFile(*Channel)));
  EXPECT_EQ(Channel->Thumbnail, nullptr);
}

// Each case sets what the database hook reports, answers the box with OK, and then compares both
// subcategory folders with what should have been written.
TEST_F(HolderThumbnails, FavouritesGoIntoTheChosenSubcategoriesWithTheirThumbnail) {
  const std::string root = PluginDatabaseFolder() + "Generators";
  const std::string synths = root + "/Synths", leads = root + "/Leads";
  std::filesystem::create_directories(synths);
  std::filesystem::create_directories(leads);
  const std::string name = Channel->GetPluginName();
  struct TCase {
    const char* Name;
    bool Found;
    std::vector<std::string> Targets;
    int32_t Subcategories;
    const char* Box;  // the start of the box shown
    // Whether the chosen folders should receive their files; a folder that was not chosen must
    // stay without them either way.
    bool Saved;
  };
  const TCase cases[] = {
      {"no database", false, {}, 0, "Error|Could not find the plugin database folder.", false},
      {"nothing chosen", true, {}, 3, "Please first", false},
      {"one of several", true, {synths}, 3, "|Sine| will be added to this subcategory:", true},
      {"two", true, {synths, leads}, 3, "|Sine| will be added to these subcategories:", true},
      {"the only one", true, {synths}, 1, "|Sine| will be added to the plugin database, as a favorite.", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both folders start empty, since files saved by the case before would be taken for this
    // one's.
    std::filesystem::remove_all(synths);
    std::filesystem::remove_all(leads);
    std::filesystem::create_directories(synths);
    std::filesystem::create_directories(leads);
    Hooks.DatabaseFound = c.Found;
    Hooks.Targets = c.Targets;
    Hooks.Subcategories = c.Subcategories;
    Hooks.Revealed.clear();
    Box.Shown.clear();
    Box.Answers = {IDOK};
    AddToPluginDatabase(*Channel);
    // The case without a database runs first, while Root is still empty, so this also shows that
    // the hook was asked before the error appeared.
    EXPECT_EQ(Hooks.Root, root);
    // Stops here if no box was shown, because the next line reads the first one.
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_NE(Box.Shown[0].find(c.Box), std::string::npos) << Box.Shown[0];
    // With no subcategory chosen, the user is shown the database folder where one can be picked.
    if (std::string(c.Name) == "nothing chosen") {
      EXPECT_EQ(Hooks.Revealed, root);
    }
    for (const std::string& folder : {synths, leads}) {
      const bool chosen = std::find(c.Targets.begin(), c.Targets.end(), folder) != c.Targets.end();
      EXPECT_EQ(std::filesystem::exists(folder + "/" + name + ".tst"), c.Saved && chosen) << folder;
      EXPECT_EQ(std::filesystem::exists(folder + "/" + name + ".png"), c.Saved && chosen) << folder;
      if (c.Saved && chosen) {
        TMemoryStream nfo;
        ASSERT_TRUE(nfo.LoadFromFile(folder + "/" + name + ".nfo"));
        // The .nfo names the picture by file name alone, without its folder, and ends the line
        // with CR LF.
        EXPECT_EQ(std::string(nfo.Bytes().begin(), nfo.Bytes().end()), "Bitmap=" + name + ".png\r\n");
      }
    }
  }
  // Cancelled: nothing is written.
  Box.Shown.clear();
  // The database is still reported as found after the last case and a target is set, so the answer
  // to the box is what stops the writing.
  Box.Answers = {IDCANCEL};
  Hooks.Targets = {leads};
  std::filesystem::remove_all(leads);
  std::filesystem::create_directories(leads);
  AddToPluginDatabase(*Channel);
  EXPECT_FALSE(std::filesystem::exists(leads + "/" + name + ".tst"));
}

}  // namespace
}  // namespace kw::test
