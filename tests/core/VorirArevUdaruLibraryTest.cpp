/*
 * Checks that loading the shared library fills a set of global function pointers, and that a
 * failed load clears them and reports through the message box. The first test calls through the
 * bound pointers to see that the timer and the thread banks are shared. The second unloads the
 * library, points both search folders at an empty one and records the message in place of a real
 * box. It must load the library again at the end, since other tests use the same pointers.
 */
#include "core/VorirArevUdaruLibrary.h"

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

// Answers at once with IDOK, so the test never waits for a user.
int32_t RecordingPresenter(const std::string& caption, const std::string& body, uint32_t flags) {
  gShown.push_back({caption, body, flags});
  return IDOK;
}

TEST(VorirArevUdaruLibrary, LoadedFromTheProgramFolderWithEveryExportBound) {
  ASSERT_TRUE(LoadVorirArevUdaru());
  ASSERT_NE(VorirArevUdaruModule(), nullptr);
  EXPECT_NE(FontCache_AcquireFont, nullptr);
  EXPECT_NE(FontCache_CleanUp, nullptr);
  ASSERT_NE(FontCache_GetStats, nullptr);
  ASSERT_NE(AcquireSharedThreadBank, nullptr);
  ASSERT_NE(AcquireSharedAnimTimer, nullptr);
  // Filled with 7 so that a zero afterwards proves the call wrote the entry.
  uint32_t stats[4] = {7, 7, 7, 7};
  FontCache_GetStats(stats);
  EXPECT_EQ(stats[3], 0u);
  // The animation timer is one object for the whole process.
  void* timer = AcquireSharedAnimTimer();
  EXPECT_NE(timer, nullptr);
  EXPECT_EQ(AcquireSharedAnimTimer(), timer);
  // One bank per kind, shared: a second acquire of a kind gives the same bank.
  IThreadBank* audio = AcquireSharedThreadBank(0);
  IThreadBank* gui = AcquireSharedThreadBank(1);
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(gui, nullptr);
  EXPECT_NE(audio, gui);
  EXPECT_EQ(AcquireSharedThreadBank(0), audio);
  EXPECT_GE(audio->ThreadCount(), 1);
  // Kinds 0 and 1 exist; the next number gives null, so there is nothing to release for it.
  EXPECT_EQ(AcquireSharedThreadBank(2), nullptr);
  // Each acquire needs its own release: kind 0 was acquired twice, kind 1 once.
  audio->Release();
  audio->Release();
  gui->Release();
}

TEST(VorirArevUdaruLibrary, MissingLibraryShowsTheSystemMessageAndLoadingGoesOn) {
  test::TTempDir empty;
  const std::string engine = EngineFolder, shared = SharedDllFolder;
  // Unloading comes first, so that the load below has to search the folders again.
  UnloadVorirArevUdaru();
  EngineFolder = SharedDllFolder = empty.Path() + "/";
  gShown.clear();
  TMessageBoxPresenter previous = SetMessageBoxPresenter(RecordingPresenter);
  EXPECT_FALSE(LoadVorirArevUdaru());
  // The presenter and the folders go back before the first ASSERT, which would leave the test and
  // skip them.
  SetMessageBoxPresenter(previous);
  EngineFolder = engine;
  SharedDllFolder = shared;

  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].Caption, "Failed to load VorirArevUdaru");
  EXPECT_EQ(gShown[0].Body, "VorirArevUdaru.DLL not found!");
  EXPECT_EQ(gShown[0].Flags, uint32_t(MB_OK));
  EXPECT_EQ(VorirArevUdaruModule(), nullptr);
  EXPECT_EQ(AcquireSharedThreadBank, nullptr);
  EXPECT_EQ(FontCache_AcquireFont, nullptr);

  EXPECT_TRUE(LoadVorirArevUdaru());  // back for the other tests
}

}  // namespace
}  // namespace kw
