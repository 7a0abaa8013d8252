// The audio editor's region commands: adding, deleting and numbering regions, markers and the
// loop from the "&Regions" menu, the region menu of a region handle (delete, clone, change,
// purpose, loop type, trigger note, select, zoom), selecting regions from the keyboard, dragging
// region edges (later regions sliding along) and the tempo change that keeps the view.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "core/FileNames.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/NameEditForm.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinTypes.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Stands for no region. It cannot be -1, because that index means the loop; IsValidRegion rejects
// this value as being past the end of the list.
constexpr int32_t kNoHotRegion = 0x7FFFFFFF;
constexpr uint16_t kRgnKeyLeft = 0x25, kRgnKeyRight = 0x27, kRgnKeyDelete = 0x2E, kRgnKeyF2 = 0x71;
// The trigger-note sub-menu's own items before the notes: default, last hit, separator, cancel.
constexpr int32_t kNoteMenuDesignItems = 4;

// Values start at 1 because kind 0 marks headings and sub-menu parents, which get no click
// handler.
enum : int32_t {
  kRgnAdd = 1, kRgnDownbeat, kRgnDeleteAll, kRgnAssign, kRgnSelNeighbour, kRgnDelete, kRgnClone, kRgnChange,
  kRgnPurpose, kRgnLoopType, kRgnNote, kRgnSelect, kRgnZoom, kRgnAutoSlice, kRgnGridSlice, kRgnBeats, kRgnPitch,
  kRgnZeroCross, kRgnNoiseThreshold, kRgnRename, kRgnQuickName, kRgnCancelWalk, kRgnRenameAll, kRgnAutoRename,
  kRgnAssignWalk
};
// A menu item's Tag carries the command above this bit and a signed 16-bit argument below it.
// Select previous region is kind 5 with argument -1, stored as 0x5FFFF and split again in
// RegionMenuItemClick.
constexpr intptr_t kRgnKindShift = 16;

// In these pad tables the position matters: AssignRegionsTo gives entry i to region i.
const uint8_t kMPCPads[] = {37, 36, 42, 82, 40, 38, 46, 44, 48, 47, 45, 43, 49, 55, 51, 53, 54, 69, 81, 80, 65, 66,
                            76, 77, 56, 62, 63, 64, 73, 74, 71, 39, 52, 57, 58, 59, 60, 61, 67, 68, 70, 72, 75, 78,
                            79, 35, 41, 50, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98};
const uint8_t kTriggerFingerPads[] = {36, 38, 40, 37, 50, 48, 45, 41, 56, 39, 42, 46, 49, 57, 51, 53};
const uint8_t kPadKontrolPads[] = {48, 52, 54, 58, 49, 51, 68, 56, 60, 59, 57, 55, 61, 70, 65, 63};

// The added offsets keep both the remainder and the division right below zero. Note 60 gives 1260
// / 12 - 100 = 5, so "C5"; note -1 gives "B-1".
std::string RegionNoteName(int32_t note) {
  static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[(note % 12 + 12) % 12]) + std::to_string((note + 1200) / 12 - 100);
}

}  // namespace

// One value shared by all editors in the process. It is returned by reference so that callers can
// also store a new note; until then it is 60.
int32_t& TMEnvEditor::LastHitNote() {
  static int32_t note = 60;
  return note;
}

// Index -1 is the loop, which exists when its start is not negative. Code that indexes Regions
// directly must therefore also rule out negative indexes after this test.
bool TMEnvEditor::IsValidRegion(int32_t index) const {
  if (!fSample) return false;
  if (index == -1) return fSample->Loop.RegionStart >= 0;
  return index >= 0 && index < int32_t(fSample->Regions.size());
}

// ---- menus ---------------------------------------------------------------------------------

void TMEnvEditor::BuildRegionMenus() {
  const auto add = [this](TComponent* owner, TMenuItem* parent, const std::string& caption, int32_t kind,
                          int32_t tag = 0, TShortCut key = scNone) {
    // The argument is narrowed to 16 bits before it is merged; otherwise the sign bits of -1 would
    // overwrite the command.
    return AddEditorMenuItem(owner, parent, caption,
                             (intptr_t(kind) << kRgnKindShift) | intptr_t(uint16_t(int16_t(tag))), key,
                             kind ? MakeNotify<&TMEnvEditor::RegionMenuItemClick>(this) : TNotifyEvent());
  };
  // "&Regions" of the options menu: adding and numbering come first, the processing after.
  TMenuItem* rm = RegionsMenu;
  int32_t at = 0;
  // Moves a fresh item to the next position from the top, so the items appear in the order of
  // these calls and ahead of those the menu already held.
  const auto put = [&](TMenuItem* item) {
    rm->Remove(item);
    rm->Insert(at++, item);
    return item;
  };
  // The argument of the add command is the kind AddRegionCommand expects: 0 region, 1 marker, 2
  // loop.
  put(add(WAVOptionsMenu, rm, "Add region...", kRgnAdd, 0, ShortCut('M', ssAlt)))->SetDefault(true);
  put(add(WAVOptionsMenu, rm, "Add marker...", kRgnAdd, 1, ShortCut('M', 0)));
  put(add(WAVOptionsMenu, rm, "Set loop", kRgnAdd, 2, ShortCut('L', ssAlt)));
  put(add(WAVOptionsMenu, rm, "Set first downbeat", kRgnDownbeat));
  put(add(WAVOptionsMenu, rm, "Delete", kRgnDeleteAll, 0, ShortCut(kRgnKeyDelete, ssCtrl | ssShift)));
  put(add(WAVOptionsMenu, rm, "Rename all...", kRgnRenameAll, 0, ShortCut(kRgnKeyF2, ssCtrl)));
  put(add(WAVOptionsMenu, rm, "Quick rename all...", kRgnRenameAll, 1, ShortCut(kRgnKeyF2, ssAlt)));
  put(add(WAVOptionsMenu, rm, "Auto rename all", kRgnAutoRename));
  put(add(WAVOptionsMenu, rm, "Assign trigger notes to all...", kRgnAssignWalk));
  TMenuItem* assign = put(add(WAVOptionsMenu, rm, "Assign all to", 0));
  static const char* const kAssign[] = {"Whole &keyboard", "&White notes", "&Black notes", "&Default / none",
                                        "&C5", "&MPC pads", "&Trigger Finger pads", "&padKontrol pads"};
  // The position in this list is the value AssignRegionsTo receives, so captions cannot be
  // reordered without changing that method.
  for (int32_t i = 0; i < 8; ++i) add(WAVOptionsMenu, assign, kAssign[i], kRgnAssign, i);
  put(add(WAVOptionsMenu, rm, "-Detection", 0));
  static const char* const kSharpness[] = {"dull", "medium", "sharp"};
  static const char* const kAutoCaptions[] = {"&Dull auto-slicing", "&Medium auto-slicing", "&Sharp auto-slicing"};
  static const char* const kGridSizes[] = {"small", "medium", "large"};
  static const char* const kGridCaptions[] = {"Small", "Medium", "Large"};
  for (int32_t i = 0; i < 3; ++i)
    put(add(WAVOptionsMenu, rm, kAutoCaptions[i], kRgnAutoSlice, i, i == 1 ? ShortCut('S', ssAlt) : scNone))->Hint =
        std::string("Auto-slice with ") + kSharpness[i] + " sensitivity";
  for (int32_t i = 0; i < 3; ++i)
    put(add(WAVOptionsMenu, rm, std::string(kGridCaptions[i]) + " grid-slicing", kRgnGridSlice, i))->Hint =
        std::string("Put markers at ") + kGridSizes[i] + " grid lines";
  put(add(WAVOptionsMenu, rm, "Detect beats", kRgnBeats));
  put(add(WAVOptionsMenu, rm, "Detect pitch regions", kRgnPitch));
  put(add(WAVOptionsMenu, rm, "Zero-cross check all regions", kRgnZeroCross, 2))->Hint =
      "Move markers to their nearest zero-crossing";
  put(add(WAVOptionsMenu, rm, "-Processing", 0));
  // The noise gating group of the tools starts with taking its threshold from a selection.
  for (int32_t i = 0; i < ToolsMenu->Count(); ++i) {
    // The place is found by the caption of the heading; without such a heading the item is not
    // created. The loop has to stop after the insertion, as the menu it walks has changed.
    if (ToolsMenu->Items(i)->Caption() != "-Noise") continue;
    TMenuItem* item = add(WAVOptionsMenu, ToolsMenu, "Acquire noise threshold", kRgnNoiseThreshold, 0,
                          ShortCut('N', ssAlt));
    item->Hint = "|Get threshold from selected noise part";
    ToolsMenu->Remove(item);
    ToolsMenu->Insert(i + 1, item);
    break;
  }
  ViewNoiseBtn->SetStayDown(true);
  ViewNoiseBtn->SetHint("|View noise threshold mark");
  ViewNoiseBtn->OnClick = MakeNotify<&TMEnvEditor::ViewNoiseBtnClick>(this);

  SelPrevRegionMenu = add(WAVOptionsMenu, SelectMenu, "Select previous region", kRgnSelNeighbour, -1, ShortCut(kRgnKeyLeft, 0));
  SelNextRegionMenu = add(WAVOptionsMenu, SelectMenu, "Select next region", kRgnSelNeighbour, 1, ShortCut(kRgnKeyRight, 0));

  RegionMenu = new TQuickPopupMenu(this);
  // The menu is opened through PopupRegionMenu instead, which first sets the region that the
  // commands work on.
  RegionMenu->AutoPopup = false;
  RegionMenu->OnPopup = MakeNotify<&TMEnvEditor::RegionMenuPopup>(this);
  RegionMenu->OnOpenWindow = MakeEvent<&TMEnvEditor::RegionMenuOpenWindow>(this);
  TMenuItem* root = RegionMenu->Items();
  // The name and info captions are placeholders; RegionMenuPopup fills them in for the region at
  // hand.
  RgnNameMenu = add(RegionMenu, root, "-", 0);
  RgnInfoMenu = add(RegionMenu, root, "-", 0);
  add(RegionMenu, root, "Delete", kRgnDelete);
  RgnCloneMenu = add(RegionMenu, root, "Clone as region", kRgnClone);
  RgnChangeMenu = add(RegionMenu, root, "Turn into marker", kRgnChange);
  add(RegionMenu, root, "Rename...", kRgnRename, 0);
  RgnQuickSetNameMenu = add(RegionMenu, root, "Quick rename", 0);
  // Quick names carry no argument: the click handler passes the item's caption on as the name.
  for (const char* name : {"&Kick", "&Snare", "&HiHat", "&Perc"}) add(RegionMenu, RgnQuickSetNameMenu, name, kRgnQuickName);
  // These separators and cancel items are collected so that RegionMenuPopup can show them just
  // while RegionBatch is set.
  RgnCancelMenus = {add(RegionMenu, RgnQuickSetNameMenu, "-", 0),
                    add(RegionMenu, RgnQuickSetNameMenu, "Cancel all", kRgnCancelWalk)};
  add(RegionMenu, root, "Set info...", kRgnRename, 1);
  SetLoopTypeMenu = add(RegionMenu, root, "Loop type", 0);
  add(RegionMenu, SetLoopTypeMenu, "Normal", kRgnLoopType, 0)->SetRadioItem(true);
  add(RegionMenu, SetLoopTypeMenu, "Ping pong", kRgnLoopType, 1)->SetRadioItem(true);
  SetRegionTypeMenu = add(RegionMenu, root, "Purpose", 0);
  static const char* const kPurposes[] = {"Basic", "Beat", "Downbeat", "CD track", "CD index", "Single cycle"};
  for (int32_t i = 0; i < 6; ++i) add(RegionMenu, SetRegionTypeMenu, kPurposes[i], kRgnPurpose, i)->SetRadioItem(true);
  RgnSetNoteMenu = add(RegionMenu, root, "Trigger note", 0);
  // The four items added here must stay in step with kNoteMenuDesignItems, which
  // BuildRegionNoteMenus uses to tell whether the notes are in place. Argument -1 clears the note
  // and -2 stands for the last hit one.
  add(RegionMenu, RgnSetNoteMenu, "Default / none", kRgnNote, -1);
  LastHitNoteMenu = add(RegionMenu, RgnSetNoteMenu, "Last hit", kRgnNote, -2);
  RgnCancelMenus.push_back(add(RegionMenu, RgnSetNoteMenu, "-", 0));
  RgnCancelMenus.push_back(add(RegionMenu, RgnSetNoteMenu, "Cancel all", kRgnCancelWalk));
  add(RegionMenu, root, "-", 0);
  add(RegionMenu, root, "Select", kRgnSelect);
  add(RegionMenu, root, "Zoom on", kRgnZoom);
}

// Runs at each popup but does its work once: afterwards the menu holds 4 + 128 = 132 items and the
// count test returns at once. A later change to the drum file is therefore not picked up by this
// menu.
void TMEnvEditor::BuildRegionNoteMenus() {
  if (RgnSetNoteMenu->Count() > kNoteMenuDesignItems) return;
  // The drum names come from the editor's data folder; without the file the notes stay plain.
  std::vector<std::string> drums;
  std::ifstream in(DataFolder + "MIDI/GM Drums.txt");
  for (std::string line; in && std::getline(in, line);) {
    // getline leaves the carriage return of a CR LF line ending in place when the stream does not
    // translate it, and it would end up in the captions.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    drums.push_back(line);
  }
  for (int32_t note = 0; note < 128; ++note) {
    std::string caption = RegionNoteName(note);
    // The first line of the file belongs to note 27, so the tenth belongs to note 36. Blank lines
    // keep their place in the list, which keeps the later names on their notes.
    if (note >= 27 && size_t(note - 27) < drums.size() && !drums[size_t(note - 27)].empty())
      caption += " (" + drums[size_t(note - 27)] + ")";
    TMenuItem* item = AddEditorMenuItem(RegionMenu, RgnSetNoteMenu, caption,
                                        (intptr_t(kRgnNote) << kRgnKindShift) | intptr_t(note), scNone,
                                        MakeNotify<&TMEnvEditor::RegionMenuItemClick>(this));
    // Notes 0, 12, 24 and so on open a new column, giving one octave per column.
    if (note % 12 == 0) item->SetBreak(TMenuBreak::mbBreak);
  }
  // The drum names are quick names too, in columns of an octave.
  for (size_t i = 0; i < drums.size(); ++i) {
    if (drums[i].empty()) continue;
    TMenuItem* item = AddEditorMenuItem(RegionMenu, RgnQuickSetNameMenu, drums[i],
                                        intptr_t(kRgnQuickName) << kRgnKindShift, scNone,
                                        MakeNotify<&TMEnvEditor::RegionMenuItemClick>(this));
    // The first name breaks away from the fixed items above. After that a column starts where the
    // note is a C, for example i = 9 for note 36. A blank line has been skipped by then, so it
    // opens no column.
    if (i == 0 || (i + 27) % 12 == 0) item->SetBreak(TMenuBreak::mbBreak);
  }
}

// Refreshes the menu from HotRegion just before it shows. The loop is no entry of Regions, so what
// applies to regions alone is hidden for it.
void TMEnvEditor::RegionMenuPopup(TObject*) {
  if (!IsValidRegion(HotRegion)) return;
  const TWAVRegion& r = *fSample->GetRegion(HotRegion);
  const bool loop = HotRegion == -1;
  RgnNameMenu->SetCaption("-" + fSample->GetRegionName(HotRegion));
  RgnInfoMenu->SetCaption("-" + r.RegionInfo);
  RgnInfoMenu->SetVisible(!r.RegionInfo.empty());
  RgnCloneMenu->SetVisible(!loop);
  RgnChangeMenu->SetVisible(!loop);
  RgnChangeMenu->SetCaption(r.RegionEnd == kRegionNoEnd ? "Turn into region" : "Turn into marker");
  SetLoopTypeMenu->SetVisible(loop);
  SetRegionTypeMenu->SetVisible(!loop);
  RgnSetNoteMenu->SetVisible(!loop);
  RgnQuickSetNameMenu->SetVisible(!loop);
  for (TMenuItem* item : RgnCancelMenus) item->SetVisible(RegionBatch);
  // The inverse of SetHotRegionPurpose: types 0 and 1 both select the first item, type 3 the item
  // at index 2, and types beyond the list its last item.
  const int32_t purpose = std::min(SetRegionTypeMenu->Count() - 1, r.RegionType > 1 ? r.RegionType - 1 : 0);
  for (int32_t i = 0; i < SetRegionTypeMenu->Count(); ++i) SetRegionTypeMenu->Items(i)->SetChecked(i == purpose);
  for (int32_t i = 0; i < SetLoopTypeMenu->Count(); ++i) SetLoopTypeMenu->Items(i)->SetChecked(i == fSample->LoopType);
  // Has to come before the loop below, so that the note items built at the first popup can be
  // marked as well.
  BuildRegionNoteMenus();
  for (int32_t i = 0; i < RgnSetNoteMenu->Count(); ++i) {
    TMenuItem* item = RgnSetNoteMenu->Items(i);
    item->SetDefault(int32_t(int16_t(item->Tag & 0xFFFF)) == r.TriggerNote);
  }
  LastHitNoteMenu->SetCaption("Last hit (" + RegionNoteName(LastHitNote()) + ")");
}

void TMEnvEditor::RegionMenuOpenWindow(TObject*, TQuickPopupMenuWindow* window) {
  if (!window || !fSample) return;
  // The handle's own colour (the loop's for the loop); the palette keeps red and blue
  // exchanged, the menu's look takes pixel order.
  int32_t purpose = 7;
  // The loop uses palette entry 10 and a region the entry at 10 plus its type, limited to 17. That
  // last entry also serves when no valid region is set.
  if (IsValidRegion(HotRegion)) purpose = HotRegion == -1 ? 0 : std::min<int32_t>(fSample->GetRegion(HotRegion)->RegionType, 7);
  window->Props().SetBaseColor(SwapRB(Palette[size_t(10 + purpose)]) & 0xFFFFFFu);
}

// HotRegion is set before the menu opens because the popup handler and the commands take their
// region from it.
void TMEnvEditor::PopupRegionMenu(int32_t region, TPoint screen) {
  if (!IsValidRegion(region)) return;
  HotRegion = region;
  RegionMenu->PopupAt(screen.X, screen.Y, nullptr, EnvVisual);
}

void TMEnvEditor::RegionMenuItemClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  // The cast through int16_t brings the sign back, so 0xFFFF in the low half becomes -1 again.
  const int32_t tag = int32_t(int16_t(item->Tag & 0xFFFF));
  switch (int32_t(item->Tag >> kRgnKindShift)) {
    case kRgnAdd: AddRegionCommand(tag, -1, true, true); break;
    case kRgnDownbeat: AddDownbeatCommand(); break;
    case kRgnDeleteAll: DeleteRegionsCommand(); break;
    case kRgnAssign: AssignRegionsTo(tag); break;
    case kRgnSelNeighbour: SelectNeighbourRegion(tag); break;
    case kRgnDelete: DeleteHotRegion(); break;
    case kRgnClone: CloneHotRegion(); break;
    case kRgnChange: ChangeHotRegion(); break;
    case kRgnPurpose: SetHotRegionPurpose(tag); break;
    case kRgnLoopType: SetHotLoopType(tag); break;
    case kRgnNote: SetHotRegionNote(tag); break;
    case kRgnSelect: SelectHotRegion(); break;
    case kRgnAutoSlice: AutoSlice(tag); break;
    case kRgnGridSlice: GridSlice(tag); break;
    case kRgnBeats: DetectBeats(); break;
    case kRgnPitch: DetectPitchRegions(); break;
    case kRgnZeroCross: ZeroCrossRegions(); break;
    case kRgnNoiseThreshold: AcquireNoiseThreshold(); break;
    case kRgnRename: RenameHotRegion(tag == 1); break;
    case kRgnQuickName: QuickNameHotRegion(item->Caption()); break;
    case kRgnCancelWalk: RegionBatch = false; break;
    case kRgnRenameAll: RenameAllRegions(tag == 1); break;
    case kRgnAutoRename: AutoRenameRegions(); break;
    case kRgnAssignWalk: AssignAllRegionNotes(); break;
    case kRgnZoom:
      // A region's end is its last frame, hence the extra frame: a region over frames 100 to 199
      // zooms to the times of 100 and 200.
      if (IsValidRegion(HotRegion))
        ZoomTime(FramesToTime(fSample->GetRegion(HotRegion)->RegionStart),
                 FramesToTime(double(fSample->GetRegionEnd(HotRegion)) + 1));
      break;
    default: break;
  }
}

// ---- commands of the "&Regions" menu -------------------------------------------------------

bool TMEnvEditor::AddRegionCommand(int32_t kind, int32_t position, bool toggle, bool askName) {
  // Kind is 0 for a region, 1 for a marker and 2 for the loop. The result is true when something
  // was added, and false without a usable sample, when an existing item was taken back or when the
  // name prompt was cancelled.
  if (!fSample || fSample->Length < 1) return false;
  TWAVSample& s = *fSample;
  SaveUndo("add region", kUndoSampleCopy);
  int32_t first = 0, last = 0;
  // Without a selection the visible part of the sample stands in for it, with both ends held
  // inside the sample.
  if (!GetSelectionFrames(first, last)) {
    const auto frame = [&](double t) {
      return int32_t(std::clamp<double>(std::round(TimeToFrames(t)), 0, s.Length - 1));
    };
    first = frame(TimeScroller->Position());
    last = frame(TimeScroller->Position() + TimeScroller->SelLength());
  }
  // An explicit position counts for markers alone and takes precedence over the start of the
  // selection; -1 means none was given.
  if (kind == 1 && position >= 0) first = std::clamp(position, 0, s.Length - 1);
  if (toggle) {
    // Counting down to -1 takes in the loop as well, since GetRegion answers for it under that
    // index.
    for (int32_t i = int32_t(s.Regions.size()) - 1; i >= -1; --i) {
      const TWAVRegion* r = s.GetRegion(i);
      if (!r || r->RegionStart < 0 || r->RegionStart != first) continue;
      // A marker matches by its start alone, a region by both of its ends.
      if (r->RegionEnd != kRegionNoEnd && r->RegionEnd != last) continue;
      // The loop is compared just with a loop command, so a region over the same frames leaves it
      // alone and the other way round.
      if ((i == -1) != (kind == 2)) continue;
      // Uses the numbering of kind. If they differ, the found item is replaced: adding a region
      // from frame 500 removes a marker at 500 and goes on to add the region.
      const int32_t existing = i == -1 ? 2 : r->RegionEnd == kRegionNoEnd ? 1 : 0;
      BeginUpdate(MEUpdate_Regions);
      s.DeleteRegion(i);
      EndUpdate(true);
      // The second use of the command takes back what the first added.
      if (existing == kind) {
        ViewPointsBtn->SetDown(true);
        return false;
      }
      break;
    }
  }
  if (kind == 2) {
    BeginUpdate(MEUpdate_Regions);
    s.SetLoop(first, last);
    EndUpdate(true);
    ShowLoop = true;
  } else {
    std::string name;
    if (askName) {
      TPoint p{0, 0};
      GetCursorPos(p);
      if (!EditName(p.X, p.Y, std::string("New ") + (kind == 1 ? "marker" : "region") + " name", 0, 0, name))
        return false;
    }
    BeginUpdate(MEUpdate_Regions);
    // A marker is stored as a region whose end is kRegionNoEnd.
    s.AddRegion(name, first, kind == 1 ? kRegionNoEnd : last);
    EndUpdate(true);
    ShowRegions = true;
  }
  ViewPointsBtn->SetDown(true);
  InvalidateViews();
  return true;
}

void TMEnvEditor::AddDownbeatCommand() {
  if (!fSample || fSample->Length < 1) return;
  SaveUndo("set first downbeat", kUndoSampleCopy);
  int32_t first = 0, last = 0;
  // Just the start matters here: the selection's first frame, or else the frame at the left edge
  // of the view.
  if (!GetSelectionFrames(first, last))
    first = int32_t(std::clamp<double>(std::round(TimeToFrames(TimeScroller->Position())), 0, fSample->Length - 1));
  BeginUpdate(MEUpdate_Regions);
  fSample->SetDownbeat(first);
  EndUpdate(true);
  ShowRegions = true;
  ViewPointsBtn->SetDown(true);
}

void TMEnvEditor::DeleteRegionsCommand() {
  if (!fSample) return;
  SaveUndo("delete regions", kUndoSampleCopy);
  int32_t first = 0, last = 0;
  GetSelectionFrames(first, last);
  BeginUpdate(MEUpdate_Regions);
  fSample->ClearRegionsInRange(first, last, kAllRegionTypes);
  EndUpdate(false);
  ViewPointsBtn->SetDown(true);
  InvalidateViews();
}

// t is the position in the "Assign all to" menu. 0 to 2 count up from the slice base note, over
// the whole keyboard, white notes or black notes; 3 and 4 give the regions one common value; 5 to
// 7 read a pad table. Notes are handed out in the order of Regions.
void TMEnvEditor::AssignRegionsTo(int32_t t) {
  if (!fSample || fSample->Regions.empty()) return;
  TWAVSample& s = *fSample;
  SaveUndo("assign all regions to notes", kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  int32_t n = t == 3 ? -1 : t == 4 ? 60 : s.GetSliceBaseNote();
  const uint8_t* table = t == 5 ? kMPCPads : t == 6 ? kTriggerFingerPads : kPadKontrolPads;
  const size_t tableSize = t == 5 ? std::size(kMPCPads) : t == 6 ? std::size(kTriggerFingerPads) : std::size(kPadKontrolPads);
  int32_t highest = -1;
  bool pastTable = false;
  for (size_t i = 0; i < s.Regions.size(); ++i) {
    TWAVRegion& r = s.Regions[i];
    const auto black = [](int32_t note) {
      const int32_t k = note % 12;
      return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
    };
    // The count has already moved past the last note given, so this only skips keys of the wrong
    // colour. From 60, white notes run 60, 62, 64, 65 and black notes 61, 63, 66.
    if (t == 1)
      while (black(n)) ++n;
    if (t == 2)
      while (!black(n)) ++n;
    if (t >= 5) {
      // Regions beyond the table carry on upward above the highest note it gave. pastTable makes
      // sure that this starting point is taken once and that counting goes on from there.
      if (!pastTable && i < 64 && i < tableSize && table[i] < 128) {
        n = table[i];
        highest = std::max(highest, n);
        // Names the user has given are kept; just nameless regions are called after their pad.
        if (r.RegionName.empty()) r.RegionName = "Pad #" + std::to_string(i + 1);
      } else {
        if (!pastTable) n = highest + 1;
        pastTable = true;
        ++n;
      }
    }
    // Regions that would go above 124 all share that note. The -1 for no note passes through
    // unchanged.
    r.TriggerNote = std::min(n, 124);
    if (t <= 2) ++n;
  }
  EndUpdate(true);
  Dispatch(7, 0, 0);
}

// ---- selecting regions ---------------------------------------------------------------------

int32_t TMEnvEditor::RegionOfSelection() const {
  // Gives the index of the region the selection covers, or kNoHotRegion when there is no selection
  // or no region.
  if (!fSample || !HasSelection() || fSample->Regions.empty()) return kNoHotRegion;
  int32_t first = 0, last = 0;
  GetSelectionFrames(first, last);
  // Several regions can cover the same frames, and a plain search could keep finding the same one,
  // so stepping through them would stick. The remembered index is trusted just while both its
  // edges still match, as deleting or sorting may have moved another region there.
  if (RememberedRegion >= 0 && RememberedRegion < int32_t(fSample->Regions.size()) &&
      fSample->Regions[size_t(RememberedRegion)].RegionStart == first && fSample->GetRegionEnd(RememberedRegion) == last)
    return RememberedRegion;
  return fSample->FindRegion(first, last, kAllButLoop);
}

void TMEnvEditor::SelectRegion(int32_t index) {
  Dispatch(3, 0, 0);
  if (!fSample || index < 0 || index >= int32_t(fSample->Regions.size())) return;
  // Stored for RegionOfSelection, so that the next step starts from this very region.
  RememberedRegion = index;
  BeginUpdate(MEUpdate_Selection);
  SetSelection(FramesToTime(fSample->Regions[size_t(index)].RegionStart),
               FramesToTime(double(fSample->GetRegionEnd(index)) + 1));
  EndUpdate(false);
  ShowSelectionHint();
  EnsureSelectionVisible(false);
}

void TMEnvEditor::SelectNeighbourRegion(int32_t step) {
  Dispatch(3, 0, 0);
  if (!fSample || fSample->Regions.empty()) return;
  const int32_t count = int32_t(fSample->Regions.size());
  const int32_t current = RegionOfSelection();
  // The added multiple of count keeps the left side of % positive when stepping back: with 5
  // regions, 0 and step -1 give 5119 % 5 = 4, the last one. If no region is selected, either
  // direction starts at the first.
  SelectRegion(current == kNoHotRegion ? 0 : (current + count * 1024 + step) % count);
}

// Scrolls as little as needed. During a drag (DragState other than -1) the view stays put unless
// force is set.
void TMEnvEditor::EnsureSelectionVisible(bool force) {
  if (!HasSelection() || (!force && DragState != -1)) return;
  const double a = SelStart, b = SelEnd;
  const double viewStart = double(TimeScroll) * TimePerPixel;
  const double viewEnd = (double(TimeScroll) + EnvVisual->Width()) * TimePerPixel;
  double start = viewStart;
  // With a view of 0 to 10, a selection of 8 to 12 scrolls to 2 and shows its end at the right
  // edge. One of 8 to 30 is wider than the view, so min picks 8 and its beginning stays in sight.
  if (b > viewEnd) start = std::min(a, b - (viewEnd - viewStart));
  else if (a < viewStart) start = a;
  else return;
  TimeScroller->ScrollTo(0, start);
  TimeScrollerChange(nullptr);
}

// ---- the region menu's commands ------------------------------------------------------------

void TMEnvEditor::DeleteHotRegion() {
  if (!IsValidRegion(HotRegion)) return;
  SaveUndo("delete " + fSample->GetRegionName(HotRegion), kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  fSample->DeleteRegion(HotRegion);
  // The index is dropped before the update ends, because it may now belong to the next region or
  // lie past the end.
  HotRegion = kNoHotRegion;
  EndUpdate(true);
  Dispatch(7, 0, 0);
}

void TMEnvEditor::ChangeHotRegion() {
  // The loop is turned away here, since it has no place in Regions and cannot become a marker.
  if (!IsValidRegion(HotRegion) || HotRegion < 0) return;
  TWAVSample& s = *fSample;
  SaveUndo("change " + s.GetRegionName(HotRegion), kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  TWAVRegion& r = s.Regions[size_t(HotRegion)];
  // Dropping the end makes a marker; a marker gets the end that GetRegionEnd reports for it while
  // it is still open.
  r.RegionEnd = r.RegionEnd == kRegionNoEnd ? s.GetRegionEnd(HotRegion) : kRegionNoEnd;
  // SortRegions takes the old index and returns the new one. After it, r may refer to a different
  // region and must not be used.
  HotRegion = s.SortRegions(HotRegion);
  EndUpdate(true);
}

void TMEnvEditor::CloneHotRegion() {
  if (!IsValidRegion(HotRegion) || HotRegion < 0) return;
  TWAVSample& s = *fSample;
  SaveUndo("clone " + s.GetRegionName(HotRegion), kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  TWAVRegion& r = s.Regions[size_t(HotRegion)];
  // The original is changed too: a marker is given a fixed end and a nameless region becomes
  // "Clone" before the copy is taken.
  if (r.RegionEnd == kRegionNoEnd) r.RegionEnd = s.GetRegionEnd(HotRegion);
  if (r.RegionName.empty()) r.RegionName = "Clone";
  TWAVRegion copy = r;
  // Cuts off an earlier number, so cloning "Kick #3" starts from "Kick" and tries "Kick #2" first.
  // The search ends because the list holds a finite number of names.
  const std::string base = copy.RegionName.substr(0, copy.RegionName.find(" #"));
  for (int32_t n = 2;; ++n) {
    const std::string name = base + " #" + std::to_string(n);
    if (std::none_of(s.Regions.begin(), s.Regions.end(), [&](const TWAVRegion& o) { return o.RegionName == name; })) {
      copy.RegionName = name;
      break;
    }
  }
  // push_back may move the list in memory, which leaves r dangling; from here on the region is
  // reached by index.
  s.Regions.push_back(copy);
  HotRegion = s.SortRegions(HotRegion);
  EndUpdate(true);
  Dispatch(7, 0, 0);
}

void TMEnvEditor::SetHotRegionNote(int32_t note) {
  if (!IsValidRegion(HotRegion) || HotRegion < 0) return;
  // While RegionBatch is set, no undo step is saved for the single region.
  if (!RegionBatch) SaveUndo("set trigger note for " + fSample->GetRegionName(HotRegion), kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  fSample->Regions[size_t(HotRegion)].TriggerNote = note == -2 ? LastHitNote() : note;
  EndUpdate(true);
  Dispatch(7, 0, 0);
}

void TMEnvEditor::SetHotRegionPurpose(int32_t tag) {
  if (!IsValidRegion(HotRegion) || HotRegion < 0) return;
  SaveUndo("set region purpose", kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  // Menu positions 0 to 5 are stored as types 1 to 6, so choosing "Basic" on a region of type 0
  // turns it into type 1.
  fSample->Regions[size_t(HotRegion)].RegionType = uint8_t(std::clamp(tag + 1, 1, 6));
  EndUpdate(true);
}

void TMEnvEditor::SetHotLoopType(int32_t tag) {
  // The loop type belongs to the sample as a whole, so this command answers just when the loop's
  // handle is the hot one.
  if (HotRegion != -1 || !IsValidRegion(-1)) return;
  SaveUndo("set loop type", kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  fSample->LoopType = uint8_t(tag == 1);
  EndUpdate(false);
}

void TMEnvEditor::SelectHotRegion() {
  if (!IsValidRegion(HotRegion)) return;
  // Selecting leaves the sample untouched, so an undo of the view is enough and no sample copy is
  // made.
  SaveUndo("select " + fSample->GetRegionName(HotRegion), kUndoView);
  BeginUpdate(MEUpdate_Selection);
  SetSelection(FramesToTime(fSample->GetRegion(HotRegion)->RegionStart),
               FramesToTime(double(fSample->GetRegionEnd(HotRegion)) + 1));
  EndUpdate(false);
  EnsureSelectionVisible(false);
  ShowSelectionHint();
}

// ---- tempo and region drags ----------------------------------------------------------------

void TMEnvEditor::SetSampleTempo(int32_t flags, double tempo) {
  if (!fSample) return;
  TWAVSample& s = *fSample;
  // Flag 2 forces the full pass even when the tempo is unchanged; flag 1 selects the bar around
  // SelAnchor instead of restoring the selection.
  if (!(flags & 2) && s.Tempo == tempo && s.TempoSync) return;
  // The view and the selection stay on their frames while the time base changes under them.
  const double viewA = TimeToFrames(ViewStart), viewB = TimeToFrames(ViewStart + TimeScroller->SelLength());
  const double selA = HasSelection() ? TimeToFrames(SelStart) : -1, selB = HasSelection() ? TimeToFrames(SelEnd) : -1;
  BeginUpdate(MEUpdate_Selection | MEUpdate_Format);
  ClearLocators();
  s.Tempo = tempo;
  s.TempoSync = true;
  UpdateTimeBase();
  UpdateScrollRanges();
  if (flags & 1) {
    // Rounds the anchor down to a multiple of 4 from the grid origin: 9.5 selects 8 to 12. floor
    // also rounds negative anchors down, so -1 gives the bar from -4, which the clamp then trims
    // to the content.
    const double bar = 4 * std::floor(SelAnchor / 4) + TimeAxis.GridOrigin;
    SetSelection(std::clamp(bar, 0.0, ContentLength), std::clamp(bar + 4, 0.0, ContentLength));
  } else if (selA >= 0) {
    SetSelection(FramesToTime(selA), FramesToTime(selB));
  }
  ZoomTime(FramesToTime(viewA), FramesToTime(viewB));
  EndUpdate(true);
}

void TMEnvEditor::StartRegionDrag(int32_t region, int32_t edge, TShiftState shift, int32_t x) {
  if (!IsValidRegion(region)) return;
  TWAVSample& s = *fSample;
  HotRegion = region;
  HotRegionEdge = edge;
  const std::string name = s.GetRegionName(region);
  // With Ctrl or a double click no drag starts: the method returns after changing the selection,
  // and DragState is left as it was.
  if ((shift & ssCtrl) || (shift & ssDouble)) {
    // The region's range becomes the selection, or stops being it.
    const double a = FramesToTime(s.GetRegion(region)->RegionStart), b = FramesToTime(double(s.GetRegionEnd(region)) + 1);
    // Comparing doubles for equality works here because a selection made from the region comes
    // from the same two conversions.
    const bool same = HasSelection() && SelStart == a && SelEnd == b;
    SaveUndo((same ? "deselect " : "select ") + name, kUndoView);
    BeginUpdate(MEUpdate_Selection);
    if (same) SetSelection(-1, -1);
    else SetSelection(a, b);
    EndUpdate(false);
    EnsureSelectionVisible(true);
    ShowSelectionHint();
    return;
  }
  // Saved once at the start, so the whole drag is undone in one step.
  SaveUndo("move " + name, kUndoSampleCopy);
  DragState = 4;
  RegionsDragged = false;
  const TWAVRegion& r = *s.GetRegion(region);
  // The end handle sits behind the last frame, one frame after the stored end.
  const double edgeTime = edge == 1 ? FramesToTime(double(s.GetRegionEnd(region)) + 1) : FramesToTime(r.RegionStart);
  if (GetKeyState(VK_RSHIFT) < 0) {
    // The right Shift zooms in to one frame per pixel around the edge, the edge staying at its
    // place in the view; the view comes back at the release.
    SavedTimePos = TimeScroller->Position();
    SavedTimePage = TimeScroller->SelLength();
    const double width = std::max(TimeWidth(), 1.0);
    const double page = width * FramesToTime(1);
    // Keeps the edge at the same fraction of the width: at pixel 100 of 400 the new view starts a
    // quarter page before it.
    const double at = edgeTime - (double(TimeToX(edgeTime)) / width) * page;
    ZoomTime(at, at + page);
    DragState = 5;
  }
  // Remembers how far from the edge the handle was grabbed, so the edge does not jump to the
  // pointer. It must follow the zoom, because XToTime depends on the view.
  SelAnchor = XToTime(x) - edgeTime;
  SetDraftDrawing(true);
}

void TMEnvEditor::DragRegionEdge(TShiftState shift, int32_t x) {
  if (!IsValidRegion(HotRegion)) return;
  TWAVSample& s = *fSample;
  const int32_t length = s.Length;
  TWAVRegion& r = *s.GetRegion(HotRegion);
  const bool slide = Slide && HotRegion != -1;
  // A marker has no end to move, so for it either handle moves the start.
  const bool endEdge = HotRegionEdge == 1 && r.RegionEnd != kRegionNoEnd;
  const int32_t old = endEdge ? r.RegionEnd : r.RegionStart;
  int32_t b = int32_t(std::max<double>(std::round(TimeToFrames(SnappedTime(XToTime(x), shift) - SelAnchor)), 0));
  // The end handle stands one frame behind the end, so 1 is taken off: dropped at frame 200, the
  // region ends at 199.
  b = endEdge ? std::min(b - 1, length - 1) : std::min(b, length - 1);
  // Regions that start on the selection's start or end on its end take the selection along.
  const bool selStartFollows = HasSelection() && std::llround(TimeToFrames(SelStart)) == r.RegionStart;
  const bool selEndFollows =
      HasSelection() && r.RegionEnd != kRegionNoEnd && std::llround(TimeToFrames(SelEnd)) == int64_t(r.RegionEnd) + 1;
  // Tells which points slide along. When a start is dragged, points on the same frame go with it;
  // when an end is dragged, they stay.
  const auto later = [&](int32_t p) { return endEdge ? p > old : p >= old; };
  if (slide) {
    // Sliding never pushes a later region past the end, nor the edge before an earlier one.
    int32_t lowest = 0, room = length - 1 - old;
    for (int32_t j = 0; j < int32_t(s.Regions.size()); ++j) {
      if (j == HotRegion) continue;
      const TWAVRegion& o = s.Regions[size_t(j)];
      for (int32_t p : {o.RegionStart, o.RegionEnd}) {
        if (p == kRegionNoEnd || p < 0) continue;
        if (later(p)) room = std::min(room, length - 1 - p);
        else lowest = std::max(lowest, p);
      }
    }
    // min and max keep the lower bound from exceeding the upper one, which std::clamp requires.
    b = std::clamp(b, std::min(lowest, old), old + std::max(room, 0));
  }
  const int32_t oldStart = r.RegionStart, oldEnd = r.RegionEnd;
  // The zoomed drag (right Shift) always moves just the grabbed edge, from either handle.
  const bool zoomed = DragState == 5;
  if (endEdge) {
    if ((shift & ssShift) && !zoomed) {
      // Shift moves the region as a whole, and this limit keeps its start from going below 0: 100
      // to 199 dragged to end at 50 stops at 0 to 99. The start is shifted first because it needs
      // the old end.
      const int32_t end = std::max(b, r.RegionEnd - r.RegionStart);
      r.RegionStart += end - r.RegionEnd;
      r.RegionEnd = end;
    } else {
      r.RegionEnd = std::max(b, r.RegionStart);
    }
  } else if ((slide || (shift & ssShift)) && r.RegionEnd != kRegionNoEnd && !zoomed) {
    // The upper limit keeps the end inside the sample: with length 1000, region 100 to 199 can
    // start at 900 at the latest and then ends at 999.
    const int32_t start = std::min(b, length + r.RegionStart - r.RegionEnd - 1);
    r.RegionEnd += start - r.RegionStart;
    r.RegionStart = start;
  } else {
    // A start may reach the end but not pass it, which leaves a region of at least one frame.
    r.RegionStart = r.RegionEnd == kRegionNoEnd ? b : std::min(b, r.RegionEnd);
  }
  // Taken from the edge after the limits above, not from the pointer, so the sliding regions move
  // by exactly what the edge did.
  const int32_t moved = (endEdge ? r.RegionEnd : r.RegionStart) - old;
  if (r.RegionStart == oldStart && r.RegionEnd == oldEnd) return;
  BeginUpdate(MEUpdate_Selection | MEUpdate_Regions);
  if (slide)
    for (int32_t j = 0; j < int32_t(s.Regions.size()); ++j) {
      if (j == HotRegion) continue;
      TWAVRegion& o = s.Regions[size_t(j)];
      // Start and end are judged separately against the old edge position, so a region that spans
      // it keeps its start and grows or shrinks.
      if (later(o.RegionStart)) o.RegionStart += moved;
      if (o.RegionEnd != kRegionNoEnd && later(o.RegionEnd)) o.RegionEnd += moved;
    }
  RegionsDragged = true;
  if (selStartFollows || selEndFollows) {
    // An edge of the selection that did not match the region stays where it was.
    const double a = selStartFollows ? FramesToTime(r.RegionStart) : SelStart;
    const double e = selEndFollows ? FramesToTime(double(r.RegionEnd) + 1) : SelEnd;
    SetSelection(a, e);
  }
  // Last use of the region by reference is above: sorting may put another one in its place. The
  // loop is not part of the sorted list.
  if (HotRegion >= 0) HotRegion = s.SortRegions(HotRegion);
  EndUpdate(true);
  InvalidateViews();
}

// Expects a loaded sample. Without a first downbeat it sets one at the pointer and hands over to a
// region drag, so the user places the downbeat first. Otherwise DragState 6 starts the tempo drag.
void TMEnvEditor::StartTempoTuning(int32_t x) {
  TWAVSample& s = *fSample;
  SetViewMode(0);
  SnapBtn->SetDown(false);
  ModeBtnClick(nullptr);
  ShowRegions = true;
  ViewPointsBtn->SetDown(true);
  Dispatch(2, 0, 0);
  SaveUndo("tempo tuning", kUndoSampleCopy);
  // Called even for a known tempo, because it also switches TempoSync on.
  SetSampleTempo(0, s.Tempo > 0 ? s.Tempo : DefaultTempo);
  if (s.FindFirstDownbeat() == kRegionNoEnd) {
    const int32_t frame = int32_t(std::clamp<double>(std::round(TimeToFrames(XToTime(x))), 0, s.Length - 1));
    BeginUpdate(MEUpdate_Selection | MEUpdate_Regions);
    s.SetDownbeat(frame);
    SetSelection(FramesToTime(frame), ContentLength);
    EndUpdate(true);
    const double margin = FramesToTime(s.MsToSamples(3000));
    ZoomTime(FramesToTime(frame) - margin, FramesToTime(frame) + margin);
    // The pixel is worked out anew since the zoom has just moved the frame away from x.
    StartRegionDrag(s.FindFirstDownbeat(), 0, 0, int32_t(TimeToX(FramesToTime(frame))));
    return;
  }
  // From here SelAnchor is the grabbed distance from the grid origin. It must be set before the
  // call with flag 1 below, which picks the bar to select from it.
  SelAnchor = XToTime(x) - TimeAxis.GridOrigin;
  DragState = 6;
  SetSampleTempo(3, SampleTempo());
  Dispatch(0, 0, 1);
  Dispatch(1, 0, 1);
}

// Scales the tempo so that the grabbed grid position ends up under the pointer. At tempo 120, an
// anchor of 8 dragged out to 10 gives 120 * 8 / 10 = 96.
void TMEnvEditor::DragTempo(int32_t x) {
  const double a = XToTime(x) - TimeAxis.GridOrigin;
  // On the grid origin the division has no result, and beyond it the tempo would turn negative, so
  // such positions are ignored.
  if (a == 0 || (a > 0) != (SelAnchor > 0)) return;
  const double tempo = std::clamp(SampleTempo() * SelAnchor / a, 50.0, 300.0);
  SetSampleTempo(1, tempo);
  char text[48];
  std::snprintf(text, sizeof text, "Tempo: %.3f", tempo);
  DoShowHint(text);
}

}  // namespace kw
