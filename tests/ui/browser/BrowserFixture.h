// The browser tests' main window: hosted, shown, with the program folder moved to a temporary
// folder whose patches hold the test's files, and the browser docked and built from it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "gui/base/NewCaption.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "support/TempDir.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw::test {

class TBrowserFixture : public MainWindowFixture {
 protected:
  // Every test starts from no recent files and no pane files: what an earlier test of the same
  // run left (the list in memory, the files under the user's folder) stays with it.
  void SetUp() override {
    RecentFiles().clear();
    MainWindowFixture::SetUp();
  }
  void TearDown() override {
    if (!SavedProgram.empty()) ProgramFolders.Program = SavedProgram;
    MainWindowFixture::TearDown();
    RecentFiles().clear();
  }
  // Writes the files (paths below the patches folder) and shows the browser.
  void ShowBrowserWith(const std::vector<std::string>& files) {
    MainForm->SetVisible(true);
    Application->ProcessMessages();
    SavedProgram = ProgramFolders.Program;
    ProgramFolders.Program = Dir.Path() + "/";
    for (const std::string& file : files) {
      const std::filesystem::path path = Dir.File("Data/Patches/" + file);
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
    MainForm->ViewSampleBrowserMenuClick(nullptr);
    Browser = MainForm->SampleListForm;
  }
  TVirtualNode* Child(TVirtualNode* parent, const std::string& name) {
    for (auto& c : parent->Children)
      if (Browser->Model().Info(c.get())->Name == name) return c.get();
    return nullptr;
  }
  TVirtualNode* Top(const std::string& name) { return Child(Browser->SBTree->RootNode(), name); }

  TScopedHome Home;
  TTempDir Dir;
  std::string SavedProgram;
  TSampleListForm* Browser = nullptr;
};

// A press on the browser's caption bar above the pane's button (which covers the text in a
// narrow bar), moves with the button held, and the release there.
inline void DragCaption(TSampleListForm* browser, const std::vector<TPoint>& path) {
  const TPoint from = browser->NewCaption->ClientToScreen({browser->NewCaption->TextLeft() + 3, 1});
  headless::MouseMove(from.X, from.Y);
  headless::MouseButton(0, true);
  Application->ProcessMessages();
  for (const TPoint& p : path) {
    headless::MouseMove(p.X, p.Y);
    Application->ProcessMessages();
  }
  headless::MouseButton(0, false);
  Application->ProcessMessages();
}

}  // namespace kw::test
