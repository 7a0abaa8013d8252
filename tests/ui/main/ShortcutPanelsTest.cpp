// The shortcut panels, headless, from the user's side: what a first run shows on them and
// where the tool bars then stand, clicks on the view, picker, undo and audio editor buttons,
// the latched Ctrl, and the panels' right-click list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/base/AnimTimer.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Menus.h"
#include "platform/WinDropTarget.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/KeyboardState.h"
#include "platform/WinWindows.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "engine/PluginHostHooks.h"
#include "song/Undo.h"
#include "support/ScopeExit.h"
#include "support/TempDir.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/browser/PickerForm.h"
#include "ui/browser/PickerItems.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/MainMenu.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"

namespace kw {
namespace {

class ShortcutPanels : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The audio editor button opens the program's own audio editor window through these.
    PreviousHooks = SetPluginHostHooks(&PluginWindowHooks());
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    MainForm->Show();
    ArrangeWindows(0, 0);  // the first run's arrangement
    Pump();
  }
  void TearDown() override {
    headless::ClearScript();
    MainWindowFixture::TearDown();
    SetPluginHostHooks(PreviousHooks);
  }
  TPluginHostHooks* PreviousHooks = nullptr;
  static void Pump() { Application->ProcessMessages(); }
  static TQuickBtn* Btn(const char* name) { return dynamic_cast<TQuickBtn*>(MainForm->FindComponent(name)); }
  // The names of a panel's shown buttons, left to right.
  static std::vector<std::string> Shown(TQuickToolBar* panel) {
    std::vector<std::string> out;
    int32_t right = 0;
    for (int32_t i = 0; i < panel->ControlCount(); ++i) {
      TControl* c = panel->Controls(i);
      if (!c->Visible()) continue;
      EXPECT_GE(c->Left(), right) << c->Name() << " stands after the one before";
      right = c->Left() + c->Width();
      out.push_back(c->Name());
    }
    EXPECT_LE(right, panel->ClientWidth()) << "the panel holds its buttons";
    return out;
  }
  // The panels' right-click list item of a button; null when it is not listed.
  static TMenuItem* ListItemOf(TControl* button) {
    TTarlomixMainForm& f = *MainForm;
    for (int32_t i = 0; i < f.ShortcutListMenu->Items()->Count(); ++i) {
      TMenuItem* it = f.ShortcutListMenu->Items()->Items(i);
      if (it->Tag >= 0 && size_t(it->Tag) < f.ShortcutButtons.size() && f.ShortcutButtons[size_t(it->Tag)] == button)
        return it;
    }
    return nullptr;
  }
  // A left or right click in the middle of a control through the headless mouse.
  static void ClickOn(TControl* c, int32_t button = 0) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  }
};

TEST_F(ShortcutPanels, AFirstRunShowsTheViewAndActionButtonsAndTheBarsKeepTwoRows) {
  TTarlomixMainForm& f = *MainForm;
  EXPECT_EQ(Shown(f.ShortcutToolBar),
            (std::vector<std::string>{"ViewPLBtn", "ViewPRBtn", "ViewSSBtn", "ViewFXBtn", "ViewSBBtn",
                                      "ViewProjPickerBtn", "ViewPlugPickerBtn", "ViewTTBtn"}));
  // 1600 pixels are wider than 1280 units: the render and project info buttons show too.
  EXPECT_EQ(Shown(f.ShortcutToolBar2),
            (std::vector<std::string>{"UndoBtn", "RenderBtn", "RecAudioBtn", "ProjectInfoBtn", "HelpBtn"}));
  EXPECT_FALSE(f.ShortcutToolBar3->Visible()) << "the third panel is for tablets";
  EXPECT_EQ(Shown(f.ShortcutToolBar3), (std::vector<std::string>{"AddStuffBtn", "CtrlKeyBtn", "AltKeyBtn", "ShiftKeyBtn",
                                                                 "CutBtn", "CopyBtn", "PasteBtn", "ParamCtrlBigBtn"}));
  for (const char* name : {"SaveAsBtn", "EditAudioBtn"}) {
    ASSERT_NE(Btn(name), nullptr) << name;
    EXPECT_EQ(Btn(name)->Parent(), static_cast<TWinControl*>(f.ShortcutToolBar2)) << name;
    EXPECT_FALSE(Btn(name)->Visible()) << name << " waits in the list";
  }
  // The modifier buttons are 1.15 times as wide as the others.
  EXPECT_EQ(Btn("CtrlKeyBtn")->Width(), int32_t(std::lround(Btn("ViewPLBtn")->Width() * 1.15)));
  // Every shown tool bar stands in the top dock's first two rows.
  const int32_t row = f.TopDockSite->RowSize;
  EXPECT_EQ(f.TopDockSite->Height(), 2 * row) << "the hidden panels take no room";
  for (int32_t tag = 0; tag < 11; ++tag) {
    TQuickToolBar* bar = f.ToolBars[tag];
    if (!bar->Visible()) continue;
    EXPECT_EQ(bar->Parent(), static_cast<TWinControl*>(f.TopDockSite)) << tag;
    EXPECT_LE(bar->Top() + bar->Height(), 2 * row) << tag;
    EXPECT_LE(bar->Left() + bar->Width(), f.TopDockSite->ClientWidth()) << tag;
  }
}

TEST_F(ShortcutPanels, TheViewButtonsOpenAndCloseTheirWindows) {
  const int32_t animations = FancyAnimationsLevel;
  FancyAnimationsLevel = 0;  // a closed picker goes at once
  const test::TScopeExit restore([animations] { FancyAnimationsLevel = animations; });
  // The pickers cover the work area: they close through their view command.
  struct TCase {
    const char* Button;
    bool (*Open)();
    int32_t Covering;  // the view kind, else -1
  } cases[] = {
      {"ViewTTBtn", [] { return TapTempoForm && TapTempoForm->Visible(); }, -1},
      {"ViewPLBtn", [] { return PlaylistForm && PlaylistForm->Visible(); }, -1},
      {"ViewProjPickerBtn", [] { return PlugListForm && PlugListForm->Model.Mode == kPickerProject; }, vkProjectPicker},
      {"ViewPlugPickerBtn", [] { return PlugListForm && PlugListForm->Model.Mode != kPickerProject; }, vkPluginPicker},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    TQuickBtn* btn = Btn(c.Button);
    ASSERT_NE(btn, nullptr);
    const bool was = c.Open();
    ClickOn(btn);
    EXPECT_NE(c.Open(), was);
    if (PlugListForm) AnimTimerRemoveObject(PlugListForm);
    if (c.Covering >= 0) ViewWindow(c.Covering)->Toggle();
    else ClickOn(btn);
    Pump();
    EXPECT_EQ(c.Open(), was) << "a second click undoes the first";
    for (int i = 0; i < 10; ++i) Pump();
  }
  // A right press on a picker button opens the other picker.
  ASSERT_EQ(PlugListForm, nullptr);
  ClickOn(Btn("ViewPlugPickerBtn"), 1);
  ASSERT_NE(PlugListForm, nullptr);
  EXPECT_EQ(PlugListForm->Model.Mode, kPickerProject);
  AnimTimerRemoveObject(PlugListForm);
  ViewWindow(vkProjectPicker)->Toggle();
  EXPECT_EQ(PlugListForm, nullptr);
  for (int i = 0; i < 10; ++i) Pump();
}

TEST_F(ShortcutPanels, AFileDroppedOnTheAudioEditorButtonOpensInTheAudioEditor) {
  TTarlomixMainForm& f = *MainForm;
  test::TTempDir dir;
  const std::string file = dir.File("tone.wav");
  {
    TWAVSample s;
    s.SetFormatInfo(1, kSampleInt16);
    ASSERT_TRUE(s.SetLength(2205, true));
    ASSERT_TRUE(SaveWAVToFile(s, file));
  }
  TQuickBtn* edit = Btn("EditAudioBtn");
  TMenuItem* item = ListItemOf(edit);
  ASSERT_NE(item, nullptr);
  f.ShortcutListMenu->PopupComponent = f.ShortcutToolBar2;
  item->Click();
  Pump();
  ASSERT_TRUE(edit->Visible());
  ASSERT_EQ(AudioEditor, nullptr);
  const TPoint p = edit->ClientToScreen({edit->Width() / 2, edit->Height() / 2});
  // A drag from the file manager: entered, moved over the button, dropped.
  DeviceDragEnter({file});
  DeviceDragOver(p, DROPEFFECT_COPY);
  EXPECT_EQ(DeviceDragDrop(p, DROPEFFECT_COPY), DROPEFFECT_COPY);
  Pump();
  ASSERT_NE(AudioEditor, nullptr) << "the drop opened the audio editor";
  EXPECT_EQ(AudioEditor->Parent(), MainForm->WorkPanel);
  EXPECT_EQ(AudioEditor->Caption(), "Audio editor - tone");
  EXPECT_EQ(AudioEditor->Sample().Length, 2205);
  AudioEditor->Editor->AudioModified = false;
}

TEST_F(ShortcutPanels, TheUndoButtonUndoesAndTheAudioEditorButtonOpensTheEditor) {
  TTarlomixMainForm& f = *MainForm;
  SaveUndo("an edit", ukPatternNotes);
  const int32_t level = UndoLevel();
  ClickOn(Btn("UndoBtn"));
  EXPECT_NE(UndoLevel(), level) << "one step taken";

  // The audio editor button waits in the list: the panel's right-click list shows it.
  TQuickBtn* edit = Btn("EditAudioBtn");
  ASSERT_FALSE(edit->Visible());
  TMenuItem* item = ListItemOf(edit);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption(), "Open (new) audio editor");
  f.ShortcutListMenu->PopupComponent = f.ShortcutToolBar2;
  item->Click();
  Pump();
  ASSERT_TRUE(edit->Visible());
  EXPECT_EQ(edit->Parent(), static_cast<TWinControl*>(f.ShortcutToolBar2));
  EXPECT_LE(edit->Left() + edit->Width(), f.ShortcutToolBar2->ClientWidth()) << "the panel grew";
  // The dock made room: no two shown tool bars overlap.
  for (int32_t a = 0; a < 11; ++a)
    for (int32_t b = a + 1; b < 11; ++b) {
      TQuickToolBar *x = f.ToolBars[a], *y = f.ToolBars[b];
      if (!x->Visible() || !y->Visible() || x->Parent() != y->Parent()) continue;
      const TRect r = x->BoundsRect(), q = y->BoundsRect();
      EXPECT_FALSE(r.Left < q.Right && q.Left < r.Right && r.Top < q.Bottom && q.Top < r.Bottom) << a << " " << b;
    }
  ASSERT_EQ(AudioEditor, nullptr);
  ClickOn(edit);
  ASSERT_NE(AudioEditor, nullptr) << "the audio editor opened";
  EXPECT_TRUE(AudioEditor->Visible());
  // Chosen again in the list, it hides; "Clear all" empties the panel.
  item->Click();
  EXPECT_FALSE(edit->Visible());
  TMenuItem* clear = f.ShortcutListMenu->Items()->Items(f.ShortcutListMenu->Items()->Count() - 1);
  EXPECT_EQ(clear->Caption(), "Clear all");
  clear->Click();
  EXPECT_TRUE(Shown(f.ShortcutToolBar2).empty());
}

TEST_F(ShortcutPanels, WithCtrlLatchedAClickArrivesWithCtrl) {
  TTarlomixMainForm& f = *MainForm;
  f.ArrangeToolBars(2);  // the tablet's arrangement shows the third panel
  Pump();
  ASSERT_TRUE(f.ShortcutToolBar3->Visible());
  TQuickBtn* ctrl = Btn("CtrlKeyBtn");
  ASSERT_NE(ctrl, nullptr);
  ASSERT_TRUE(ctrl->Visible());
  struct TWatch {
    TShiftState Shift = 0;
    int32_t Presses = 0;
    void Down(TObject*, TMouseButton, TShiftState shift, int32_t, int32_t) {
      Shift = shift;
      ++Presses;
    }
  } watch;
  // A window of the work area, as the editors are.
  auto* probe = new TForm(nullptr);
  probe->SetBorderStyle(TFormBorderStyle::bsNone);
  probe->SetParent(f.WorkPanel);
  probe->SetBounds(f.WorkPanel->ClientWidth() / 2, f.WorkPanel->ClientHeight() / 2, 100, 100);
  probe->OnMouseDown = MakeEvent<&TWatch::Down>(&watch);
  probe->Show();
  Pump();
  for (bool latched : {true, false}) {
    SCOPED_TRACE(latched);
    ClickOn(ctrl);
    EXPECT_EQ(ctrl->Down(), latched);
    EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, latched);
    const int32_t presses = watch.Presses;
    const TPoint at = probe->ClientToScreen({50, 50});
    headless::Click(at.X, at.Y);
    Pump();
    EXPECT_EQ(watch.Presses, presses + 1);
    EXPECT_EQ((watch.Shift & ssCtrl) != 0, latched);
  }
  if (GetKeyState(VK_CONTROL) < 0) ctrl->Click();
  delete probe;
  Pump();
}

// A real modifier key pressed and released over a latched on-screen one releases the latch;
// the button shows it, as it shows a real key held.
TEST_F(ShortcutPanels, ARealModifierKeyReleasesTheLatchedButton) {
  TTarlomixMainForm& f = *MainForm;
  f.ArrangeToolBars(2);  // the tablet's arrangement shows the third panel
  Pump();
  const test::TScopeExit release([] {
    uint8_t state[256];
    GetKeyboardState(state);
    for (uint32_t vk : {VK_CONTROL, VK_MENU, VK_SHIFT}) state[vk] &= ~0x80;
    SetKeyboardState(state);
  });
  for (const char* name : {"CtrlKeyBtn", "AltKeyBtn", "ShiftKeyBtn"}) {
    SCOPED_TRACE(name);
    TQuickBtn* btn = Btn(name);
    ASSERT_NE(btn, nullptr);
    ASSERT_TRUE(btn->Visible());
    const uint32_t vk = btn == Btn("CtrlKeyBtn") ? VK_CONTROL : btn == Btn("AltKeyBtn") ? VK_MENU : VK_SHIFT;
    ClickOn(btn);
    ASSERT_TRUE(btn->Down());
    ASSERT_LT(GetKeyState(vk), 0);
    headless::Key(vk, true);
    Pump();
    EXPECT_TRUE(btn->Down()) << "held";
    headless::Key(vk, false);
    Pump();
    EXPECT_GE(GetKeyState(vk), 0);
    EXPECT_FALSE(btn->Down()) << "the real key's release ends the latch";
    // A real press alone shows on the button while it lasts.
    headless::Key(vk, true);
    Pump();
    EXPECT_TRUE(btn->Down());
    headless::Key(vk, false);
    Pump();
    EXPECT_FALSE(btn->Down());
  }
}

}  // namespace
}  // namespace kw
