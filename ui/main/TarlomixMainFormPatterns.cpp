// The main window's pattern panel: the pattern selector wheel (1..999), the "+" button that
// selects an empty pattern, and the Patterns menu (dropped down by its button, and the
// selector's context menu): the used patterns to pick from, the empty-pattern searches, and
// the commands that rename, colour, insert, clone, delete, move and split patterns.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/HintBar.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChannelCommands.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/QuickColorDialog.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/StringList.h"
#include "platform/WinTypes.h"
#include "song/LiveRec.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/PatternTable.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

constexpr const char* kPatSelectHintPrefix = "|^?172^^d^^+- ^";
// Taken off twice from the bar's height, so the controls keep this gap above and below, and it
// also sets the gap after the bar's handle and at its right end.
constexpr int32_t kPatPanelMargin = 2;
constexpr int32_t kPatSelectWidth = 120, kPatBtnWidth = 26;
// Read in that byte order the value is blue E9, green E5, red DD. The wheel and both buttons share
// it.
constexpr uint32_t kPatSelectFontColour = 0xE9E5DD;  // 0x00BBGGRR
constexpr float kPatBtnFontHeight = 20;
constexpr char32_t kOptionsMenuGlyph = 0xF55B;  // of the glyph font

// The tag is how items that share one handler tell it which variant to run, so it must match what
// NextPatMenuClick, EEPatUpMenuClick and EEPatFlattenMenuClick read from it. A shortCut of 0
// leaves the item without a key.
TMenuItem* AddPatItem(TMenuItem* parent, const char* name, const std::string& caption, TShortCut shortCut,
                      int32_t tag, const TNotifyEvent& onClick) {
  TMenuItem* item = AddQuickMenuItem(parent, -1, caption, onClick);
  item->SetName(name);
  item->Tag = tag;
  if (shortCut) item->SetShortCut(shortCut);
  return item;
}

// The range the pattern commands act on: the current pattern.
void CurrentPatternRange(int& first, int& last) { first = last = std::clamp(CurrentPattern, 1, kPatternSlots - 1); }

}  // namespace

void TTarlomixMainForm::MakePatternPanel() {
  TQuickToolBar* bar = PatternToolBar;
  const int32_t height = bar->Height() - 2 * kPatPanelMargin;
  // Running left edge of the next control. With a handle of width h the wheel starts at h + 2, the
  // buttons at h + 122 and h + 148, and the row ends at h + 174, so the bar needs at least h +
  // 176.
  int32_t x = bar->HandleSize + kPatPanelMargin;

  auto* wheel = new TVectorDigiWheel(this);
  PatSelect = wheel;
  wheel->SetName("PatSelect");
  // Automatic sizing goes off because SetBounds below gives the wheel a fixed width.
  wheel->SetOptions((wheel->Options() & ~wwAutoSize) | wwSmoothing | wwBorder | wwIncMode);
  // The panel shows through, as behind the tempo wheel: the light text stands on it.
  wheel->Style = TVectorDigiWheelStyle::VDWS_Transparent;
  wheel->TextAlign = ttaCenter;
  wheel->SetParentFont(false);
  wheel->QuickFont().SetColor(kPatSelectFontColour);
  // Index 0 sets the lower bound and index 1 the upper one. Slot 0 of the pattern table cannot be
  // selected, which is why the clamps in these methods start at 1.
  wheel->SetRange(0, 1);
  wheel->SetRange(1, kPatternSlots - 1);
  wheel->SetDefaultValue(1);
  wheel->SetValue(std::clamp(CurrentPattern, 1, kPatternSlots - 1), false);
  wheel->SetBounds(x, kPatPanelMargin, kPatSelectWidth, height);
  wheel->SetParent(bar);
  wheel->OnGetText = MakeEvent<&TTarlomixMainForm::PatSelectGetText>(this);
  // The value was shown before the selector had its width and its text handler: the name
  // shows from the start where the bar leaves room, not only after a later resize.
  wheel->UpdateDigitText();
  // Attached after the first value is in place, so building the panel cannot run PatSelectChange
  // and its merge of recorded events.
  wheel->OnChange = MakeNotify<&TTarlomixMainForm::PatSelectChange>(this);
  wheel->OnMouseDown = MakeEvent<&TTarlomixMainForm::PatSelectMouseDown>(this);
  wheel->OnMouseUp = MakeEvent<&TTarlomixMainForm::PatSelectMouseUp>(this);
  wheel->OnRelease = MakeNotify<&TTarlomixMainForm::PatSelectRelease>(this);
  wheel->OnDblClick = MakeNotify<&TTarlomixMainForm::PatSelectDblClick>(this);
  x += kPatSelectWidth;

  PatNextEmptyBtn = new TQuickBtn(this);
  PatNextEmptyBtn->SetName("PatNextEmptyBtn");
  PatNextEmptyBtn->Tag = 2;
  PatNextEmptyBtn->SetCaption("+");
  PatNextEmptyBtn->SetStayDown(false);  // a command, not a switch
  PatNextEmptyBtn->SetHint("|^dNew pattern (find first / next empty)");
  PatNextEmptyBtn->OnClick = MakeNotify<&TTarlomixMainForm::PatNextEmptyBtnClick>(this);
  PatMenuBtn = new TQuickBtn(this);
  PatMenuBtn->SetName("PatMenuBtn");
  PatMenuBtn->Tag = 2;
  {
    std::string glyph;
    AppendCodePoint(glyph, kOptionsMenuGlyph);
    PatMenuBtn->QuickFont().SetName("P_QmGlyphs");
    PatMenuBtn->SetCaption(glyph);
  }
  PatMenuBtn->SetHint("|Pattern options");
  // The menu opens on the left button here, so PatMenuBtn has no click handler of its own.
  PatMenuBtn->PopupButton = TMouseButton::mbLeft;
  PatMenuBtn->PopupAlign = TPopupAlign::Popup_Bottom;
  for (TQuickBtn* btn : {PatNextEmptyBtn, PatMenuBtn}) {
    btn->SetOptions(btn->Options() & ~tbAutoSize);
    btn->QuickFont().SetHeight(kPatBtnFontHeight);
    btn->QuickFont().SetColor(kPatSelectFontColour);
    btn->SetStyle(FS_VectorTransparent);
    btn->SetBounds(x, kPatPanelMargin, kPatBtnWidth, height);
    btn->SetParent(bar);
    x += kPatBtnWidth;
  }
  // Grows a bar that is too narrow and leaves a wider one as it is. The resize handler is attached
  // just afterwards, so this widening does not call it.
  if (bar->Width() < x + kPatPanelMargin) bar->SetWidth(x + kPatPanelMargin);
  bar->OnResize = MakeNotify<&TTarlomixMainForm::PatternToolBarResize>(this);

  PatMenu = new TQuickPopupMenu(this);
  PatMenu->SetName("PatMenu");
  PatMenu->OnPopup = MakeNotify<&TTarlomixMainForm::PatSelMenuPopup>(this);
  TMenuItem* items = PatMenu->Items();
  // One handler serves the three searches. Their tags 1, 0 and 2 go to FindEmptyPattern as its
  // first argument, and the "+" button passes 0, the same as "Find next empty".
  const auto next = MakeNotify<&TTarlomixMainForm::NextPatMenuClick>(this);
  // VK_F1 + 3 is F4, since the function key codes are consecutive. PatSelMenuPopup also uses this
  // item as the border between the pattern list and the fixed commands, so it has to stay the
  // first fixed item.
  PSFirstPatMenu = AddPatItem(items, "PSFirstPatMenu", "Find &first empty...", ShortCut(VK_F1 + 3, ssShift), 1, next);
  PSNextPatMenu = AddPatItem(items, "PSNextPatMenu", "Find &next empty...", ShortCut(VK_F1 + 3, 0), 0, next);
  PSNextPatNNMenu =
      AddPatItem(items, "PSNextPatNNMenu", "Find &next empty (no naming)", ShortCut(VK_F1 + 3, ssCtrl), 2, next);
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  PSNamePatMenu = AddPatItem(items, "PSNamePatMenu", "&Rename / color...", ShortCut(VK_F2, 0), 0,
                             MakeNotify<&TTarlomixMainForm::NamePatMenuClick>(this));
  PSColorSelMenu = AddPatItem(items, "PSColorSelMenu", "C&olor selected", 0, 0, TNotifyEvent());
  for (auto [caption, handler] :
       {std::pair{"&Gradient...", MakeNotify<&TTarlomixMainForm::EEPatColorSelectedMenuClick>(this)},
        std::pair{"&Random", MakeNotify<&TTarlomixMainForm::EEPatColorSelectedRMenuClick>(this)}}) {
    // The menu stays open: the colours can be tried again and again.
    auto* item = AddQuickMenuItem(PSColorSelMenu, -1, caption, handler);
    item->Flags |= qmfNoClose;
  }
  PSPatPBMenu = AddPatItem(items, "PSPatPBMenu", "Open in &project browser", ShortCut('P', ssShift | ssCtrl), 0,
                           MakeNotify<&TTarlomixMainForm::EEPatPBMenuClick>(this));
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  PSPatInsMenu = AddPatItem(items, "PSPatInsMenu", "&Insert one", ShortCut(VK_INSERT, ssShift | ssCtrl), 0,
                            MakeNotify<&TTarlomixMainForm::EEPatInsMenuClick>(this));
  PSPatCloneMenu = AddPatItem(items, "PSPatCloneMenu", "&Clone", ShortCut('C', ssShift | ssCtrl), 0,
                              MakeNotify<&TTarlomixMainForm::EEPatCloneMenuClick>(this));
  PSPatDelMenu = AddPatItem(items, "PSPatDelMenu", "Delete", ShortCut(VK_DELETE, ssShift | ssCtrl), 0,
                            MakeNotify<&TTarlomixMainForm::EEPatDelMenuClick>(this));
  // Up and down share a handler, and the tag is the step it moves by: -1 here, 1 for the item
  // below.
  PSPatUpMenu = AddPatItem(items, "PSPatUpMenu", "Move &up", ShortCut(VK_UP, ssShift | ssCtrl), -1,
                           MakeNotify<&TTarlomixMainForm::EEPatUpMenuClick>(this));
  PSPatDownMenu = AddPatItem(items, "PSPatDownMenu", "Move &down", ShortCut(VK_DOWN, ssShift | ssCtrl), 1,
                             MakeNotify<&TTarlomixMainForm::EEPatUpMenuClick>(this));
  PSPatChanSplitMenu = AddPatItem(items, "PSPatChanSplitMenu", "&Split by channel", 0, 0,
                                  MakeNotify<&TTarlomixMainForm::EEPatChanSplitMenuClick>(this));
  PSPatFlattenMenu = AddPatItem(items, "PSPatFlattenMenu", "F&latten", 0, 0,
                                MakeNotify<&TTarlomixMainForm::EEPatFlattenMenuClick>(this));
  // Same handler as "Flatten"; the tag of 1 is what turns the call into a merge.
  PSPatMergeMenu = AddPatItem(items, "PSPatMergeMenu", "&Merge", 0, 1,
                              MakeNotify<&TTarlomixMainForm::EEPatFlattenMenuClick>(this));
  // The button and the wheel open the same menu object, so PatSelMenuPopup refreshes the list for
  // both.
  PatMenuBtn->SetPopupMenu(PatMenu);
  wheel->SetPopupMenu(PatMenu);
  UpdatePatSelectHint();
}

// Runs when the wheel's value changes, and is called directly by SelectPatternBySelector when the
// value stays the same. The recorded events are merged before SetCurrentPattern, and the loop
// length, hint and rack updates come after it because they have to work from the new pattern.
void TTarlomixMainForm::PatSelectChange(TObject*) {
  if (!PatSelect) return;
  MergeRecordedEvents();
  SetCurrentPattern(std::clamp(PatSelect->Value(), 1, kPatternSlots - 1));
  UpdateCurrentLoopLength();
  RequestGUIUpdate(TRefresh::ChannelRack);
  RequestGUIUpdate(TRefresh::EventEditors);
  UpdatePatSelectHint();
  FollowCurrentPatternInRack(ReadSettingBool(kSettingsSection, "AutoZipBox", false));
  // This is the stored name, not the display name, so a pattern without a name puts an empty text
  // in the hint bar.
  const std::string& name = PatternTable[CurrentPattern].Name;
  ShowHintBarText(name);
}

// The limit is three font heights: at a font height of 20, a wheel 59 wide shows "12" while one 60
// wide shows that pattern's display name. PatternToolBarResize has the text made again, so the
// choice follows the width.
void TTarlomixMainForm::PatSelectGetText(TObject*, int32_t value, std::string& text) {
  const int32_t n = std::clamp(value, 1, kPatternSlots - 1);
  // A narrow selector has room for the number only.
  if (PatSelect && PatSelect->Width() < 3 * PatSelect->QuickFont().Height()) text = std::to_string(n);
  else text = PatternDisplayName(n);
}

void TTarlomixMainForm::PatSelectMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t) {
  if (!PatSelect) return;
  // A middle click, or a left click with Shift, opens the rename dialog; other presses leave here
  // and keep their usual effect on the wheel.
  if (button != TMouseButton::mbMiddle && !(button == TMouseButton::mbLeft && (shift & ssShift))) return;
  // The dialog is placed at the pointer's x but at half the wheel's height, so its vertical
  // position does not depend on where in the wheel the click fell.
  const TPoint at = PatSelect->ClientToScreen({x, PatSelect->Height() / 2});
  RenamePatternsDialog(at.X, at.Y, CurrentPattern);
  ShowPatSelect();
}

void TTarlomixMainForm::PatSelectMouseUp(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button == TMouseButton::mbLeft) ShowPatternInEventPanel(CurrentPattern);
}

void TTarlomixMainForm::PatSelectRelease(TObject*) { ShowPatternInEventPanel(CurrentPattern); }

// PatSelectChange does not call this, so code that selects a pattern and also wants it as the
// playlist's template has to call it as well, as TWindowHooks::SelectPattern does.
void TTarlomixMainForm::ShowPatternInEventPanel(int32_t pattern) {
  // The playlist's pencil places the pattern picked last.
  ModelHooks().SetPlaylistTemplate(static_cast<int32_t>(PatternItemRef(std::clamp(pattern, 1, kPatternSlots - 1))));
}

// With the playlist already visible a double click does nothing, so it cannot trigger the menu
// command a second time.
void TTarlomixMainForm::PatSelectDblClick(TObject*) {
  if (!ModelHooks().PlaylistVisible()) ViewPlaylistMenuClick(nullptr);
}

// The wheel is given the value it already has, with the change notice off, so a resize does not
// count as selecting a pattern.
void TTarlomixMainForm::PatternToolBarResize(TObject*) {
  // The text is laid out again for the new width.
  if (PatSelect) PatSelect->SetValue(PatSelect->Value(), false);
}

void TTarlomixMainForm::UpdatePatSelectHint() {
  if (!PatSelect) return;
  const int n = std::clamp(CurrentPattern, 1, kPatternSlots - 1);
  const std::string& name = PatternTable[n].Name;
  PatSelect->SetHint(std::string(kPatSelectHintPrefix) + (name.empty() ? "Pattern selector" : name));
}

// Brings the wheel in line with CurrentPattern without a change notice. The commands call it after
// altering the pattern table. The text is rebuilt even when the number is unchanged, because a
// rename, delete or move can put another name under the same number.
void TTarlomixMainForm::ShowPatSelect() {
  if (!PatSelect) return;
  const int32_t n = std::clamp(CurrentPattern, 1, kPatternSlots - 1);
  if (PatSelect->Value() != n) PatSelect->SetValue(n, false);
  PatSelect->UpdateDigitText();
  PatSelect->Invalidate();
  UpdatePatSelectHint();
}

// Selects a pattern as if the user had turned the wheel, so the follow-up work in PatSelectChange
// runs too. Out-of-range numbers are pulled in: 0 selects 1 and 1200 selects 999. Without a wheel
// just the current pattern is set.
void TTarlomixMainForm::SelectPatternBySelector(int32_t pattern) {
  pattern = std::clamp(pattern, 1, kPatternSlots - 1);
  if (!PatSelect) return SetCurrentPattern(pattern);
  // The same value gives no change notice; the pattern may still have changed under it.
  if (PatSelect->Value() == pattern) PatSelectChange(PatSelect);
  else PatSelect->SetValue(pattern, true);
  ShowPatSelect();
}

void TTarlomixMainForm::PatNextEmptyBtnClick(TObject*) { FindEmptyPattern(0, -1, -1); }

void TTarlomixMainForm::PatSelMenuPopup(TObject*) {
  if (!PatMenu || !PSFirstPatMenu) return;
  // The list is rebuilt at each opening. Whatever stands above PSFirstPatMenu, old entries and
  // separator alike, is deleted first, so nothing else may be put up there permanently.
  TMenuItem* items = PatMenu->Items();
  while (PSFirstPatMenu->MenuIndex() > 0) items->Delete(0);
  bool added = false;
  // Counting down while inserting at index 0 leaves the list in ascending order. Pattern 1 comes
  // last and is listed even when empty if nothing else was. With 2 and 5 in use the list is 2, 5;
  // with none in use it is just 1, so the list is never empty.
  for (int i = kPatternSlots - 1; i >= 1; --i) {
    if (IsPatternEmpty(i, true) && !(i == 1 && !added)) continue;
    std::string caption;
    GetPatternName(i, caption, false);
    TMenuItem* item = AddQuickMenuItem(items, 0, caption, MakeNotify<&TTarlomixMainForm::PatListMenuClick>(this));
    item->Tag = i;
    // Marks the current pattern's entry. If the current pattern is empty and was skipped above, no
    // entry is marked.
    item->SetDefault(i == CurrentPattern);
    added = true;
  }
  // The list stands apart from the commands.
  AddQuickMenuItem(items, PSFirstPatMenu->MenuIndex(), "-", TNotifyEvent());
}

void TTarlomixMainForm::PatListMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) SelectPatternBySelector(int32_t(item->Tag));
}

void TTarlomixMainForm::NextPatMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) FindEmptyPattern(int32_t(item->Tag), -1, -1);
}

// The -1 pair stands in place of a screen position, as there is no click point on the wheel to
// open the dialog at.
void TTarlomixMainForm::NamePatMenuClick(TObject*) {
  RenamePatternsDialog(-1, -1, CurrentPattern);
  ShowPatSelect();
}

void TTarlomixMainForm::EEPatInsMenuClick(TObject*) {
  // Editors are closed before the table changes, here and in the commands below, so none stays
  // open on a pattern whose slot is about to be altered.
  CloseAllEventEditors();
  InsertPatternAt(std::clamp(CurrentPattern, 1, kPatternSlots - 1));
  // The current number may be the one the wheel already shows; going through the selector still
  // runs PatSelectChange, so the rack, editors and hint pick up the new contents of that slot.
  SelectPatternBySelector(CurrentPattern);
  RenamePatternsDialog(-1, -1, CurrentPattern);
  SetProjectModified(true);
  ShowPatSelect();
  ShowPatternInEventPanel(CurrentPattern);
  // An open pattern branch of the project browser follows the table's change.
  ShowInProjectBrowser(-1);
}

// The range is read before the command runs and the wheel is refreshed from CurrentPattern
// afterwards, so a command that changes the current pattern is still shown correctly. Delete, move
// and split follow the same sequence.
void TTarlomixMainForm::EEPatCloneMenuClick(TObject*) {
  int first, last;
  CurrentPatternRange(first, last);
  CloseAllEventEditors();
  ClonePatternRange(first, last);
  ShowPatSelect();
  ShowInProjectBrowser(-1);
}

void TTarlomixMainForm::EEPatDelMenuClick(TObject*) {
  int first, last;
  CurrentPatternRange(first, last);
  CloseAllEventEditors();
  DeletePatternRange(first, last);
  ShowPatSelect();
  ShowInProjectBrowser(-1);
}

// The direction comes from the sender's tag, so a call without a menu item does nothing.
void TTarlomixMainForm::EEPatUpMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  int first, last;
  CurrentPatternRange(first, last);
  CloseAllEventEditors();
  MovePatternRange(first, last, int(item->Tag));
  ShowPatSelect();
  ShowInProjectBrowser(-1);
}

void TTarlomixMainForm::EEPatChanSplitMenuClick(TObject*) {
  int first, last;
  CurrentPatternRange(first, last);
  CloseAllEventEditors();
  SplitPatternRangeByChannel(first, last);
  ShowPatSelect();
  ShowInProjectBrowser(-1);
}

void TTarlomixMainForm::EEPatFlattenMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  int first, last;
  CurrentPatternRange(first, last);
  CloseAllEventEditors();
  // A sender that is not a menu item counts as a plain flatten; merging needs the tag of 1.
  FlattenPatternRange(first, last, item && item->Tag == 1);
  ShowPatSelect();
}

// Asks for the colours first and writes them last: a and b are copies, so cancelling a dialog
// leaves the pattern table unchanged.
void TTarlomixMainForm::EEPatColorSelectedMenuClick(TObject*) {
  int first, last;
  CurrentPatternRange(first, last);
  // The colours of the patterns in use are the dialog's swatches.
  TStringList swatches;
  // Makes the lines ColorA to ColorP from patterns 1 to 16, whether or not those hold anything.
  // The mask keeps the 24 colour bits, so the eight hex digits start with 00. Each line takes 15
  // characters and its terminator, within the buffer of 24.
  for (int i = 0; i < 16; ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "Color%c=%08X", char('A' + i),
                  unsigned(PatternTable[std::min(i + 1, kPatternSlots - 1)].Colour) & 0xFFFFFFu);
    swatches.Add(line);
  }
  auto pick = [&](uint32_t& colour) {
    std::unique_ptr<TQuickColorDialog> dialog(new TQuickColorDialog(nullptr));
    dialog->SetCustomColors(swatches);
    return dialog->Execute(colour);
  };
  uint32_t a = uint32_t(PatternTable[first].Colour), b = uint32_t(PatternTable[last].Colour);
  if (!pick(a)) return;
  // For a single pattern one dialog is enough, and both ends of the gradient get the same colour.
  if (first == last) b = a;
  else if (!pick(b)) return;
  GradientPatternColours(first, last, a, b);
}

void TTarlomixMainForm::EEPatColorSelectedRMenuClick(TObject*) {
  int first, last;
  CurrentPatternRange(first, last);
  RandomPatternColours(first, last);
}

// The mask drops everything but Shift, Ctrl and Alt from the state, so other flags, such as a
// pressed mouse button, do not stop a shortcut from matching. The result is false for a repeat or
// while the menu does not exist yet.
bool TTarlomixMainForm::PatternMenuKey(uint16_t key, TShiftState shift, bool repeat) {
  // A held key runs its command once.
  return !repeat && PatMenu && PatMenu->IsShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
}

// The wheel is a window control, so a call from another thread, or one without a main window, goes
// to the base class instead. CurrentPattern is read again for the playlist because the requested
// number may have been clamped.
void TWindowHooks::SelectPattern(int pattern) {
  if (!MainForm || !IsGUIThread()) return TModelHooks::SelectPattern(pattern);
  MainForm->SelectPatternBySelector(pattern);
  MainForm->ShowPatternInEventPanel(CurrentPattern);
}

void TTransportWindowHooks::SelectPatternRelative(int32_t delta) {
  // The sum is made in 64 bits so that a very large delta cannot overflow before the clamp. The
  // ends do not wrap: from 998 a step of 3 gives 999, and from 2 a step of -5 gives 1.
  const int64_t target = std::clamp<int64_t>(int64_t(CurrentPattern) + delta, 1, kPatternSlots - 1);
  ModelHooks().SelectPattern(int(target));
}

}  // namespace kw
