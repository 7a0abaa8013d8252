// The audio editor's region names and notes one at a time and for all regions: the region
// menu's rename, info and quick names, and the walks that visit every region in turn (playing
// it) to rename it or give it a trigger note, plus names found from each region's sound.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/DSP_SpectralPrint.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/NameEditForm.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

constexpr int32_t kNoRegion = 0x7FFFFFFF;

std::string WithoutAmpersands(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

}  // namespace

std::string TMEnvEditor::RegionDialogCaption(int32_t index, bool info) const {
  std::string caption = "Loop";
  if (index >= 0)
    caption = std::string(fSample->Regions[size_t(index)].RegionEnd == kRegionNoEnd ? "Marker" : "Region") + " #" +
              std::to_string(index + 1);
  return caption + (info ? " info" : " name");
}

bool TMEnvEditor::RenameHotRegion(bool info) {
  if (!IsValidRegion(HotRegion)) return false;
  TWAVSample& s = *fSample;
  // The step is kept even when the dialog is cancelled.
  SaveUndo("rename " + s.GetRegionName(HotRegion), kUndoSampleCopy);
  TWAVRegion& r = *s.GetRegion(HotRegion);
  std::string text = info ? r.RegionInfo : r.RegionName;
  TPoint p{0, 0};
  GetCursorPos(p);
  if (!EditName(p.X, p.Y, RegionDialogCaption(HotRegion, info), 0, 0, text)) return false;
  BeginUpdate(MEUpdate_Regions);
  (info ? r.RegionInfo : r.RegionName) = text;
  EndUpdate(true);
  return true;
}

void TMEnvEditor::QuickNameHotRegion(const std::string& caption) {
  if (!IsValidRegion(HotRegion) || HotRegion < 0) return;
  if (!RegionBatch) SaveUndo("rename " + fSample->GetRegionName(HotRegion), kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  fSample->Regions[size_t(HotRegion)].RegionName = WithoutAmpersands(caption);
  EndUpdate(true);
}

TPoint TMEnvEditor::RegionWalkPoint(int32_t index) const {
  const int32_t x = int32_t(TimeToX(FramesToTime(fSample->Regions[size_t(index)].RegionStart))) + 1;
  return EnvVisual->ClientToScreen({x, 14});
}

int32_t TMEnvEditor::RenameAllRegions(bool quick) {
  if (!fSample || fSample->Regions.empty()) return 0;
  RegionBatch = quick;
  SaveUndo(quick ? "quick rename regions" : "rename regions", kUndoSampleCopy);
  ZoomTime(-1, -1);
  Dispatch(1, 0, 0);
  int32_t visited = 0;
  const std::shared_ptr<bool> alive = fAlive;
  for (int32_t i = 0; i < int32_t(fSample->Regions.size()); ++i) {
    SelectRegion(i);
    Dispatch(0, 0, 1);
    ++visited;
    const TPoint at = RegionWalkPoint(i);
    if (quick) {
      HotRegion = i;
      if (!PopupWalkMenu(at, RgnQuickSetNameMenu)) return visited;
      if (!RegionBatch) break;
      continue;
    }
    std::string name = fSample->Regions[size_t(i)].RegionName;
    const bool named = EditName(at.X, at.Y, RegionDialogCaption(i, false), 0, 0, name);
    if (!*alive) return visited;
    if (!named) break;
    BeginUpdate(MEUpdate_Regions);
    fSample->Regions[size_t(i)].RegionName = name;
    EndUpdate(false);
    InvalidateViews();
  }
  EndRegionWalk();
  return visited;
}

int32_t TMEnvEditor::AssignAllRegionNotes() {
  if (!fSample || fSample->Regions.empty()) return 0;
  RegionBatch = true;
  SaveUndo("assign all regions", kUndoSampleCopy);
  ZoomTime(-1, -1);
  Dispatch(1, 0, 0);
  int32_t visited = 0;
  for (int32_t i = 0; i < int32_t(fSample->Regions.size()) && RegionBatch; ++i) {
    BeginUpdate(MEUpdate_Selection);
    SetSelection(FramesToTime(fSample->Regions[size_t(i)].RegionStart),
                 FramesToTime(double(fSample->GetRegionEnd(i)) + 1));
    EndUpdate(false);
    Dispatch(0, 0, 1);
    ++visited;
    const TPoint at = RegionWalkPoint(i);
    HotRegion = i;
    if (!PopupWalkMenu(at, RgnSetNoteMenu)) return visited;
  }
  EndRegionWalk();
  Dispatch(7, 0, 0);
  return visited;
}

bool TMEnvEditor::PopupWalkMenu(TPoint at, TMenuItem* subMenu) {
  const std::shared_ptr<bool> alive = fAlive;
  // A walk started by its Alt key: releasing the key would close the first menu at once, and
  // the first region would be passed over.
  TMsg msg;
  while (GetKeyState(VK_MENU) < 0) {
    if (!PeekMessage(msg, 0, 0, 0, PM_REMOVE)) {
      WaitMessage();
      if (!*alive) return false;
      continue;
    }
    if (msg.Message == WM_QUIT) {
      PostQuitMessage(int32_t(msg.WParam));
      return true;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    if (!*alive) return false;
  }
  RegionMenu->PopupAt(at.X, at.Y, subMenu, EnvVisual);
  if (!*alive) return false;
  // The picked item arrives as a command to the menus' list window: it runs for this region,
  // before the walk goes on to the next.
  while (PeekMessage(msg, PopupListWindow(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    DispatchMessage(msg);
    if (!*alive) return false;
  }
  InvalidateViews();
  return true;
}

void TMEnvEditor::EndRegionWalk() {
  BeginUpdate(MEUpdate_Selection);
  SetSelection(-1, -1);
  EndUpdate(false);
  RegionBatch = false;
  HotRegion = kNoRegion;
}

void TMEnvEditor::AutoRenameRegions() {
  if (!fSample || fSample->Length < 1 || fSample->Regions.empty()) return;
  ThreadProgress.Caption = "Detecting...";
  TWaitCursorScope wait;
  // The sound of each region is judged on a mono 44.1 kHz float copy.
  TWAVSample copy(1, kSampleFloat32, 0, true);
  copy.CopyFrom(*fSample, kCopyEverything);
  copy.ConvertFormat(1, kSampleFloat32, false, false);
  if (copy.SampleRate > 0 && copy.SampleRate != 44100 && !copy.Resample(6, 44100.0 / copy.SampleRate)) return;
  const int32_t lastIndex = int32_t(copy.Regions.size()) - 1;
  const int32_t span = int32_t(44100 * 0.2);
  for (int32_t i = 0; i <= lastIndex; ++i) {
    DoProgress(this, i, lastIndex);
    const int32_t start = copy.Regions[size_t(i)].RegionStart;
    TSpectralPrint print;
    print.Analyze(copy, start, std::min(copy.GetRegionEnd(i), start + span));
    print.Classify(copy.Regions[size_t(i)].RegionName);
  }
  SaveUndo("Auto rename", kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  const int32_t n = std::min(int32_t(fSample->Regions.size()) - 1, lastIndex);
  for (int32_t i = 0; i <= n; ++i) fSample->Regions[size_t(i)].RegionName = copy.Regions[size_t(i)].RegionName;
  EndUpdate(true);
}

}  // namespace kw
