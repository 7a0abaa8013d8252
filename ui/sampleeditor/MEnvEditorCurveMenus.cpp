// The editor frame's menus of curve mode: the options menu (state files, the curve's copy and
// paste, analysis of a sound file, reset, undo, view, LFO flags and the whole-curve tools) on
// the menu button, and the point menu a right press on a point opens (delete, segment shape,
// arpeggiator break, ADSR markers, the value's copy and paste). Every change is one undo step
// and goes through the update protocol.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "audio/MMap.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/FileNames.h"
#include "core/QuickRegIniFile.h"
#include "core/Stream.h"
#include "core/UserQuestions.h"
#include "gui/controls/SelectorValueMenu.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/FavOpenDialog.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/Registry.h"
#include "platform/WinCursor.h"
#include "song/MidiEvents.h"
#include "song/MidiStream.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Item kinds, kept in the item's Tag above the command's own tag.
enum TMECurveCommand : int32_t {
  // Values start at 1 so that 0 can mean no command: headings, separators and the history submenu
  // carry 0 and get no click handler. Both menus share this numbering because both send their
  // clicks to CurveMenuItemClick.
  kCmOpen = 1, kCmSave, kCmCopy, kCmPaste, kCmAnalyze, kCmReset, kCmSmoothReset, kCmUndo,
  kCmUndoBack, kCmGradient, kCmLFOFlag, kCmTool, kCmDialog, kPtDelete, kPtCurve, kPtArp, kPtSus, kPtCopy, kPtPaste
};
// The command sits above the low 16 bits and the tag inside them. kCmTool is 12, so tool 3 is
// stored as 12 << 16 | 3 = 0xC0003.
constexpr intptr_t kCurveCommandShift = 16;

int32_t CurveCommandOf(const TMenuItem* item) { return int32_t(item->Tag >> kCurveCommandShift); }
// The cast through int16_t brings the sign back: a tag of -1 is stored as 0xFFFF and reads as -1
// again, not as 65535.
int32_t CurveTagOf(const TMenuItem* item) { return int32_t(int16_t(item->Tag & 0xFFFF)); }

// The most grid steps EnvSmoothResetMenuClick will sample; above it the curve is not sampled at
// all.
constexpr double kSmoothEditingMaxPoints = 4096;

// The curve copied last, for every frame of the program.
TMemoryStream& CurveClipboard() {
  // A local static is built at the first call and lives until the program ends, so a copy outlasts
  // the frame it was made in. It is empty until the first copy, which CanPasteState has to allow
  // for.
  static TMemoryStream stream;
  return stream;
}

// A snapshot of the whole curve in memory. ReadStateBytes is its inverse; OpenSaveStateFile uses
// the pair to take previews back.
std::vector<uint8_t> StateBytes(const TCustomMEnvelope& e) {
  TMemoryStream m;
  e.Write(m);
  return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
}

void ReadStateBytes(TCustomMEnvelope& e, const std::vector<uint8_t>& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the position at the end, so without this rewind Serialize would find nothing to
  // read.
  m.SetPosition(0);
  e.Serialize(m, false);
}

// The favourite folders of the frame's file dialogs, kept under its settings key.
template <class TDialog>
class TCurveFileDialog {
 public:
  // An empty fKey marks a frame without a settings section. It switches off both the loading here
  // and the saving in Execute, so such a frame leaves the registry alone.
  explicit TCurveFileDialog(TMEnvEditor* frame) : Dialog(frame) {
    if (!frame->SettingsSection.empty())
      fKey = std::string(SettingsKeyPath) + "\\" + frame->SettingsSection + "\\Favorite dirs";
    if (!fKey.empty()) Dialog.LoadFavorites(TRegRoot::CurrentUser, fKey);
  }
  bool Execute() {
    const bool ok = Dialog.Execute();
    // Saved whatever the result, so a folder added to the favourites is kept even when the dialog
    // is then cancelled.
    if (!fKey.empty()) Dialog.SaveFavorites(TRegRoot::CurrentUser, fKey);
    return ok;
  }
  TDialog Dialog;

 private:
  std::string fKey;
};

}  // namespace

// Builds both menus once, with every item present. The two popup handlers later show, hide, check
// and enable items through the pointers kept here, so an item whose state depends on the curve
// needs its pointer stored.
void TMEnvEditor::BuildCurveMenus() {
  EnvOptionsMenu = new TQuickPopupMenu(this);
  EnvOptionsMenu->OnPopup = MakeNotify<&TMEnvEditor::EnvOptionsMenuPopup>(this);
  EnvOptionsMenu->AutoPopup = false;
  const auto add = [this](TQuickPopupMenu* menu, TMenuItem* parent, const std::string& caption, int32_t command,
                          int32_t tag = 0) {
    // The tag is narrowed to 16 unsigned bits before it is merged; a negative tag widened directly
    // would set all the bits above and destroy the command.
    return AddEditorMenuItem(menu, parent, caption, (intptr_t(command) << kCurveCommandShift) | intptr_t(uint16_t(int16_t(tag))),
                             scNone, command ? MakeNotify<&TMEnvEditor::CurveMenuItemClick>(this) : TNotifyEvent());
  };
  TMenuItem* root = EnvOptionsMenu->Items();
  add(EnvOptionsMenu, root, "&Open state file...", kCmOpen)->SetDefault(true);
  add(EnvOptionsMenu, root, "&Save state file...", kCmSave);
  add(EnvOptionsMenu, root, "-", 0);
  add(EnvOptionsMenu, root, "&Copy state", kCmCopy);
  EnvPasteMenu = add(EnvOptionsMenu, root, "&Paste state", kCmPaste);
  add(EnvOptionsMenu, root, "-", 0);
  AnalyzeMenu = add(EnvOptionsMenu, root, "&Analyze audio file...", kCmAnalyze);
  EnvResetSepMenu = add(EnvOptionsMenu, root, "-", 0);
  EnvResetMenu = add(EnvOptionsMenu, root, "Reset", kCmReset);
  EnvSmoothResetMenu = add(EnvOptionsMenu, root, "Prepare for smooth editing", kCmSmoothReset);
  // The undo items stand in the order back, undo, history, without the audio menu's keys.
  add(EnvOptionsMenu, root, "-Undo", 0);
  EnvUndoBackMenu = add(EnvOptionsMenu, root, "Undo backwards", kCmUndoBack);
  EnvUndoMenu = add(EnvOptionsMenu, root, "&Undo", kCmUndo);
  EnvUndoHistMenu = add(EnvOptionsMenu, root, "Undo &history", 0);
  EnvViewHeadingMenu = add(EnvOptionsMenu, root, "-View", 0);
  EnvGradientMenu = add(EnvOptionsMenu, root, "Background gradient", kCmGradient, 0);
  EnvInvGridMenu = add(EnvOptionsMenu, root, "Invert grid", kCmGradient, 1);
  FlagsHeadingMenu = add(EnvOptionsMenu, root, "-Flags", 0);
  LFOBipolarTensionMenu = add(EnvOptionsMenu, root, "Bipolar LFO tension", kCmLFOFlag, 0);
  LFOFrozenMenu = add(EnvOptionsMenu, root, "Frozen LFO", kCmLFOFlag, 1);
  // An automatic check flips before the click handler runs, so LFOFlagMenuClick reads Checked() as
  // the state the user wants, not the one before.
  for (TMenuItem* m : {LFOBipolarTensionMenu, LFOFrozenMenu}) m->AutoCheck = true;
  ToolsSepMenu = add(EnvOptionsMenu, root, "-Tools", 0);
  // The tags 0 to 5 of the direct tools index both the undo texts and the switch in
  // CurveToolCommand. Change all three together.
  add(EnvOptionsMenu, root, "&Flip vertically", kCmTool, 0);
  // The dialog tools stand among the direct ones, tagged by their kind (RunCurveTool).
  ScaleLevelsMenu = add(EnvOptionsMenu, root, "Scale &levels...", kCmDialog, kCurveToolScale);
  add(EnvOptionsMenu, root, "&Normalize levels", kCmTool, 1);
  DecimateMenu = add(EnvOptionsMenu, root, "&Decimate points...", kCmDialog, kCurveToolDecimate);
  EnvFilterMenu = add(EnvOptionsMenu, root, "Filte&r...", kCmDialog, kCurveToolFilter);
  SmoothUpMenu = add(EnvOptionsMenu, root, "S&mooth up...", kCmDialog, kCurveToolSmooth);
  SmoothUpAMenu = add(EnvOptionsMenu, root, "Smoo&th up abrupt changes", kCmTool, 2);
  add(EnvOptionsMenu, root, "Turn all points smoot&h", kCmTool, 3);
  CreateSeqMenu = add(EnvOptionsMenu, root, "Create se&quence...", kCmDialog, kCurveToolSequence);
  MakeAllLoopMenu = add(EnvOptionsMenu, root, "Make all loop", kCmTool, 4);
  InsPointAtMarkerMenu = add(EnvOptionsMenu, root, "&Insert point(s) at marker(s)", kCmTool, 5);
  ToolsEndSepMenu = add(EnvOptionsMenu, root, "-", 0);

  PointMenu = new TQuickPopupMenu(this);
  PointMenu->OnPopup = MakeNotify<&TMEnvEditor::PointMenuPopup>(this);
  PointMenu->AutoPopup = false;
  TMenuItem* pts = PointMenu->Items();
  PointSepMenu = add(PointMenu, pts, "-Point", 0);
  PtDeleteMenu = add(PointMenu, pts, "&Delete", kPtDelete);
  add(PointMenu, pts, "-Mode", 0);
  // The order in the menu is free of the types' numeric values. PtCurveMenus is indexed by the
  // type itself, and PointMenuPopup goes through every slot of it, so each type with a slot needs
  // an entry here.
  static const uint8_t kShapeOrder[] = {kCurveHold,    kCurveSmooth,  kCurveSingle,  kCurveSingle2, kCurveSingle3,
                                        kCurveDouble,  kCurveDouble2, kCurveDouble3, kCurveHalfSine, kCurveStairs,
                                        kCurveSmoothStairs, kCurvePulse, kCurveWave};
  for (uint8_t type : kShapeOrder) {
    TMenuItem* item = add(PointMenu, pts, CurveTypeNames[type], kPtCurve, type);
    item->SetRadioItem(true);
    // Shapes use radio group 1 and arpeggiator breaks group 2, so choosing one does not clear the
    // mark of the other.
    item->SetGroupIndex(1);
    PtCurveMenus[type] = item;
  }
  PtArpHeadingMenu = add(PointMenu, pts, "-Arpeggiator break", 0);
  static const char* const kArp[] = {"None", "Previous", "Same", "Next"};
  for (int32_t i = 0; i < 4; ++i) {
    PtArpMenus[size_t(i)] = add(PointMenu, pts, kArp[i], kPtArp, i);
    PtArpMenus[size_t(i)]->SetRadioItem(true);
    PtArpMenus[size_t(i)]->SetGroupIndex(2);
  }
  PtADSRHeadingMenu = add(PointMenu, pts, "-ADSR section", 0);
  static const char* const kSus[] = {"Decay", "Loop start", "Sustain / loop end"};
  for (int32_t i = 0; i < 3; ++i) {
    PtSusMenus[size_t(i)] = add(PointMenu, pts, kSus[i], kPtSus, i);
    // Markers are switches, not a radio group: one point can hold several, and unchecking an item
    // removes its marker. The click handler relies on the check having flipped already.
    PtSusMenus[size_t(i)]->AutoCheck = true;
  }
  add(PointMenu, pts, "-", 0);
  PtCopyValueMenu = add(PointMenu, pts, "&Copy value", kPtCopy);
  PtPasteValueMenu = add(PointMenu, pts, "&Paste value", kPtPaste);
}

// ---- the options menu ----------------------------------------------------------------------

void TMEnvEditor::EnvOptionsMenuPopup(TObject*) {
  // The menu also opens without a curve, so each test on e below checks the pointer first.
  TCustomMEnvelope* e = fEnvelope;
  EnvPasteMenu->SetEnabled(CanPasteState());
  SmoothUpAMenu->SetVisible(e && e->Length == kFreeLength);
  AnalyzeMenu->SetVisible(e != nullptr);
  CreateSeqMenu->SetVisible(e != nullptr);
  // The cast gives null both for no curve and for a curve of another class, so a single test hides
  // the reset items in either case.
  auto* map = dynamic_cast<TMMap*>(e);
  EnvResetMenu->SetVisible(map != nullptr);
  EnvResetMenu->SetChecked(map && map->IsDefault());
  EnvResetSepMenu->SetVisible(map != nullptr);
  EnvSmoothResetMenu->SetVisible(map != nullptr);
  // A loop needs a curve that allows one and at least two points to run between.
  MakeAllLoopMenu->SetVisible(e && (e->Flags & kEnvAllowLoop) && e->Points.size() > 1);
  const bool lfo = e && EditKind == 1;
  for (TMenuItem* m : {FlagsHeadingMenu, LFOBipolarTensionMenu, LFOFrozenMenu}) m->SetVisible(lfo);
  // The flag stored is the opposite of the caption: the item is checked while the unipolar bit is
  // clear.
  LFOBipolarTensionMenu->SetChecked(lfo && !(e->SyncFlags & kSyncUnipolar));
  LFOFrozenMenu->SetChecked(lfo && (e->SyncFlags & kSyncFrozen));
  bool undoEnabled = false;
  // UndoMenuCaption also fills undoEnabled, so it has to run before the item is enabled from that
  // value.
  EnvUndoMenu->SetCaption(UndoMenuCaption(undoEnabled));
  EnvUndoMenu->SetEnabled(undoEnabled);
  std::string undo, back;
  GetUndoCaptions(undo, back);
  EnvUndoBackMenu->SetCaption("&" + back);
  // An empty caption means there is no separate step backwards. The item then disappears, and
  // plain Undo does the work.
  EnvUndoBackMenu->SetVisible(!back.empty());
  FillUndoHistory(EnvUndoHistMenu);
  const bool gradientShown = TimeAxis.Kind != kAxisOwnerPainted;
  EnvGradientMenu->SetChecked(ViewSetting("ViewGradient"));
  EnvInvGridMenu->SetChecked(GridStyle == 1);
  for (TMenuItem* m : {EnvViewHeadingMenu, EnvGradientMenu, EnvInvGridMenu}) m->SetVisible(gradientShown);
  // One locator of kind 0 anywhere enables the item. CurveToolCommand still skips those outside
  // the curve, so the command can run without adding a point.
  bool marker = false;
  for (const TLocator& l : Locators) marker = marker || l.Kind == 0;
  InsPointAtMarkerMenu->SetEnabled(marker);
}

// The single click handler of both menus. The sender is an item made by BuildCurveMenus, whose Tag
// yields the command and its argument. The point commands act on MenuPoint, which PopupPointMenu
// sets before the menu opens, and each checks it again before saving an undo step, so a refused
// command leaves no step.
void TMEnvEditor::CurveMenuItemClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  const int32_t tag = CurveTagOf(item);
  switch (CurveCommandOf(item)) {
    case kCmOpen: OpenSaveStateFile(false); break;
    case kCmSave: OpenSaveStateFile(true); break;
    case kCmCopy: CopyStateMenuClick(); break;
    case kCmPaste: PasteStateMenuClick(); break;
    case kCmAnalyze: AnalyzeMenuClick(); break;
    case kCmReset:
      if (!fEnvelope) break;
      // The order used by the edits here: save the old state for undo, open the update, change,
      // recalculate, close. Saving after the change would make the undo step restore the new
      // state.
      SaveEnvelopeUndo("reset");
      BeginUpdate(MEUpdate_All);
      fEnvelope->Reset();
      fEnvelope->Recalculate();
      EndEnvelopeEdit();
      break;
    case kCmSmoothReset: EnvSmoothResetMenuClick(); break;
    case kCmUndo: Undo(); break;
    case kCmUndoBack: {
      // The captions are asked for again at the click, since they tell whether a step backwards
      // exists; if not, this falls back to the plain undo.
      std::string undo, back;
      GetUndoCaptions(undo, back);
      if (back.empty()) Undo();
      else UndoBack();
      break;
    }
    case kCmGradient:
      // Tag 0 flips the gradient and tag 1 the grid. For the grid the new setting is the opposite
      // of the present style: GridStyle 1 stores false.
      if (tag == 0) SetViewSetting("ViewGradient", !ViewSetting("ViewGradient"));
      else SetViewSetting("InvGrid", GridStyle != 1);
      InvalidateViews();
      break;
    case kCmLFOFlag: LFOFlagMenuClick(tag == 1); break;
    case kCmTool: CurveToolCommand(tag); break;
    case kCmDialog: RunCurveTool(tag); break;
    case kPtDelete:
      if (!fEnvelope || !fEnvelope->CanDeletePoint(MenuPoint)) break;
      SaveEnvelopeUndo("delete point");
      BeginUpdate(MEUpdate_Points);
      fEnvelope->DeletePoint(MenuPoint);
      // Done before the update closes, because removing a point can change how long the curve is.
      UpdateScrollRanges();
      EndUpdate(true);
      break;
    case kPtCurve:
    case kPtArp:
      if (!fEnvelope || !fEnvelope->IsPoint(MenuPoint)) break;
      SaveEnvelopeUndo(CurveCommandOf(item) == kPtCurve ? "change point curve" : "change point arp function");
      BeginUpdate(MEUpdate_Points);
      if (CurveCommandOf(item) == kPtCurve) {
        // Remembered so that points added or drawn later take the same shape; see AddCurvePoint
        // and CurveStrokeTo.
        LastCurveType = uint8_t(tag);
        fEnvelope->Points[size_t(MenuPoint)].CurveType = uint8_t(tag);
      } else {
        fEnvelope->Points[size_t(MenuPoint)].ArpBreak = uint8_t(tag);
      }
      fEnvelope->Recalculate();
      EndUpdate(true);
      break;
    case kPtSus: {
      if (!fEnvelope || !fEnvelope->IsPoint(MenuPoint)) break;
      SaveEnvelopeUndo("change point ADSR function");
      BeginUpdate(MEUpdate_Points);
      // Indexed by the item's tag in the order of the captions: decay, loop start, sustain. A
      // checked item puts the marker on this point, an unchecked one stores -1 for none. Checking
      // "Loop start" on point 3 gives LoopStartPoint = 3.
      int32_t* const markers[3] = {&fEnvelope->DecayPoint, &fEnvelope->LoopStartPoint, &fEnvelope->SustainPoint};
      *markers[tag] = item->Checked() ? MenuPoint : -1;
      // The direct write above bypasses the envelope's setter, so the loop pair is passed through
      // it here, before the recalculation.
      fEnvelope->SetLoop(fEnvelope->LoopStartPoint, fEnvelope->SustainPoint);
      fEnvelope->Recalculate();
      EndUpdate(true);
      break;
    }
    case kPtCopy:
      if (fEnvelope && fEnvelope->IsPoint(MenuPoint)) CopyValueToClipboard(fEnvelope->Points[size_t(MenuPoint)].Value);
      break;
    case kPtPaste: {
      double v = 0;
      // The clipboard is read last, and v counts only if that succeeds. Without a usable value
      // nothing is saved or changed.
      if (!fEnvelope || !fEnvelope->IsPoint(MenuPoint) || !GetClipboardNormValue(v)) break;
      SaveEnvelopeUndo("paste point value");
      BeginUpdate(MEUpdate_Points);
      fEnvelope->Points[size_t(MenuPoint)].Value = float(v);
      fEnvelope->Recalculate();
      EndUpdate(true);
      break;
    }
    default: break;
  }
}

// Closes an update the caller has opened with BeginUpdate, then refreshes: with a sample the
// selected amp envelope is selected again, otherwise the views are just invalidated.
void TMEnvEditor::EndEnvelopeEdit() {
  EndUpdate(false);
  if (fSample) SelectAmpEnvelope(SelectedAmp);
  else InvalidateViews();
}

void TMEnvEditor::CurveToolCommand(int32_t tag) {
  static const char* const kTexts[] = {"flip vertically",        "normalize levels", "smooth up abrupt changes",
                                       "turn all points smooth", "make all loop",    "insert point(s) at marker(s)"};
  // Keeps the tag inside kTexts, which is indexed before the switch could reject it.
  if (tag < 0 || tag > 5) return;
  // The step is left even without a curve: the history shows the command was given.
  SaveEnvelopeUndo(kTexts[tag], 0);
  if (!fEnvelope) return;
  TCustomMEnvelope& e = *fEnvelope;
  BeginUpdate(MEUpdate_All);
  switch (tag) {
    case 0: e.InvertValues(); break;
    case 1: e.ScaleValues(0, 1); break;
    case 2:
      e.EaseSteepSteps();
      e.Recalculate();
      // This call closes the update itself, hence the return: a break would reach EndEnvelopeEdit
      // and close it a second time.
      ReattachAndEndUpdate();
      return;
    case 3:
      for (TMEnvPoint& p : e.Points) {
        p.CurveType = kCurveSmooth;
        p.Tension = 0;
      }
      e.Recalculate();
      // The editor's defaults follow, so the next point added matches the smoothed curve instead
      // of bringing the old tension back.
      LastTension = 0;
      LastCurveType = kCurveSmooth;
      break;
    case 4:
      e.MakeAllLoop();
      e.Recalculate();
      break;
    case 5: {
      // Taken before the first split, so all markers are measured against the same length. On a
      // curve of length 8, markers at 2 and 10 give one split, at 2.
      const double end = e.GetLength();
      for (const TLocator& l : Locators)
        if (l.Kind == 0 && l.Start >= 0 && l.Start <= end) e.SplitAt(l.Start);
      e.Recalculate();
      break;
    }
    default: break;
  }
  EndEnvelopeEdit();
}

void TMEnvEditor::EnvSmoothResetMenuClick() {
  if (!fEnvelope) return;
  SaveEnvelopeUndo("prepare for smooth editing");
  TCustomMEnvelope& e = *fEnvelope;
  // The new curve is built in a clone, because the old one must stay intact while its values are
  // sampled. The result is copied back into the same object, and the clone is freed on return.
  std::unique_ptr<TCustomMEnvelope> copy = e.Clone();
  copy->Reset();
  const double length = e.Length != kFreeLength ? e.Length : e.GetLength();
  double step = TimeAxis.BeatSpan;
  // Curves shorter than four beats use the finer base step. With a beat of 1, length 3 takes
  // BaseStep, while length 16 keeps the beat and gets 17 positions, 0 to 16. The negated
  // comparison also catches a step that is not a number.
  if (length < 4 * step || !(step > 0)) step = TimeAxis.BaseStep;
  // With no usable step or too many of them, sampling is skipped and what remains is the reset
  // curve with smooth segments.
  if (step > 0 && length / step <= kSmoothEditingMaxPoints) {
    // The small term makes up for rounding in the division: 0.3 / 0.1 comes out just below 3 and
    // would otherwise lose its last step.
    const auto count = int32_t(std::floor(length / step + 1e-9));
    for (int32_t k = 0; k <= count; ++k) {
      const double t = k * step;
      // GetValueAt is relative to Center while points store absolute levels, so Center is added
      // back.
      const float v = float(e.GetValueAt(t) + e.Center);
      // The reset clone may already have a point at this time. It is given the sampled value, so
      // no second point lands on the same spot.
      const int32_t at = copy->FindPointAt(t);
      if (at >= 0) copy->Points[size_t(at)].Value = v;
      else copy->InsertPoint(t, v, 0);
    }
  }
  for (size_t i = 1; i < copy->Points.size(); ++i) copy->Points[i].CurveType = kCurveSmooth;
  copy->Recalculate();
  BeginUpdate(MEUpdate_All);
  CopyEnvelope(e, *copy);
  EndEnvelopeEdit();
}

void TMEnvEditor::LFOFlagMenuClick(bool frozen) {
  if (!fEnvelope || EditKind != 1) return;
  TCustomMEnvelope& e = *fEnvelope;
  if (!frozen) {
    SaveEnvelopeUndo("change bipolar LFO tension");
    BeginUpdate(MEUpdate_Global);
    // The item has flipped already, so checked means bipolar is wanted and the unipolar bit goes.
    // The cast is needed because ~ works on int.
    if (LFOBipolarTensionMenu->Checked()) e.SyncFlags &= uint8_t(~kSyncUnipolar);
    else e.SyncFlags |= kSyncUnipolar;
  } else {
    SaveEnvelopeUndo("change frozen LFO");
    BeginUpdate(MEUpdate_TempoBased | MEUpdate_Global);
    if (LFOFrozenMenu->Checked()) {
      // Freezing also makes the LFO global and presses that button so the panel agrees. Unfreezing
      // clears the frozen bit alone and leaves the LFO global.
      e.SyncFlags |= kSyncGlobal | kSyncFrozen;
      LFOGlobalBtn->SetDown(true);
    } else {
      e.SyncFlags &= uint8_t(~kSyncFrozen);
    }
  }
  e.Recalculate();
  UpdateTimeBase();
  // A flag given to the LFO switches it on, as its panel's controls do.
  e.Enabled = -1;
  LFOEnableBtn->SetDown(true);
  EndUpdate(true);
}

// ---- state files, the curve's clipboard and analysis ---------------------------------------

bool TMEnvEditor::OpenSaveStateFile(bool save) {
  if (!fEnvelope || fSample) return false;
  TCustomMEnvelope& e = *fEnvelope;
  // A reference: assigning to folder below remembers the directory for the next dialog of this
  // kind.
  std::string& folder = GetKindFolder();
  if (save) {
    TCurveFileDialog<TFavSaveDialog> d(this);
    d.Dialog.DefaultExt = ".tnv";
    d.Dialog.Filter = EnvelopeFileFilter;
    d.Dialog.InitialDir = folder;
    d.Dialog.Options = ofOverwritePrompt;
    if (!d.Execute()) return false;
    SaveLoadEnvelopeFile(e, d.Dialog.FileName, true);
    // Keeps the path up to and including the last slash: "/a/b/x.tnv" gives "/a/b/". Without a
    // slash, npos + 1 wraps to 0 and the folder becomes empty.
    folder = d.Dialog.FileName.substr(0, d.Dialog.FileName.find_last_of('/') + 1);
    return true;
  }
  // Previews overwrite the live curve while the dialog is open, so both the backup and the undo
  // step are taken before it opens. The previews themselves add no steps.
  const std::vector<uint8_t> backup = StateBytes(e);
  SaveEnvelopeUndo("load state", 0);
  TCurveFileDialog<TFavOpenDialog> d(this);
  d.Dialog.DefaultExt = ".tnv";
  d.Dialog.Filter = EnvelopeFileFilter;
  d.Dialog.InitialDir = folder;
  d.Dialog.Options = ofFileMustExist;
  // Used for previews and for the final choice. The error_code form keeps a bad path from
  // throwing, and a rejected file returns before the update opens, leaving the curve as it was.
  const auto load = [this](const std::string& name) {
    std::error_code ec;
    if (!IsEnvelopeStateFile(name) || !std::filesystem::is_regular_file(name, ec)) return false;
    BeginUpdate(MEUpdate_All);
    SaveLoadEnvelopeFile(*fEnvelope, name, false);
    ReattachAndEndUpdate();
    return true;
  };
  // Each file picked is tried on the curve at once.
  struct TPreview {
    TFavOpenDialog* Dialog;
    std::function<bool(const std::string&)> Load;
    void Changed(TObject*) {
      const std::string text = Dialog->GetFileNameText();
      if (text.empty()) return;
      // The dialog's text can be a full path or a bare name: "a.tnv" in folder "/env" becomes
      // "/env/a.tnv". The result is ignored, so a file that cannot be loaded leaves the previous
      // preview in place.
      Load(text.front() == '/' ? text : Dialog->GetFolderPath() + "/" + text);
    }
  } preview{&d.Dialog, load};
  // The handler points at a local object, so it must not fire after this function returns.
  d.Dialog.OnSelectionChange = MakeNotify<&TPreview::Changed>(&preview);
  if (!d.Execute()) {
    // Cancelled: the previews are taken back; the undo step stays.
    BeginUpdate(MEUpdate_All);
    ReadStateBytes(e, backup);
    ReattachAndEndUpdate();
    return false;
  }
  // Loaded again even if it was previewed, since the accepted name need not be the one previewed
  // last.
  const bool ok = load(d.Dialog.FileName);
  folder = d.Dialog.FileName.substr(0, d.Dialog.FileName.find_last_of('/') + 1);
  return ok;
}

void TMEnvEditor::CopyStateMenuClick() {
  if (!fEnvelope) return;
  TMemoryStream& m = CurveClipboard();
  m.Clear();
  fEnvelope->Write(m);
}

bool TMEnvEditor::CanPasteState() const {
  TMemoryStream& m = CurveClipboard();
  // At least four bytes are needed for the class id read below; a size of 0, before any copy,
  // fails here too.
  if (!fEnvelope || m.Size() <= 3) return false;
  int32_t id = 0;
  std::memcpy(&id, m.Memory(), sizeof id);
  // A state fits only a curve of the class that wrote it, so the id at its start must match.
  return id == fEnvelope->ClassID;
}

void TMEnvEditor::PasteStateMenuClick() {
  if (!CanPasteState()) return;
  SaveEnvelopeUndo("paste state", 0);
  BeginUpdate(MEUpdate_All);
  TMemoryStream& m = CurveClipboard();
  // Copying and an earlier paste both leave the position past the data; rewinding lets one copy be
  // pasted repeatedly.
  m.SetPosition(0);
  fEnvelope->Serialize(m, false);
  ReattachAndEndUpdate();
}

bool TMEnvEditor::AnalyzeMenuClick() {
  if (!fEnvelope) return false;
  TCurveFileDialog<TFavOpenDialog> d(this);
  d.Dialog.DefaultExt = ".wav";
  d.Dialog.Filter = EditorLoadFilter;
  d.Dialog.FilterIndex = 7;
  d.Dialog.Options = ofFileMustExist;
  if (!d.Execute()) return false;
  // Saved here because AnalyzeAudioFile saves no step of its own. It comes after the dialog, so
  // cancelling leaves no step.
  SaveEnvelopeUndo("analyze audio file", 0);
  return AnalyzeAudioFile(d.Dialog.FileName);
}

bool TMEnvEditor::AnalyzeAudioFile(const std::string& fileName) {
  if (!fEnvelope) return false;
  TWaitCursorScope wait;
  TWAVSample sample;
  try {
    // A nonzero result, an empty sample and an exception all count as the same failure, and all
    // are met before the curve is touched.
    if (LoadSampleFile(sample, fileName) != 0 || sample.Length <= 0) return false;
  } catch (const std::exception&) {
    return false;
  }
  std::unique_ptr<TCustomMEnvelope> clone = fEnvelope->Clone();
  // Short sounds give their waveform, longer ones their level contour.
  if (sample.Length >= sample.MsToSamples(50)) clone->BuildFromSample(sample, 0, 150, 5);
  else clone->BuildFromSample(sample, 1 | 2, 0, 0);
  BeginUpdate(MEUpdate_All);
  CopyEnvelope(*fEnvelope, *clone);
  ReattachAndEndUpdate();
  DoShowHint("");
  return true;
}

bool TMEnvEditor::TranslateScore(const std::string& fileName) {
  auto* e = dynamic_cast<TMEnvelope*>(fEnvelope);
  if (!e) return false;
  TWaitCursorScope wait;
  TMidiStream song;
  try {
    if (!song.LoadFromFile(fileName)) return false;
  } catch (const std::exception&) {
    return false;
  }
  // Opened after the file has loaded, so the failure returns above leave no update open. No undo
  // step is saved here.
  BeginUpdate(MEUpdate_All);
  if (song.GetTrackCount() > 0) {
    // Times become quarter notes: with a division of 96, tick 144 is 1.5. The lower limit of 1
    // prevents a division by zero.
    const double ticksPerQuarter = std::max<int32_t>(song.Division, 1);
    e->ClearPoints();
    // In a format 1 file the first track conventionally holds tempo and other song data, so the
    // notes are taken from the second.
    const TMidiTrack* track = song.GetTracks(song.Format == 1 && song.GetTrackCount() >= 2 ? 1 : 0);
    const bool semitones = LevelAxis.BeatEvery == 12;
    for (int32_t i = 0; track && i < track->GetEventCount(); ++i) {
      const auto* ev = dynamic_cast<const TChannelEvent*>(track->GetEvents(i));
      // Keeps note-ons of the first channel. A note-on with velocity 0 is a note-off in MIDI and
      // is skipped.
      if (!ev || ev->Status != 0x90 || ev->Channel != 0 || ev->Data2 == 0) continue;
      const double t = ev->Time / ticksPerQuarter;
      if (semitones) {
        // Note 60 sits at 0.5 and a semitone is 1/120, so note 72 gives 0.6. Notes beyond the
        // curve's range are held at its limits.
        const double v = std::clamp((ev->Data1 - 60) / 120.0 + 0.5, e->MinValue, e->MaxValue);
        e->Points[size_t(e->AddPointAt(t, float(v), 0))].CurveType = kCurveHold;
      } else {
        // A gate: down just before the note, up at it.
        if (t > 0) e->AddPointAt(t, 0, 0);
        e->AddPointAt(t, 1, 0);
      }
    }
  }
  if (e->Points.empty()) e->Reset();
  // The first note may start later than 0, but the curve needs a point at its start.
  if (e->FindPointAt(0) < 0) e->InsertPoint(0, e->GetResetValue(), 0);
  e->SustainPoint = -1;
  e->SyncFlags |= kSyncTempo | kSyncGlobal;
  e->RemoveRedundantPoints();
  e->Recalculate();
  ReattachAndEndUpdate();
  return true;
}

// ---- the point menu ------------------------------------------------------------------------

void TMEnvEditor::PointMenuPopup(TObject*) {
  TCustomMEnvelope* e = fEnvelope;
  // PopupPointMenu has set MenuPoint by now. Shown numbers count from 1: index 2 of five points
  // reads "Point 3/5".
  const int32_t p = MenuPoint;
  if (!e || !e->IsPoint(p)) return;
  PointSepMenu->SetCaption("-Point " + std::to_string(p + 1) + "/" + std::to_string(e->Points.size()));
  PtDeleteMenu->SetEnabled(e->CanDeletePoint(p));
  // The first point ends no segment: it has no shape.
  for (size_t type = 0; type < PtCurveMenus.size(); ++type) {
    PtCurveMenus[type]->SetEnabled(p > 0);
    PtCurveMenus[type]->SetChecked(p > 0 && e->Points[size_t(p)].CurveType == type);
  }
  const bool markers = (e->Flags & kEnvAllowLoop) != 0;
  PtSusMenus[0]->SetChecked(e->DecayPoint == p);
  PtSusMenus[1]->SetChecked(e->LoopStartPoint == p);
  PtSusMenus[2]->SetChecked(e->SustainPoint == p);
  // Decay and loop start must lie before the sustain point, and sustain after both. A missing
  // marker is -1 and blocks nothing. With decay 1, loop start 2 and sustain 5, point 3 may take
  // any of them, while point 5 offers sustain alone.
  const bool beforeSustain = e->SustainPoint < 0 || p < e->SustainPoint;
  PtSusMenus[0]->SetEnabled(beforeSustain);
  PtSusMenus[1]->SetEnabled(beforeSustain);
  PtSusMenus[2]->SetEnabled(p > e->DecayPoint && p > e->LoopStartPoint);
  PtSusMenus[0]->SetVisible(markers && (e->Flags & kEnvAllowDecay));
  PtSusMenus[1]->SetVisible(markers);
  PtSusMenus[2]->SetVisible(markers);
  PtADSRHeadingMenu->SetVisible(markers);
  const bool arp = (e->Flags & kEnvKeepArpBreaks) != 0;
  PtArpHeadingMenu->SetVisible(arp);
  for (size_t i = 0; i < PtArpMenus.size(); ++i) {
    PtArpMenus[i]->SetVisible(arp);
    PtArpMenus[i]->SetChecked(e->Points[size_t(p)].ArpBreak == i);
  }
  bool found = false;
  // PasteValueCaption also reports through found whether there is a value to paste, so the caption
  // is set first.
  PtPasteValueMenu->SetCaption(PasteValueCaption(found));
  PtPasteValueMenu->SetEnabled(found);
}

void TMEnvEditor::PopupPointMenu(int32_t point) {
  // VisPoints dates from the last layout and can differ in size from the curve, so the index is
  // checked against both.
  if (!fEnvelope || !fEnvelope->IsPoint(point) || size_t(point) >= VisPoints.size()) return;
  MenuPoint = point;
  const TMEnvVisPoint& v = VisPoints[size_t(point)];
  const TPoint at = EnvVisual->ClientToScreen({int32_t(std::lround(v.X)) + 2, int32_t(std::lround(v.Y)) + 2});
  PointMenu->PopupAt(at.X, at.Y, nullptr, EnvVisual);
  // The menu may have moved or removed the point: what lies under the pointer counts again.
  TPoint cursor;
  if (GetCursorPos(cursor)) {
    const TPoint c = EnvVisual->ScreenToClient(cursor);
    HitTestPoints(c.X, c.Y);
  }
}

}  // namespace kw
