// The audio editor window shown headless with a settings store, and the user's ways into it:
// keys on the window and items picked from the options menu opened by its menu button.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Menus.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw::test {

class TAudioEditorFixture : public TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    HadStore = SettingsStore != nullptr;
    CreateSettingsStore();
    Form = ShowAudioEditor(nullptr, false);
    ASSERT_NE(Form, nullptr);
    Form->SetBounds(100, 100, 800, 400);
    Pump();
    Ed = Form->Editor;
  }
  void TearDown() override {
    headless::ClearScript();
    if (AudioEditor) {
      Form->Editor->AudioModified = false;
      delete AudioEditor;
    }
    // The window stored its view settings on closing; the next test starts from the defaults.
    if (SettingsStore) SettingsStore->EraseSection("Articulator\\Environment");
    // A store made here goes with the test: dialogs opened later would read and save their
    // remembered view settings (snapping among them) through it.
    if (!HadStore) FreeSettingsStore();
    Pump();
    TWinFixture::TearDown();
  }
  // A file sox makes from nothing at 44.1 kHz: format options (bits, encoding, channels), then
  // the effects.
  std::string SoxFile(const std::string& name, const std::vector<std::string>& format,
                      const std::vector<std::string>& effects) {
    const std::string file = Dir.File(name);
    std::vector<std::string> args = {"-q", "-n", "-r", "44100"};
    args.insert(args.end(), format.begin(), format.end());
    args.push_back(file);
    args.insert(args.end(), effects.begin(), effects.end());
    return RunTool("sox", args) ? file : std::string();
  }
  void Keys(std::initializer_list<uint32_t> held, uint32_t key) {
    Form->SetFocus();
    for (uint32_t k : held) headless::Key(k, true);
    headless::KeyPress(key);
    for (uint32_t k : held) headless::Key(k, false);
    Pump();
  }
  // Opens the menu from the menu button and clicks the items of the path, one level each;
  // moreSteps queues the steps of what the item opens (a dialog) behind them.
  void ClickMenuPath(const std::vector<std::string>& path, const std::function<void()>& moreSteps = {}) {
    for (const std::string& caption : path) {
      headless::Script([caption] {
        TQuickPopupMenu* m = GetOpenQuickPopup();
        TQuickPopupMenuWindow* w = m ? m->TopWindow() : nullptr;
        TMenuItem* item = nullptr;
        for (int32_t k = 0; w && k < w->ShownItem()->Count(); ++k)
          if (w->ShownItem()->Items(k)->Caption() == caption) item = w->ShownItem()->Items(k);
        if (!item) {
          ADD_FAILURE() << "no open menu item " << caption;
          CloseOpenQuickPopup();
          return;
        }
        const TRect r = w->ItemScreenRect(item);
        headless::Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      });
    }
    if (moreSteps) moreSteps();
    const TPoint p = Ed->MenuBtn->ClientToScreen({Ed->MenuBtn->Width() / 2, Ed->MenuBtn->Height() / 2});
    headless::Click(p.X, p.Y);
    Pump();
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    EXPECT_EQ(GetOpenQuickPopup(), nullptr);
  }
  // The tool dialog T opened by `open`, set by `set` and accepted with Enter.
  template <class T>
  void RunToolDialog(const std::function<void(T&)>& set, const std::function<void()>& open) {
    headless::ClearScript();
    headless::Script([&] {
      auto* t = dynamic_cast<T*>(ActiveToolForm);
      ASSERT_NE(t, nullptr);
      set(*t);
    });
    headless::Script([] { headless::KeyPress(VK_RETURN); });
    headless::Script([] {
      if (ActiveToolForm) ActiveToolForm->ModalResult = mrCancel;
    });
    open();
    EXPECT_EQ(ActiveToolForm, nullptr);
    headless::ClearScript();
  }
  TTempDir Dir;
  bool HadStore = false;
  TAudioEditorForm* Form = nullptr;
  TMEnvEditor* Ed = nullptr;
};

}  // namespace kw::test
