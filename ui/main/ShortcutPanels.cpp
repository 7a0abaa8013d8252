// The shortcut panels' buttons, their layout, the presets' choice of them and the panels'
// right-click list.
#include "ui/main/ShortcutPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ChannelLoad.h"
#include "engine/FXTrack.h"
#include "engine/TransportHooks.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/CommonDialog.h"
#include "gui/vcl/Menus.h"
#include "platform/KeyboardState.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "ui/browser/PickerForm.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainMenu.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// The modifier buttons' tags select their keys: 500 Ctrl, 501 Alt, 502 Shift. Tags 500..509
// are drawn 1.15 times as wide; the Add button (520) keeps its own width.
constexpr int32_t kCtrlKeyBtnTag = 500, kAddStuffBtnTag = 520;
constexpr uint32_t kModifierKeys[3] = {VK_CONTROL, VK_MENU, VK_SHIFT};
constexpr int32_t kBtnMargin = 3, kBtnWidth = 40;
// The view buttons' tags are 100 + their window kind.
constexpr int32_t kViewBtnTag = 100;
// The clipboard buttons send the keyboard's command keys; their tags are 600 + the command.
constexpr int32_t kClipboardBtnTag = 600;

const char* const kModifierBtnNames[3] = {"CtrlKeyBtn", "AltKeyBtn", "ShiftKeyBtn"};

bool IsModifierTag(intptr_t tag) { return tag >= kCtrlKeyBtnTag && tag <= kCtrlKeyBtnTag + 9; }

TQuickBtn* Btn(TComponent* form, const char* name) {
  return form ? dynamic_cast<TQuickBtn*>(form->FindComponent(name)) : nullptr;
}

TQuickToolBar* const* Panels(TTarlomixMainForm& form, TQuickToolBar* (&panels)[3]) {
  panels[0] = form.ShortcutToolBar;
  panels[1] = form.ShortcutToolBar2;
  panels[2] = form.ShortcutToolBar3;
  return panels;
}

// A submenu of the main menu opened under a button, its items' states as the menu bar's
// opening sets them.
void PopupMainMenuPage(TMenuItem* page, TControl* btn, TPoint at) {
  if (!MainForm || !MainForm->MainMenu || !page) return;
  MainForm->MainMenuPopup(MainForm->MainMenu);
  MainForm->MainMenu->PopupAt(at.X, at.Y, page, btn);
}

// The list's items other than its heading and "Clear all".
bool IsButtonItem(TMenuItem* item) {
  return MainForm && item->Tag >= 0 && size_t(item->Tag) < MainForm->ShortcutButtons.size() &&
         !item->Caption().starts_with("-");
}

TPoint BelowButton(TControl* btn) { return btn->ClientToScreen({0, btn->Height()}); }

struct TShortcutHandlers {
  void ViewBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TControl*>(sender);
    if (!btn) return;
    if (const TViewWindow* view = ViewWindow(int32_t(btn->Tag - kViewBtnTag)); view && view->Toggle) view->Toggle();
  }
  // A right press on the playlist or piano roll button maximizes its window, or restores it
  // when maximized; a hidden one opens as with a click, and the channel rack and mixer
  // buttons act as a click.
  void ViewBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
    auto* btn = dynamic_cast<TControl*>(sender);
    if (!btn || button != TMouseButton::mbRight) return;
    const int32_t kind = int32_t(btn->Tag - kViewBtnTag);
    TEventEditForm* window = kind == vkPlaylist ? PlaylistForm : kind == vkPianoRoll ? LastPianoRollForm : nullptr;
    if (window && window->Visible()) {
      const bool maximize = !window->Maximized();
      window->SetMaximized(maximize);
      if (maximize) window->BringToFront();
      return;
    }
    ViewBtnClick(sender);
  }
  // A right press on a picker button opens the other picker.
  void PickerBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
    auto* btn = dynamic_cast<TControl*>(sender);
    if (!btn || button != TMouseButton::mbRight) return;
    ShowPickerList(btn->Tag == kViewBtnTag + vkProjectPicker ? 0 : 1, -1, -10);
  }
  void UndoBtnClick(TObject*) {
    if (MainForm) MainForm->UndoMenuClick();
  }
  // A right press shows the undo history in the browser.
  void UndoBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (MainForm && button == TMouseButton::mbRight) MainForm->ShowInProjectBrowser(-108);
  }
  void SaveAsBtnClick(TObject*) {
    if (MainForm) MainForm->SaveAsMenuClick();
  }
  void RenderBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TControl*>(sender);
    if (MainForm && btn) MainForm->SaveAsZIPMenuClick(int32_t(btn->Tag));
  }
  // A click opens a new audio editor from the selected mixer track on; a right press finds
  // the one already open.
  void EditAudioBtnClick(TObject*) {
    OpenInEditorPlugin(false, std::string(), SelectedTrack, "Sondrel", "AudioEditorTrack.tst");
  }
  void EditAudioBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (button == TMouseButton::mbRight)
      OpenInEditorPlugin(true, std::string(), SelectedTrack, "Sondrel", "AudioEditorTrack.tst");
  }
  // A left press opens the main menu's "&One-click audio recording" at the mouse.
  void RecAudioBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t x, int32_t y) {
    auto* btn = dynamic_cast<TControl*>(sender);
    if (!btn || !MainForm || button != TMouseButton::mbLeft || !MainForm->OneClickRec1Menu) return;
    PopupMainMenuPage(MainForm->OneClickRec1Menu->Parent(), btn, btn->ClientToScreen({x, y}));
  }
  void HelpBtnClick(TObject*) { TransportHooks().ShowHelp(0); }
  // A right press opens the About page.
  void HelpBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (MainForm && MainForm->AboutMenu && button == TMouseButton::mbRight) MainForm->AboutMenu->Click();
  }
  // Flips the key's down bit in the thread's key state: the next key or click sees the
  // modifier latched, or released.
  void CtrlKeyBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TQuickBtn*>(sender);
    if (!btn || btn->Tag < kCtrlKeyBtnTag || btn->Tag > kCtrlKeyBtnTag + 2) return;
    uint8_t state[256];
    GetKeyboardState(state);
    state[kModifierKeys[btn->Tag - kCtrlKeyBtnTag]] ^= 0x80;
    SetKeyboardState(state);
    UpdateModifierButtons();
  }
  void ClipboardBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TControl*>(sender);
    HWND focus = GetFocus();
    if (!btn || !focus) return;
    SendMessage(focus, WM_APPCOMMAND, uintptr_t(focus), intptr_t(btn->Tag - kClipboardBtnTag) << 16);
  }
  // A right press on the paste button duplicates in the editor at work.
  void PasteBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (button == TMouseButton::mbRight && ActiveEditorForm) ActiveEditorForm->Duplicate();
  }
  void AddStuffBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TControl*>(sender);
    if (btn && MainForm) PopupMainMenuPage(MainForm->AddMenu, btn, BelowButton(btn));
  }

  // ---- The panels' right-click list: one item per button (its tag the button's index).
  TQuickToolBar* OpenedOn() const {
    return MainForm && MainForm->ShortcutListMenu
               ? dynamic_cast<TQuickToolBar*>(MainForm->ShortcutListMenu->PopupComponent)
               : nullptr;
  }
  void PanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    auto* panel = dynamic_cast<TQuickToolBar*>(sender);
    if (!MainForm || !panel) return;
    if (button != TMouseButton::mbRight || !MainForm->ShortcutListMenu) {
      MainForm->DockSiteMouseUp(sender, button, shift, x, y);
      return;
    }
    const TPoint at = panel->ClientToScreen({x, y});
    MainForm->ShortcutListMenu->PopupComponent = panel;
    ListMenuPopup(nullptr);
    MainForm->ShortcutListMenu->Popup(at.X, at.Y);
  }
  void ListMenuPopup(TObject*) {
    TQuickToolBar* panel = OpenedOn();
    if (!MainForm || !MainForm->ShortcutListMenu) return;
    TMenuItem* items = MainForm->ShortcutListMenu->Items();
    for (int32_t i = 0; i < items->Count(); ++i) {
      TMenuItem* item = items->Items(i);
      if (!IsButtonItem(item)) continue;
      TControl* button = MainForm->ShortcutButtons[size_t(item->Tag)];
      item->SetChecked(button->Visible() && panel && button->Parent() == panel);
      item->SetImageIndex(button->Visible() ? 6 : -1);
    }
  }
  // The button shows on the panel the list was opened on (a second choice there hides it).
  void ItemMenuClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TQuickToolBar* panel = OpenedOn();
    if (!MainForm || !item || !panel || !IsButtonItem(item)) return;
    TControl* button = MainForm->ShortcutButtons[size_t(item->Tag)];
    if (button->Parent() == panel) button->SetVisible(!button->Visible());
    else button->SetVisible(true);
    button->SetParent(panel);
    button->BringToFront();
    button->Invalidate();
    LayoutShortcutPanels(*MainForm);
    ListMenuPopup(nullptr);
  }
  void ClearMenuClick(TObject*) {
    TQuickToolBar* panel = OpenedOn();
    if (!MainForm || !panel) return;
    for (TControl* button : MainForm->ShortcutButtons)
      if (button->Parent() == panel) button->SetVisible(false);
    LayoutShortcutPanels(*MainForm);
    ListMenuPopup(nullptr);
  }
};

TShortcutHandlers gShortcuts;

// A real Ctrl, Alt or Shift press or release changes the key state the on-screen buttons latch:
// the buttons follow once the message is taken (the key state is up to date by then).
HHOOK gModifierHook = 0;

intptr_t ModifierKeyHook(int32_t code, uintptr_t removed, intptr_t lParam) {
  const auto* msg = reinterpret_cast<const TMsg*>(lParam);
  if (code == HC_ACTION && (removed & PM_REMOVE) && msg &&
      (msg->Message == WM_KEYDOWN || msg->Message == WM_KEYUP || msg->Message == WM_SYSKEYDOWN ||
       msg->Message == WM_SYSKEYUP) &&
      std::find(std::begin(kModifierKeys), std::end(kModifierKeys), uint32_t(msg->WParam)) != std::end(kModifierKeys))
    UpdateModifierButtons();
  return CallNextHookEx(gModifierHook, code, removed, lParam);
}

}  // namespace

void UpdateModifierButtons() {
  for (int32_t i = 0; i < 3; ++i) {
    TQuickBtn* btn = Btn(MainForm, kModifierBtnNames[i]);
    if (btn && btn->Visible()) btn->SetDown(GetKeyState(kModifierKeys[i]) < 0);
  }
}

void MakeShortcutButtons(TTarlomixMainForm& form) {
  if (!gModifierHook) gModifierHook = SetWindowsHookEx(WH_GETMESSAGE, &ModifierKeyHook, 0, 0);
  auto make = [&](TQuickToolBar* bar, const char* name, const char* caption, const char* hint, intptr_t tag) {
    auto* btn = new TQuickBtn(&form);
    btn->SetName(name);
    StyleDialogButton(btn);
    // The caption has the button's whole width but its spacing: a button is only as wide as
    // its caption and margins (the panels must keep the default tool bars in two rows), which
    // the frame's rounded ends would otherwise narrow into an ellipsis.
    btn->SetOptions(btn->Options() | tbNoAutoMargins);
    btn->SetCaption(caption);
    btn->SetHint(hint);
    btn->Tag = tag;
    btn->SetBounds(0, kBtnMargin, CaptionFitWidth(btn, kBtnWidth), bar->Height() - 2 * kBtnMargin);
    btn->SetParent(bar);
    return btn;
  };
  // Panel 1: a button per view command, in the View page's order.
  struct TViewBtn {
    const char *Name, *Caption, *Hint;
    int32_t Kind;
  };
  const TViewBtn views[] = {
      {"ViewPLBtn", "List", "Playlist", vkPlaylist},
      {"ViewPRBtn", "Roll", "Piano roll", vkPianoRoll},
      {"ViewSSBtn", "Rack", "Channel rack", vkChannelRack},
      {"ViewFXBtn", "Mix", "Mixer", vkMixer},
      {"ViewSBBtn", "Brws", "Browser", vkBrowser},
      {"ViewProjPickerBtn", "Proj", "Project picker", vkProjectPicker},
      {"ViewPlugPickerBtn", "Plug", "Plugin picker", vkPluginPicker},
      {"ViewTTBtn", "Tap", "Tempo tapper", vkTempoTapper},
  };
  const TNotifyEvent view = MakeNotify<&TShortcutHandlers::ViewBtnClick>(&gShortcuts);
  for (const TViewBtn& v : views) {
    TQuickBtn* btn = make(form.ShortcutToolBar, v.Name, v.Caption, v.Hint, kViewBtnTag + v.Kind);
    btn->OnClick = view;
    if (v.Kind == vkProjectPicker || v.Kind == vkPluginPicker)
      btn->OnMouseDown = MakeEvent<&TShortcutHandlers::PickerBtnMouseDown>(&gShortcuts);
    else if (v.Kind == vkPlaylist || v.Kind == vkPianoRoll || v.Kind == vkChannelRack || v.Kind == vkMixer)
      btn->OnMouseDown = MakeEvent<&TShortcutHandlers::ViewBtnMouseDown>(&gShortcuts);
  }
  // Panel 2.
  TQuickToolBar* bar2 = form.ShortcutToolBar2;
  TQuickBtn* undo = make(bar2, "UndoBtn", "Undo", "Undo", 199);
  undo->OnClick = MakeNotify<&TShortcutHandlers::UndoBtnClick>(&gShortcuts);
  undo->OnMouseDown = MakeEvent<&TShortcutHandlers::UndoBtnMouseDown>(&gShortcuts);
  make(bar2, "SaveAsBtn", "Save", "Save as", 200)->OnClick = MakeNotify<&TShortcutHandlers::SaveAsBtnClick>(&gShortcuts);
  // The tag is the export's: read modulo 100, the WAV format.
  make(bar2, "RenderBtn", "WAV", "Export wave file", 203)->OnClick =
      MakeNotify<&TShortcutHandlers::RenderBtnClick>(&gShortcuts);
  TQuickBtn* editAudio = make(bar2, "EditAudioBtn", "Edit", "Open (new) audio editor", 210);
  editAudio->OnClick = MakeNotify<&TShortcutHandlers::EditAudioBtnClick>(&gShortcuts);
  editAudio->OnMouseDown = MakeEvent<&TShortcutHandlers::EditAudioBtnMouseDown>(&gShortcuts);
  make(bar2, "RecAudioBtn", "Rec", "One-click audio recording", 211)->OnMouseDown =
      MakeEvent<&TShortcutHandlers::RecAudioBtnMouseDown>(&gShortcuts);
  TQuickBtn* help = make(bar2, "HelpBtn", "Help", "Help index", 230);
  help->OnClick = MakeNotify<&TShortcutHandlers::HelpBtnClick>(&gShortcuts);
  help->OnMouseDown = MakeEvent<&TShortcutHandlers::HelpBtnMouseDown>(&gShortcuts);
  // Panel 3.
  TQuickToolBar* bar3 = form.ShortcutToolBar3;
  make(bar3, "AddStuffBtn", "Add", "Add", kAddStuffBtnTag)->OnClick =
      MakeNotify<&TShortcutHandlers::AddStuffBtnClick>(&gShortcuts);
  const TNotifyEvent modifier = MakeNotify<&TShortcutHandlers::CtrlKeyBtnClick>(&gShortcuts);
  const char* const captions[3] = {"Ctrl", "Alt", "Shift"};
  const char* const hints[3] = {"Ctrl key", "Alt key", "Shift key"};
  for (int32_t i = 0; i < 3; ++i) {
    TQuickBtn* btn = make(bar3, kModifierBtnNames[i], captions[i], hints[i], kCtrlKeyBtnTag + i);
    btn->SetStayDown(true);
    btn->OnClick = modifier;
  }
  const TNotifyEvent clip = MakeNotify<&TShortcutHandlers::ClipboardBtnClick>(&gShortcuts);
  make(bar3, "CutBtn", "Cut", "Cut", kClipboardBtnTag + acCut)->OnClick = clip;
  make(bar3, "CopyBtn", "Copy", "Copy", kClipboardBtnTag + acCopy)->OnClick = clip;
  TQuickBtn* paste = make(bar3, "PasteBtn", "Paste", "Paste", kClipboardBtnTag + acPaste);
  paste->OnClick = clip;
  paste->OnMouseDown = MakeEvent<&TShortcutHandlers::PasteBtnMouseDown>(&gShortcuts);
  // The quick tweak button was made first: it goes last.
  if (form.ParamCtrlBigBtn) form.ParamCtrlBigBtn->BringToFront();
  TQuickToolBar* panels[3];
  for (TQuickToolBar* panel : {Panels(form, panels)[0], panels[1], panels[2]})
    panel->OnMouseUp = MakeEvent<&TShortcutHandlers::PanelMouseUp>(&gShortcuts);
}

void HookShortcutListMenu(TTarlomixMainForm& form) {
  if (!form.ShortcutListMenu) return;
  form.ShortcutListMenu->OnPopup = MakeNotify<&TShortcutHandlers::ListMenuPopup>(&gShortcuts);
  TMenuItem* items = form.ShortcutListMenu->Items();
  for (int32_t i = 0; i < items->Count(); ++i)
    if (items->Items(i)->Tag >= 0 && !items->Items(i)->Caption().starts_with("-"))
      items->Items(i)->OnClick = MakeNotify<&TShortcutHandlers::ItemMenuClick>(&gShortcuts);
  auto* clear = new TMenuItem(nullptr);
  clear->SetCaption("Clear all");
  clear->Tag = -1;
  clear->OnClick = MakeNotify<&TShortcutHandlers::ClearMenuClick>(&gShortcuts);
  items->Insert(items->Count(), clear);
}

void LayoutShortcutPanels(TTarlomixMainForm& form) {
  TQuickBtn* first = Btn(&form, "ViewPLBtn");
  if (!first) return;
  const int32_t height = first->Height(), width = first->Width();
  TQuickToolBar* panels[3];
  for (TQuickToolBar* panel : {Panels(form, panels)[0], panels[1], panels[2]}) {
    int32_t x = std::max(panel->HandleSize, 0) + kBtnMargin;
    for (int32_t i = 0; i < panel->ControlCount(); ++i) {
      TControl* c = panel->Controls(i);
      if (!c->Visible()) continue;
      int32_t w = width;
      if (IsModifierTag(c->Tag)) w = int32_t(std::lround(width * 1.15));
      else if (c->Tag == kAddStuffBtnTag) w = c->Width();
      // A caption wider than the first button's widens its own button: it is never cut.
      if (auto* b = dynamic_cast<TQuickBtn*>(c); b && !b->Caption().empty()) w = CaptionFitWidth(b, w);
      c->SetBounds(x, kBtnMargin, w, height);
      x += w;
    }
    const int32_t panelWidth = std::max(x + kBtnMargin, height);
    TSizeConstraints& limits = panel->Constraints();
    limits.Set(panelWidth, limits.MinHeight(), limits.MaxWidth(), limits.MaxHeight());
    panel->SetWidth(panelWidth);
  }
}

void FillShortcutPanels(TTarlomixMainForm& form, int32_t kind, bool wide) {
  struct TPlace {
    const char* Name;
    int32_t Panel;  // 0..2
    bool Shown;
  };
  const TPlace places[] = {
      {"ViewPLBtn", 0, true},
      {"ViewPRBtn", 0, true},
      {"ViewSSBtn", 0, true},
      {"ViewFXBtn", 0, true},
      {"ViewSBBtn", 0, true},
      {"ViewProjPickerBtn", 0, true},
      {"ViewPlugPickerBtn", 0, true},
      {"ViewTTBtn", 0, true},
      {"UndoBtn", kind == 3 ? 2 : 1, true},
      {"SaveAsBtn", 1, false},
      {"RenderBtn", 1, wide},
      {"EditAudioBtn", 1, false},
      {"RecAudioBtn", 1, true},
      {"ProjectInfoBtn", 1, wide},
      {"HelpBtn", 1, true},
      {"AddStuffBtn", 2, wide},
      {"CtrlKeyBtn", 2, true},
      {"AltKeyBtn", 2, true},
      {"ShiftKeyBtn", 2, true},
      {"CutBtn", 2, kind != 2},
      {"CopyBtn", 2, kind != 2},
      {"PasteBtn", 2, kind != 2},
      {"ParamCtrlBigBtn", 2, kind != 2},
  };
  TQuickToolBar* panels[3];
  Panels(form, panels);
  for (const TPlace& p : places) {
    auto* btn = dynamic_cast<TControl*>(form.FindComponent(p.Name));
    if (!btn) continue;
    btn->SetVisible(p.Shown);
    btn->SetParent(panels[p.Panel]);
    btn->BringToFront();
  }
  LayoutShortcutPanels(form);
}

}  // namespace kw
