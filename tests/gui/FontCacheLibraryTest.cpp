/*
 * Checks the run-time binding of the font cache library in two states: loaded, when its exported
 * function pointers can be called, and missing, when loading returns false, reports through the
 * message box presenter and leaves the pointers null. Both tests share the process-wide module and
 * pointers, so the second restores what it changes.
 */
#include "gui/base/FontCacheLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/QmLibrary.h"
#include "platform/MessageBox.h"
#include "support/TempDir.h"

namespace kw {
namespace {

struct TShownBox {
  std::string Caption, Body;
  uint32_t Flags;
};
std::vector<TShownBox> gShown;

// Answers IDOK at once, so the failing load needs no user.
int32_t RecordingPresenter(const std::string& caption, const std::string& body, uint32_t flags) {
  gShown.push_back({caption, body, flags});
  return IDOK;
}

TEST(FontCacheLibrary, LoadedFromTheProgramFolderWithEveryExportBound) {
  ASSERT_TRUE(LoadFontCacheLibrary());
  ASSERT_NE(FontCacheModule(), nullptr);
  EXPECT_NE(FontCache_AcquireFont, nullptr);
  EXPECT_NE(FontCache_CleanUp, nullptr);
  ASSERT_NE(FontCache_GetStats, nullptr);
  ASSERT_NE(AcquireSharedThreadBank, nullptr);
  ASSERT_NE(AcquireSharedAnimTimer, nullptr);
  // Filled with 7 so that the zero expected in stats[3] must come from the call.
  uint32_t stats[4] = {7, 7, 7, 7};
  FontCache_GetStats(stats);
  EXPECT_EQ(stats[3], 0u);
  // The thread bank is not provided yet: callers see "unavailable". The animation timer is
  // one object for the whole process.
  EXPECT_EQ(AcquireSharedThreadBank(0), nullptr);
  void* timer = AcquireSharedAnimTimer();
  EXPECT_NE(timer, nullptr);
  EXPECT_EQ(AcquireSharedAnimTimer(), timer);
}

TEST(FontCacheLibrary, MissingLibraryShowsTheSystemMessageAndLoadingGoesOn) {
  test::TTempDir empty;
  const std::string engine = EngineFolder, shared = SharedDllFolder;
  UnloadFontCacheLibrary();
  // Both folders point at an empty directory, so neither can supply the library.
  EngineFolder = SharedDllFolder = empty.Path() + "/";
  gShown.clear();
  TMessageBoxPresenter previous = SetMessageBoxPresenter(RecordingPresenter);
  EXPECT_FALSE(LoadFontCacheLibrary());
  // Globals are restored before the ASSERT below, which leaves the test at once on failure.
  SetMessageBoxPresenter(previous);
  EngineFolder = engine;
  SharedDllFolder = shared;

  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].Caption, "Failed to load VorirArevUdaru");
  EXPECT_EQ(gShown[0].Body, "VorirArevUdaru.DLL not found!");
  EXPECT_EQ(gShown[0].Flags, uint32_t(MB_OK));
  EXPECT_EQ(FontCacheModule(), nullptr);
  EXPECT_EQ(AcquireSharedThreadBank, nullptr);
  EXPECT_EQ(FontCache_AcquireFont, nullptr);

  EXPECT_TRUE(LoadFontCacheLibrary());  // back for the other tests
}

}  // namespace
}  // namespace kw
