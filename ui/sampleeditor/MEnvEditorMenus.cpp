// The editor frame's audio options menu: files (new, load, recent files), the undo history
// with its mixes, the view options, snapping, selection and zoom commands. The menu opens from
// the menu button, at "&Zoom" from the time scroller, and its short-cuts reach the frame's
// window through OptionsMenuShortCut.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/MMap.h"
#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "core/FileNames.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Item kinds, kept in the item's Tag above the command's own tag.
enum TMEMenuCommand : int32_t {
  // Counting starts at 1 because 0 stands for an item without a command: submenus, separators and
  // headings get 0 and therefore no click handler.
  kCmdNew = 1, kCmdLoad, kCmdRecent, kCmdUndo, kCmdUndoBack, kCmdUndoLevel, kCmdUndoMixEnv, kCmdNoAudioUndo,
  kCmdSpectrum, kCmdDual, kCmdViewFlags, kCmdTimeFormat, kCmdGradient, kCmdSnap, kCmdDeselect, kCmdSelSide,
  kCmdSelZoomed, kCmdZoom, kCmdSaveAs, kCmdExportRegions, kCmdSaveDisplay, kCmdSpectrumFlag, kCmdUndoMixSpec,
  kCmdScopeChannels, kCmdScopeFancy, kCmdSpecBands
};
// An item's Tag holds two numbers: the command above bit 16 and the command's own 16-bit tag
// below. Snap item 3, for example, is (kCmdSnap << 16) | 3, and MenuCommandOf and MenuTagOf take
// it apart again.
constexpr intptr_t kMenuCommandShift = 16;
// Windows virtual-key codes; Prior and Next are the Page Up and Page Down keys.
constexpr uint16_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23,
                   kVkHome = 0x24;

}  // namespace

// The order counts: LoadSampleMenuClick selects the seventh entry, the one that accepts every
// supported extension, by its number.
const char* const EditorLoadFilter =
    "Microsoft wave file (*.wav)|*.wav|Apple AIFF audio file (*.aif;*.aiff;*.snd)|*.aif;*.aiff;*.snd|"
    "WavPack audio file (*.wv)|*.wv|MPEG 3 audio file (*.mp3)|*.mp3|Ogg Vorbis audio file (*.ogg)|*.ogg|"
    "ReCycle loop file (*.rx2;*.rex;*.rcy)|*.rx2;*.rex;*.rcy|Supported sound file "
    "(*.wav;*.aif;*.aiff;*.snd;*.wv;*.mp3;*.ogg;*.rx2;*.rex;*.rcy)|*.wav;*.aif;*.aiff;*.snd;*.wv;*.mp3;*.ogg;*.rx2;"
    "*.rex;*.rcy";

namespace {

int32_t MenuCommandOf(const TMenuItem* item) { return int32_t(item->Tag >> kMenuCommandShift); }
// Going through int16_t brings the sign back: the "Auto" time format is stored as 0xFFFF and read
// as -1. Tags therefore have to stay between -32768 and 32767.
int32_t MenuTagOf(const TMenuItem* item) { return int32_t(int16_t(item->Tag & 0xFFFF)); }

// Drops fractions, takes negative times as 0 and wraps the hours at a day: 90061 seconds is 25
// hours, 1 minute and 1 second, and shows as "1:01:01".
std::string TimeOfDayText(double seconds) {
  const int64_t s = std::max<int64_t>(std::llround(std::floor(seconds)), 0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", int(s / 3600 % 24), int(s / 60 % 60), int(s % 60));
  return buf;
}

// Like the list in RecentFiles, this flag is shared by all editor frames of the process, so the
// list is read from the settings once and not once per frame.
bool gRecentLoaded = false;

}  // namespace

// The owner is the component the item is constructed with, while the parent decides where it
// appears; the item is always appended at the parent's end.
TMenuItem* AddEditorMenuItem(TComponent* owner, TMenuItem* parent, const std::string& caption, intptr_t tag,
                             uint16_t shortCut, TNotifyEvent onClick) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  item->Tag = tag;
  item->SetShortCut(shortCut);
  item->OnClick = onClick;
  parent->Add(item);
  return item;
}

// The static array makes one list for all frames, so a file opened in one shows up in the menus of
// the others.
std::array<std::string, 10>& TMEnvEditor::RecentFiles() {
  static std::array<std::string, 10> files;
  return files;
}

// Builds the menu tree and ties the panel's buttons and the time scroller to it. Checks, enabled
// states, recent files and undo levels are not set here; WAVOptionsMenuPopup fills them in each
// time the menu is about to be used.
void TMEnvEditor::BuildOptionsMenus() {
  WAVOptionsMenu = new TQuickPopupMenu(this);
  WAVOptionsMenu->OnPopup = MakeNotify<&TMEnvEditor::WAVOptionsMenuPopup>(this);
  const auto add = [this](TMenuItem* parent, const std::string& caption, int32_t command, int32_t tag = 0,
                          TShortCut key = scNone) {
    // The tag is narrowed to 16 unsigned bits before it is combined with the command. A plain -1
    // would be sign-extended, and its set bits would wipe out the command above.
    return AddEditorMenuItem(WAVOptionsMenu, parent, caption,
                             (intptr_t(command) << kMenuCommandShift) | intptr_t(uint16_t(int16_t(tag))), key,
                             command ? MakeNotify<&TMEnvEditor::MenuItemClick>(this) : TNotifyEvent());
  };
  TMenuItem* root = WAVOptionsMenu->Items();
  FileMenu = add(root, "&File", 0);
  NewMenu = add(FileMenu, "&New", kCmdNew);
  NewMenu->SetDefault(true);
  LoadSampleMenu = add(FileMenu, "&Load sample...", kCmdLoad, 0, ShortCut('O', ssCtrl));
  // The tag becomes the dialog's filter index, so the save starts on the plain wave format.
  SaveSampleMenu = add(FileMenu, "&Save sample as...", kCmdSaveAs, 1, ShortCut('S', ssCtrl));
  SaveRegionsMenu = add(FileMenu, "Export &regions", 0);
  // The tags 0 and 1 are handed to ExportRegions as its mode.
  add(SaveRegionsMenu, "For common use...", kCmdExportRegions, 0)->SetDefault(true);
  add(SaveRegionsMenu, "For sampler use...", kCmdExportRegions, 1);
  SaveDisplayMenu = add(FileMenu, "Export &display as...", kCmdSaveDisplay);
  // This heading has to stay the last fixed item of the File menu: BuildRecentFilesMenu deletes
  // whatever follows it before adding the recent names.
  LastFilesMenu = add(FileMenu, "-Recent projects", 0);
  LastFilesMenu->SetVisible(false);

  EditMenu = add(root, "&Edit", 0);
  UndoMenu = add(EditMenu, "&Undo", kCmdUndo, 0, ShortCut('Z', ssCtrl));
  UndoBackMenu = add(EditMenu, "Undo backwards", kCmdUndoBack, 0, ShortCut('Z', ssCtrl | ssAlt));
  UndoHistMenu = add(EditMenu, "Undo &history", 0);
  UndoHistEMixMenu = add(EditMenu, "Undo mix (envelope)", 0);
  UndoHistSMixMenu = add(EditMenu, "Undo mix (spectral)", 0);
  NoAudioUndoMenu = add(EditMenu, "Disable undo for large samples", kCmdNoAudioUndo);

  ViewMenu = add(root, "&View", 0);
  ViewSpecMenu = add(ViewMenu, "Spectrum", kCmdSpectrum, 1, ShortCut('S', 0));
  ViewDualMenu = add(ViewMenu, "Dual view", kCmdDual, 1);
  ScopeFancyMenu = add(ViewMenu, "Fancy mode", kCmdScopeFancy);
  static const char* const kScopeChannels[] = {"Mono", "Multichannel", "Left", "Right"};
  for (int32_t i = 0; i < 4; ++i) {
    ScopeChanMenus[i] = add(ViewMenu, kScopeChannels[i], kCmdScopeChannels, i);
    ScopeChanMenus[i]->SetRadioItem(true);
    // A group of their own: the time formats below are radio items too.
    ScopeChanMenus[i]->SetGroupIndex(1);
  }
  add(ViewMenu, "-", 0);
  for (int32_t i = 0; i < 8; ++i) {
    // Doubles from 64 up to 8192. The band count itself is the tag, which works because the
    // largest value still fits in 15 bits.
    const int32_t bands = 64 << i;
    SpecBandMenus[i] = add(ViewMenu, std::to_string(bands) + " bands", kCmdSpecBands, bands);
    SpecBandMenus[i]->SetRadioItem(true);
    SpecBandMenus[i]->SetGroupIndex(2);
  }
  // The tags 0 to 4 of these five items choose the setting to flip in MenuItemClick, so both
  // places have to change together.
  ViewNaturalMenu = add(ViewMenu, "Natural scale", kCmdSpectrumFlag, 0, ShortCut('N', 0));
  SpecNatWeightMenu = add(ViewMenu, "Natural weighting", kCmdSpectrumFlag, 1, ShortCut('W', 0));
  SpecReassignedMenu = add(ViewMenu, "Enhanced frequency", kCmdSpectrumFlag, 2, ShortCut('F', 0));
  SpecEnhancedTimeMenu = add(ViewMenu, "Enhanced time", kCmdSpectrumFlag, 3, ShortCut('T', 0));
  SpecDraftMenu = add(ViewMenu, "Draft", kCmdSpectrumFlag, 4);
  add(ViewMenu, "-", 0);
  // The view flag items all carry tag 0; MenuItemClick tells them apart by comparing item
  // pointers.
  ViewRegionsMenu = add(ViewMenu, "Regions", kCmdViewFlags);
  ViewLoopMenu = add(ViewMenu, "Loop", kCmdViewFlags);
  add(ViewMenu, "-Time format", 0);
  static const struct {
    const char* Caption;
    int32_t Tag;
  } kFormats[] = {{"Samples", 0}, {"Minute : Second : Millisecond", 1}, {"Bar : Beat : Tick", 2}, {"Auto", -1}};
  // These stay in the default radio group, apart from groups 1 and 2 given to the channels and the
  // bands above.
  for (const auto& f : kFormats) add(ViewMenu, f.Caption, kCmdTimeFormat, f.Tag)->SetRadioItem(true);
  add(ViewMenu, "-", 0);
  ViewScrollerAboveMenu = add(ViewMenu, "Scroller above", kCmdViewFlags);
  ViewHeadingMenu = add(ViewMenu, "-View", 0);
  ViewGradientMenu = add(ViewMenu, "Background gradient", kCmdGradient);
  InvGridMenu = add(ViewMenu, "Invert grid", kCmdGradient);

  SnapMenu = add(root, "&Snap", 0);
  static const char* const kSnaps[] = {"Snap to grid", "Snap to regions", "Snap to samples", "Snap to zero-crossing",
                                       "Snap to pitch period"};
  for (int32_t i = 0; i < 5; ++i) {
    // The position, the tag and the snap mode are one and the same number, and the keys 1 to 5
    // follow it. WAVOptionsMenuPopup checks items by position, so nothing may be inserted between
    // them.
    TMenuItem* item = add(SnapMenu, kSnaps[i], kCmdSnap, i, ShortCut(uint16_t('1' + i), 0));
    item->SetRadioItem(true);
    if (i == 4) item->Hint = "|Set pitch in sample properties";
  }

  SelectMenu = add(root, "Se&lect", 0);
  add(SelectMenu, "Deselect", kCmdDeselect, 0, ShortCut(kVkUp, 0))->SetDefault(true);
  add(SelectMenu, "Select before current selection", kCmdSelSide, 0);
  add(SelectMenu, "Select after current selection", kCmdSelSide, 1);
  add(SelectMenu, "Select zoomed part", kCmdSelZoomed, 0, ShortCut('A', ssCtrl));

  ZoomMenu = add(root, "&Zoom", 0);
  // Zoom tags 0 and 1 work around the mouse position, and tags from 3 up need a selection. The
  // popup handler and MenuItemClick both test these ranges, so a new command has to fit the
  // numbering.
  add(ZoomMenu, "Zoom in", kCmdZoom, 0, ShortCut(kVkPrior, 0));
  add(ZoomMenu, "Zoom out", kCmdZoom, 1, ShortCut(kVkNext, 0));
  add(ZoomMenu, "Zoom out full", kCmdZoom, 2, ShortCut(kVkHome, 0))->SetDefault(true);
  add(ZoomMenu, "Zoom on selection", kCmdZoom, 3, ShortCut(kVkEnd, 0));
  add(ZoomMenu, "Zoom on left of selection", kCmdZoom, 4, ShortCut(kVkLeft, ssCtrl));
  add(ZoomMenu, "Zoom on right of selection", kCmdZoom, 5, ShortCut(kVkRight, ssCtrl));

  BuildEditCommandMenus();
  BuildRegionMenus();
  BuildCurveMenus();
  MenuBtn->SetPopupMenu(WAVOptionsMenu);
  MenuBtn->PopupButton = TMouseButton::mbLeft;
  MenuBtn->PopupAlign = TPopupAlign::Popup_Top;
  // The menu opens from its own buttons only, never as the scroller's context menu.
  WAVOptionsMenu->AutoPopup = false;
  TimeScroller->OnMouseUp = MakeEvent<&TMEnvEditor::TimeScrollerMouseUp>(this);
  SnapBtn->OnMouseUp = MakeEvent<&TMEnvEditor::PanelBtnMouseUp>(this);
  ViewPointsBtn->OnMouseUp = MakeEvent<&TMEnvEditor::PanelBtnMouseUp>(this);
  // Sets the same mode again now that the snap items exist, because the button's hint is taken
  // from the caption of the current one.
  SetSnapMode(SnapMode);
  // The knob is a control of its own, so it needs the handler as well as the track.
  TimeScroller->Knob()->OnMouseUp = MakeEvent<&TMEnvEditor::TimeScrollerMouseUp>(this);
  TimeScroller->OnPaintKnob = MakeEvent<&TMEnvEditor::TimeScrollerPaintKnob>(this);
  TimeScroller->OnRelease = MakeNotify<&TMEnvEditor::TimeScrollerRelease>(this);
  // Adds the background flag to the options already set and does not replace them.
  TimeScroller->SetOptions(TimeScroller->Options() | nbPaint_Background);
  // The button shows and hides regions, markers and the loop.
  ViewPointsBtn->SetDown(true);
  ViewPointsBtn->OnClick = MakeNotify<&TMEnvEditor::ViewPointsBtnClick>(this);
  FreezeBtn->SetDown(false);
  FreezeBtn->OnClick = MakeNotify<&TMEnvEditor::FreezeBtnClick>(this);
  // The undo button acts on each click and does not stay pressed, unlike the freeze button, whose
  // Down state is its setting.
  UndoBtn->SetStayDown(false);
  UndoBtn->OnClick = MakeNotify<&TMEnvEditor::UndoBtnClick>(this);
  UndoBtn->OnMouseUp = MakeEvent<&TMEnvEditor::UndoBtnMouseUp>(this);
}

// No flag is copied here: the button's own Down state carries the setting, so a click only asks
// for a repaint.
void TMEnvEditor::ViewPointsBtnClick(TObject*) { InvalidateViews(); }

void TMEnvEditor::FreezeBtnClick(TObject*) {
  // Frozen editing hides the points and marks the view with its own cursor.
  Frozen = FreezeBtn->Down();
  ShowPoints = !Frozen;
  EnvVisual->SetCursor(Frozen ? crFrozenView : crDefault);
  InvalidateViews();
}

void TMEnvEditor::UndoBtnClick(TObject*) {
  // On a curve the button undoes its last step directly.
  if (!fSample) {
    Undo();
    return;
  }
  // Run by hand because the menu has not opened: it brings the Undo item's enabled state up to
  // date before that state is tested. The click then goes through MenuItemClick like one made in
  // the menu.
  WAVOptionsMenuPopup(nullptr);
  if (UndoMenu->Enabled()) UndoMenu->Click();
}

void TMEnvEditor::UndoBtnMouseUp(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // The right button opens the history right where the pointer is.
  if (button != TMouseButton::mbRight || !fSample) return;
  // The coordinates are relative to the button and have to be converted before the menu is placed.
  // Opening at UndoHistMenu shows just that branch.
  PopupOptionsMenu(UndoBtn->ClientToScreen({x, y}), UndoHistMenu, UndoBtn);
}

// Opens the shared menu at one of its branches. OpenedAt is set only while PopupAt runs, so that
// FillUndoHistory can tell a history opened by itself, which gets a heading, from one reached
// through the Edit menu.
void TMEnvEditor::PopupOptionsMenu(TPoint screen, TMenuItem* at, TComponent* from) {
  OpenedAt = at;
  WAVOptionsMenu->PopupAt(screen.X, screen.Y, at, from);
  OpenedAt = nullptr;
}

void TMEnvEditor::TimeScrollerMouseUp(TObject* sender, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // The time scroller's right button (on its track or its knob) opens the audio options
  // menu at its zoom commands.
  if (button != TMouseButton::mbRight || !fSample) return;
  // The position belongs to the sender, track or knob, so the sender has to do the conversion to
  // the screen; the scroller is still passed as the menu's source in both cases.
  PopupOptionsMenu(static_cast<TControl*>(sender)->ClientToScreen({x, y}), ZoomMenu, TimeScroller);
}

void TMEnvEditor::PanelBtnMouseUp(TObject* sender, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // A bottom button's right button opens the options it stands for: the snap button what the
  // snapping snaps to, the regions button the view options.
  if (button != TMouseButton::mbRight || !fSample) return;
  auto* b = static_cast<TControl*>(sender);
  // The regions button is not tested for: any sender other than the snap button and EditVolSel
  // falls through to the view options.
  TMenuItem* at = b == SnapBtn ? SnapMenu : b == static_cast<TControl*>(EditVolSel) ? ToolsMenu : ViewMenu;
  PopupOptionsMenu(b->ClientToScreen({x, y}), at, b);
}

// Brings every changeable item in line with the frame's state. It runs when the menu opens, and
// also before short-cuts and the undo button are handled, since both depend on current enabled
// states and captions.
void TMEnvEditor::WAVOptionsMenuPopup(TObject*) {
  const bool sel = SelStart >= 0;
  for (int32_t i = 0; i < ZoomMenu->Count(); ++i) {
    TMenuItem* item = ZoomMenu->Items(i);
    // The zooms from tag 3 on refer to the selection, so they are greyed without one.
    if (MenuTagOf(item) >= 3) item->SetEnabled(sel);
  }
  for (int32_t i = 0; i < SelectMenu->Count(); ++i) {
    TMenuItem* item = SelectMenu->Items(i);
    const int32_t c = MenuCommandOf(item);
    // "Select zoomed part" is left out because it makes a selection and needs none beforehand.
    if (c == kCmdDeselect || c == kCmdSelSide) item->SetEnabled(sel);
  }
  ViewSpecMenu->SetChecked(ViewMode == 1);
  ViewDualMenu->SetChecked(DualView);
  ScopeFancyMenu->SetChecked(ScopeFancy);
  for (int32_t i = 0; i < 4; ++i) ScopeChanMenus[i]->SetChecked(i == ScopeChannels);
  // Compared by value and not by position: a band count that is not in the menu leaves all of them
  // unchecked.
  for (TMenuItem* item : SpecBandMenus) item->SetChecked(MenuTagOf(item) == SpecBands);
  ViewNaturalMenu->SetChecked(SpecNaturalScale);
  SpecNatWeightMenu->SetChecked(SpecNatWeight);
  SpecReassignedMenu->SetChecked(SpecEnhancedFreq);
  SpecEnhancedTimeMenu->SetChecked(SpecEnhancedTime);
  SpecDraftMenu->SetChecked(SpecQuality == 0);
  // Entries are matched by caption against the gradient's name, and the loop starts at 1, so the
  // first entry is never given a check here.
  for (size_t i = 1; i < GradientMenus.size(); ++i) GradientMenus[i]->SetChecked(GradientMenus[i]->Caption() == SpecGradient);
  ViewRegionsMenu->SetChecked(ShowRegions);
  ViewLoopMenu->SetChecked(ShowLoop);
  ViewScrollerAboveMenu->SetChecked(ScrollerAbove);
  for (int32_t i = 0; i < ViewMenu->Count(); ++i) {
    TMenuItem* item = ViewMenu->Items(i);
    // The View menu mixes many commands whose tags also start at 0, so the command has to be
    // tested before the tag is compared with the time format.
    if (MenuCommandOf(item) == kCmdTimeFormat) item->SetChecked(MenuTagOf(item) == TimeFormat);
  }
  NoAudioUndoMenu->SetChecked(NoAudioUndo);
  for (int32_t i = 0; i < SnapMenu->Count(); ++i) SnapMenu->Items(i)->SetChecked(i == SnapMode);
  const bool audio = fSample != nullptr;
  // With no sample loaded, as when a curve is edited, these six branches are greyed as a whole.
  for (TMenuItem* m : {FileMenu, EditMenu, ViewMenu, SnapMenu, SelectMenu, ZoomMenu}) m->SetEnabled(audio);
  BuildRecentFilesMenu();
  SaveRegionsMenu->SetEnabled(audio && !fSample->Regions.empty());
  // All three lists are rebuilt from the same undo levels and differ only in the command their
  // items carry.
  FillUndoHistory(UndoHistMenu);
  FillUndoHistory(UndoHistEMixMenu);
  FillUndoHistory(UndoHistSMixMenu);
  UpdateUndoMenu();
  UpdateEditCommandMenus();
  UpdateScriptMenus();
}

// GetUndoCaptions describes the next step in each direction, and an empty text means there is
// none. Undo then stays visible but greyed under its plain name, while the backwards item
// disappears.
void TMEnvEditor::UpdateUndoMenu() {
  std::string undo, back;
  GetUndoCaptions(undo, back);
  UndoMenu->SetEnabled(!undo.empty());
  UndoMenu->SetCaption(undo.empty() ? std::string("&Undo") : "&" + undo);
  UndoBackMenu->SetCaption("&" + back);
  UndoBackMenu->SetVisible(!back.empty());
  // The gradient and grid items, with their heading, are hidden while the time axis is of the
  // owner-painted kind.
  const bool gradientShown = TimeAxis.Kind != kAxisOwnerPainted;
  ViewGradientMenu->SetChecked(ViewSetting("ViewGradient"));
  ViewGradientMenu->SetVisible(gradientShown);
  InvGridMenu->SetChecked(GridStyle == 1);
  InvGridMenu->SetVisible(gradientShown);
  ViewHeadingMenu->SetVisible(gradientShown);
}

// Lists the undo levels newest first. Each item's tag is the level's index, which MenuItemClick
// passes to the command chosen by the menu being filled: go to the level, mix by envelope, or mix
// spectrally.
void TMEnvEditor::FillUndoHistory(TMenuItem* menu) {
  menu->Clear();
  const bool mix = menu == UndoHistEMixMenu || menu == UndoHistSMixMenu;
  const int32_t command = menu == UndoHistEMixMenu ? kCmdUndoMixEnv : menu == UndoHistSMixMenu ? kCmdUndoMixSpec
                                                                                               : kCmdUndoLevel;
  // A history opened on its own has no parent item to name it, so it gets a heading. The heading
  // is not counted as an entry.
  if (menu == OpenedAt) {
    auto* heading = new TMenuItem(WAVOptionsMenu);
    heading->SetCaption("-Undo history");
    menu->Add(heading);
  }
  int32_t entries = 0;
  for (int32_t i = fUndoCount - 1; i >= 0; --i) {
    const TMEUndoItem* e = UndoItemAt(i);
    // Levels without an item and items of kind 0 are skipped, but the index in the tag still
    // counts them, so it can differ from the menu position.
    if (!e || e->Kind == 0) continue;
    std::string caption = e->Description;
    // Only the letters a to z are raised, by their distance from 'a'; a description starting with
    // a digit or a non-ASCII byte is left as it is. The hint below keeps the original spelling.
    if (!caption.empty() && caption[0] >= 'a' && caption[0] <= 'z') caption[0] = char(caption[0] - 'a' + 'A');
    auto* item = new TMenuItem(WAVOptionsMenu);
    item->SetCaption(caption);
    item->Tag = (intptr_t(command) << kMenuCommandShift) | intptr_t(i);
    item->Hint = "|^^" + TimeOfDayText(e->Time) + "^" + e->Description;
    // The default mark shows which level the frame is currently at.
    item->SetDefault(i == fUndoPosition);
    item->OnClick = MakeNotify<&TMEnvEditor::MenuItemClick>(this);
    menu->Add(item);
    ++entries;
  }
  // Only the two mix branches are greyed when empty; the history branch keeps its state.
  if (mix) menu->SetEnabled(entries > 0);
}

// Looks the key up in the menu and runs the matching item. The states are refreshed first, because
// they may be left over from the last time the menu was used.
bool TMEnvEditor::OptionsMenuShortCut(uint16_t key, TShiftState shift) {
  if (!WAVOptionsMenu || !fSample) return false;
  WAVOptionsMenuPopup(nullptr);
  // The shift state can also carry mouse button bits; only the three modifier keys may take part
  // in the comparison with a short-cut.
  return WAVOptionsMenu->IsShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
}

// May be called before the menus exist: the mode is then only stored, and BuildOptionsMenus calls
// again to set the hint. Indexes outside 0 to 4 go to the nearest end.
void TMEnvEditor::SetSnapMode(int32_t index) {
  SnapMode = std::clamp(index, 0, 4);
  if (SnapMenu && SnapMode < SnapMenu->Count()) SnapBtn->SetHint("|^d" + SnapMenu->Items(SnapMode)->Caption());
}

// The one handler behind the items built here. The command picks the case and the tag carries its
// argument, such as a filter index, an undo level or a snap mode.
void TMEnvEditor::MenuItemClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  const int32_t tag = MenuTagOf(item);
  switch (MenuCommandOf(item)) {
    case kCmdNew: NewSample(); break;
    case kCmdLoad: LoadSampleMenuClick(); break;
    case kCmdSaveAs: SaveSampleAs(tag); break;
    case kCmdExportRegions: ExportRegions(tag); break;
    case kCmdSaveDisplay: SaveDisplayMenuClick(); break;
    case kCmdRecent:
      // The slot may have been emptied since the item was made, so both the range and the name are
      // checked before loading.
      if (tag >= 0 && tag < 10 && !RecentFiles()[size_t(tag)].empty()) {
        const std::string name = RecentFiles()[size_t(tag)];  // the list changes while it loads
        LoadFile(name);
      }
      break;
    case kCmdUndo: Undo(); break;
    case kCmdUndoBack: {
      std::string undo, back;
      GetUndoCaptions(undo, back);
      // The short-cut can arrive while there is no backwards step and the item is hidden; it then
      // acts as a plain undo.
      if (back.empty()) Undo();
      else UndoBack();
      break;
    }
    case kCmdUndoLevel: GoToUndoLevel(tag); break;
    case kCmdUndoMixEnv: UndoMixEnvelope(tag); break;
    case kCmdUndoMixSpec: UndoMixSpectral(tag); break;
    case kCmdNoAudioUndo: NoAudioUndo = !NoAudioUndo; break;
    // Toggles between the waveform (0) and the spectrum (1).
    case kCmdSpectrum: SetViewMode(ViewMode == 1 ? 0 : 1); break;
    case kCmdSpecBands:
    case kCmdSpectrumFlag:
      // These settings are the spectrum's: chosen from the waveform, they show the spectrum too.
      if (MenuCommandOf(item) == kCmdSpecBands) SpecBands = tag;
      else if (tag == 0) SpecNaturalScale = !SpecNaturalScale;
      else if (tag == 1) SpecNatWeight = !SpecNatWeight;
      else if (tag == 2) SpecEnhancedFreq = !SpecEnhancedFreq;
      else if (tag == 3) SpecEnhancedTime = !SpecEnhancedTime;
      else SpecQuality = SpecQuality == 0 ? 1 : 0;
      // The view is switched before the settings are applied, so they reach the view that is going
      // to be shown.
      if (ViewMode != 1) SetViewMode(1);
      UpdateScopeSettings(0);
      InvalidateViews();
      break;
    case kCmdScopeFancy:
    case kCmdScopeChannels:
      // The waveform's settings: chosen over the spectrum, the waveform shows.
      if (MenuCommandOf(item) == kCmdScopeFancy) ScopeFancy = !ScopeFancy;
      else ScopeChannels = std::clamp(tag, 0, 3);
      if (ViewMode == 1) SetViewMode(0);
      ApplyScopeSettings();
      InvalidateViews();
      break;
    case kCmdDual:
      DualView = !DualView;
      // Setting the mode it already has makes the view take up the changed dual setting.
      SetViewMode(ViewMode);
      break;
    case kCmdViewFlags: {
      // The item's check mark is the old state and is turned over here, so it has to match the
      // flags; the popup handler sees to that before each use.
      const bool on = !item->Checked();
      item->SetChecked(on);
      if (item == ViewRegionsMenu) ShowRegions = on;
      if (item == ViewLoopMenu) ShowLoop = on;
      if (item == ViewRegionsMenu || (item == ViewLoopMenu && on)) ViewPointsBtn->SetDown(true);
      if (item == ViewScrollerAboveMenu) ScrollerAbove = on;
      // All three settings are stored whichever item was clicked; the two untouched ones are
      // written with their current values.
      SetViewSetting("ViewRegions", ShowRegions);
      SetViewSetting("ViewLoop", ShowLoop);
      SetViewSetting("ViewScrollerAbove", ScrollerAbove);
      // The scroller's place and the shown parts affect the layout, so the time base and the
      // layout are brought up to date before the selection update is sent.
      UpdateTimeBase();
      Relayout();
      BeginUpdate(MEUpdate_Selection);
      EndUpdate(true);
      Dispatch(4, 0, 0);
      break;
    }
    case kCmdTimeFormat: SetTimeFormat(tag); break;
    case kCmdGradient:
      if (item == ViewGradientMenu) SetViewSetting("ViewGradient", !ViewSetting("ViewGradient"));
      else SetViewSetting("InvGrid", GridStyle != 1);
      InvalidateViews();
      break;
    case kCmdSnap:
      SetSnapMode(tag);
      // Choosing what to snap to also switches snapping on, and the button is pressed to match.
      Snap = true;
      SnapBtn->SetDown(true);
      break;
    case kCmdDeselect:
      // The undo step is taken before the selection changes, so that it holds the old one. A start
      // and end of -1 mean no selection.
      SaveUndo("Deselect", kUndoView);
      BeginUpdate(MEUpdate_Selection);
      BeginUpdate(MEUpdate_Selection);
      SetSelection(-1, -1);
      EndUpdate(false);
      EndUpdate(true);
      break;
    case kCmdSelSide:
      // Without a selection SelStart is -1 and there is no side to take. With 100 to 200 selected
      // in a content of 1000, tag 0 selects 0 to 100 and tag 1 selects 200 to 1000.
      if (SelStart < 0) break;
      SaveUndo("select", kUndoView);
      BeginUpdate(MEUpdate_Selection);
      if (tag == 0) SetSelection(0, SelStart);
      else SetSelection(SelEnd, ContentLength);
      EndUpdate(true);
      ShowSelectionHint();
      break;
    case kCmdSelZoomed:
      Dispatch(3, 0, 0);
      SaveUndo("select", kUndoView);
      BeginUpdate(MEUpdate_Selection);
      // The view can reach past the content, so both ends are cut to it: a view starting at 900
      // and 200 long over a content of 1000 selects 900 to 1000.
      SetSelection(std::max(ViewStart, 0.0), std::min(ViewStart + TimeScroller->SelLength(), ContentLength));
      EndUpdate(true);
      ShowSelectionHint();
      break;
    case kCmdZoom: {
      // Zooming in and out keeps the time under the mouse when it is over the view.
      double anchor = 0.5;
      TPoint p;
      if (tag <= 1 && GetCursorPos(p)) {
        const TPoint c = EnvVisual->ScreenToClient(p);
        if (c.X >= 0 && c.Y >= 0 && c.X < EnvVisual->Width() && c.Y < EnvVisual->Height())
          anchor = double(c.X) / std::max(EnvVisual->Width(), 1);
      }
      ZoomCommand(tag, anchor);
      break;
    }
    default: break;
  }
}

bool TMEnvEditor::LoadSampleMenuClick() {
  if (!fSample) return false;
  TOpenDialog dialog(this);
  dialog.DefaultExt = ".wav";
  dialog.Filter = EditorLoadFilter;
  dialog.FilterIndex = 7;
  dialog.Options = ofFileMustExist;
  if (!fSample->FileName.empty()) dialog.FileName = fSample->FileName;
  else dialog.InitialDir = SamplesFolder;
  if (!dialog.Execute()) return false;
  const bool ok = LoadFile(dialog.FileName);
  const size_t slash = dialog.FileName.find_last_of('/');
  // The folder is remembered even when the file could not be loaded, so the next dialog opens
  // there again.
  if (slash != std::string::npos) SamplesFolder = dialog.FileName.substr(0, slash + 1);
  return ok;
}

// ---- recent files --------------------------------------------------------------------------

void TMEnvEditor::LoadRecentFiles() {
  // Without a store or a section the flag stays unset, so a later call can still load the list
  // once both are there.
  if (gRecentLoaded || !SettingsStore || SettingsSection.empty()) return;
  // Set before reading, so that a read that throws is not tried again each time the menu opens.
  gRecentLoaded = true;
  try {
    for (size_t i = 0; i < 10; ++i)
      RecentFiles()[i] = SettingsStore->ReadString(SettingsSection + "\\MRU", std::to_string(i), "");
  } catch (const std::exception&) {
    // Values of another type leave the list empty.
  }
}

// All ten slots are written, the empty ones too, so an old name does not stay behind in the
// settings.
void TMEnvEditor::SaveRecentFiles() {
  if (!SettingsStore || SettingsSection.empty()) return;
  try {
    for (size_t i = 0; i < 10; ++i)
      SettingsStore->WriteString(SettingsSection + "\\MRU", std::to_string(i), RecentFiles()[i]);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the list for this run only.
  }
}

void TMEnvEditor::AddRecentFile(const std::string& fileName) {
  // The stored list has to be in memory before a name is added; otherwise saving would replace it
  // with a list holding only this file.
  LoadRecentFiles();
  PushRecentName(RecentFiles().data(), 10, fileName);
  SaveRecentFiles();
}

void TMEnvEditor::BuildRecentFilesMenu() {
  LoadRecentFiles();
  // The heading's position is looked up each time, since everything after it is about to be
  // removed and rebuilt.
  const int32_t head = LastFilesMenu->MenuIndex();
  while (FileMenu->Count() > head + 1) FileMenu->Delete(FileMenu->Count() - 1);
  // The heading starts hidden and appears with the first name found, so an empty list shows
  // nothing.
  LastFilesMenu->SetVisible(false);
  int32_t at = head + 1;
  for (size_t i = 0; i < 10; ++i) {
    const std::string& f = RecentFiles()[i];
    if (f.empty()) continue;
    LastFilesMenu->SetVisible(true);
    auto* item = new TMenuItem(WAVOptionsMenu);
    item->SetCaption(f.substr(f.find_last_of('/') + 1));
    // The tag is the slot in the list, not the position in the menu: with slot 1 empty, the second
    // item shown still carries 2.
    item->Tag = (intptr_t(kCmdRecent) << kMenuCommandShift) | intptr_t(i);
    item->OnClick = MakeNotify<&TMEnvEditor::MenuItemClick>(this);
    FileMenu->Insert(at++, item);
  }
}

// ---- undo mix ------------------------------------------------------------------------------

void TMEnvEditor::UndoMixEnvelope(int32_t level) {
  if (!fSample) return;
  auto old = std::make_unique<TWAVSample>();
  // The old level is restored into a sample of its own before anything else happens. If that
  // fails, the current audio is untouched and no undo step has been added.
  if (!RestoreAudioAtLevel(level, *old)) {
    DoShowHint("Could not restore that level");
    return;
  }
  // Taken after the level has been read, because a new step may shift the levels that the index
  // refers to, and before the first change to the sample.
  SaveAudioUndo("Undo mix (envelope)", 0x4010);
  BeginUpdate(MEUpdate_All);
  // The two samples are matched to each other in both directions before mixing, since either may
  // be in a different format from the other.
  fSample->MatchFormat(*old, 7);
  old->MatchFormat(*fSample, 7);
  int32_t last = -1;
  {
    TWaitCursorScope wait;
    // The old audio goes into the sample's own frames only: a longer level does not grow it.
    MixByEnvelope(*old, 0, last, false);
  }
  // The metrics are refreshed while the update is still open, so that they describe the mixed
  // audio by the time it closes and the views repaint.
  RefreshMetrics();
  EndUpdate(false);
  InvalidateViews();
}

}  // namespace kw
