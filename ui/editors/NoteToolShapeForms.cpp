/*
 * Builds the dialogs of five note reshaping tools and connects their controls to the routines that
 * change the notes. A constructor lays out the controls and ends with FormCreate; ReadControls
 * copies their values into S where a tool has one, and Transform hands the settings to a routine
 * such as StrumNotes or LimitKeys with the ID range and selection mask. The range and flip bounds
 * are measured on the snapshot, not on previewed notes. Level scaling overrides Apply instead,
 * because it can also work on automation events, and does the restore, undo and scaling itself
 * under the song lock.
 */
#include "ui/editors/NoteToolShapeForms.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteTools.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteToolForms.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// Loads or saves the controls in SettingControls under the tool's own section, passing the last
// index rather than the count. Without a settings store the controls keep the values they have.
void LoadSaveAll(TPRBaseToolForm& f, bool save) {
  if (SettingsStore)
    LoadOrSaveControl(f.SettingControls, int32_t(f.SettingControls.size()) - 1, SettingsStore, save,
                      f.SettingsSection());
}

// The event lane shows velocities (the piano roll's).
void ShowVelocityLane(TEventEditForm* editor) {
  if (editor && editor->EventLane && editor->Kind == kPianoRoll) editor->EventLane->SelectNoteColumn(tlVelocity);
}

}  // namespace

TPRBaseToolForm* CreateShapeTool(TEventEditForm* editor, int32_t tool) {
  if (!editor) return nullptr;
  // Level scaling is tested before the piano roll check because it also works on the events of
  // other editors. The four tools in the switch need a piano roll.
  if (tool == ntLevelScale) return new TPRLevelScaleForm(Application, editor);
  if (editor->Kind != kPianoRoll) return nullptr;
  switch (tool) {
    case ntStrum: return new TPRStrumForm(Application, editor);
    case ntKeyLimit: return new TPRKeyLimitForm(Application, editor);
    case ntFlip: return new TPRFlipForm(Application, editor);
    case ntClaw: return new TPRTripletForm(Application, editor);
    default: return nullptr;
  }
}

// ---- strumizer ------------------------------------------------------------------------------

TPRStrumForm::TPRStrumForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRStrumForm", "Piano roll - strumizer", "strum"),
      WorkNotes(std::make_unique<TNoteRecChannel>()) {
  StartBtn = AddBox("StartBtn", "Start", true, "|Enable start");
  NewControlRow();
  StartSWheel = AddWheel("StartSWheel", "Time", -1024, 1024, 0, "Time");
  StartTWheel = AddWheel("StartTWheel", "Tension", -128, 128, 0, "Tension");
  VelSWheel = AddWheel("VelSWheel", "Velocity", -1024, 1024, 0, "Velocity");
  VelTWheel = AddWheel("VelTWheel", "Tension", -128, 128, 0, "Tension");
  NewControlRow();
  LeaveEndBox = AddBox("LeaveEndBox", "Preserve end", false, "|Preserve end");
  AheadBox = AddBox("AheadBox", "Trigger ahead", false, "|Trigger ahead");
  NewControlRow();
  EndBtn = AddBox("EndBtn", "End", true, "|Enable end");
  NewControlRow();
  EndSWheel = AddWheel("EndSWheel", "Time", -1024, 1024, 0, "Time");
  EndTWheel = AddWheel("EndTWheel", "Tension", -128, 128, 0, "Tension");
  NewControlRow();
  PreSliceBox = AddBox("PreSliceBox", "Chop chords", false, "|Chop chords");
  DirSwapBox = AddBox("DirSwapBox", "Alternate direction", false, "|Flip direction on each strum");
  // The six wheels go through WheelChange rather than straight to ControlChange, so that turning
  // one can also tick its section's box.
  for (TVectorWheel* w : {StartSWheel, StartTWheel, VelSWheel, VelTWheel, EndSWheel, EndTWheel})
    w->OnChange = MakeNotify<&TPRStrumForm::WheelChange>(this);
  // FormCreate comes last, once the controls exist, and the other constructors here keep the same
  // order, so a new control belongs above it.
  FormCreate();
}

void TPRStrumForm::LoadSaveSettings(bool save) { LoadSaveAll(*this, save); }

void TPRStrumForm::ResetControls() {
  // The wheels are zeroed before the boxes are set, so the boxes have the last word even if a
  // wheel change ticks Start or End on the way.
  for (TVectorWheel* w : {StartSWheel, StartTWheel, VelSWheel, VelTWheel, EndSWheel, EndTWheel}) w->SetValueProp(0);
  for (TVectorCheckBox* b : {LeaveEndBox, AheadBox, PreSliceBox, DirSwapBox}) b->SetChecked(false);
  StartBtn->SetChecked(true);
  EndBtn->SetChecked(true);
}

// Until Ready is set, a wheel change is passed on without ticking a box, so a value set while the
// dialog is being built does not switch a section on.
void TPRStrumForm::WheelChange(TObject* sender) {
  // Turning a wheel switches its section on.
  if (Ready) {
    // Two wheels belong to the end section; the other four, velocity included, belong to the start
    // section. The box is ticked before ControlChange so that the settings read from there on have
    // the section on.
    if (sender == EndSWheel || sender == EndTWheel) EndBtn->SetChecked(true);
    else StartBtn->SetChecked(true);
  }
  ControlChange(sender);
}

void TPRStrumForm::ReadControls() {
  S.Start = StartBtn->Checked();
  S.StartStrength = StartSWheel->Value();
  S.StartTension = StartTWheel->Value();
  S.VelStrength = VelSWheel->Value();
  S.VelTension = VelTWheel->Value();
  S.LeaveEnd = LeaveEndBox->Checked();
  S.Ahead = AheadBox->Checked();
  S.End = EndBtn->Checked();
  S.EndStrength = EndSWheel->Value();
  S.EndTension = EndTWheel->Value();
  S.ChopChords = PreSliceBox->Checked();
  S.Alternate = DirSwapBox->Checked();
  for (TControl* c : {static_cast<TControl*>(StartSWheel), static_cast<TControl*>(VelSWheel),
                      static_cast<TControl*>(LeaveEndBox), static_cast<TControl*>(AheadBox)})
    c->SetEnabled(S.Start);
  EndSWheel->SetEnabled(S.End);
  // A tension wheel is usable only while its section is on and its strength is not zero: with
  // Start ticked, a start time of 0 greys the first tension wheel and -200 enables it.
  StartTWheel->SetEnabled(S.Start && S.StartStrength != 0);
  VelTWheel->SetEnabled(S.Start && S.VelStrength != 0);
  EndTWheel->SetEnabled(S.End && S.EndStrength != 0);
  // Start covers the velocity wheels too, so the lane turns to velocities to show what they
  // change. Ready keeps the lane alone while the dialog is being built.
  if (Ready && S.Start) ShowVelocityLane(Editor);
}

void TPRStrumForm::ShowValueHint(TObject* sender) {
  auto* w = dynamic_cast<TVectorWheel*>(sender);
  if (!w || !MainForm) return;
  if (w == StartSWheel || w == EndSWheel) {
    // The time wheels follow an exponential curve from 0 at rest to 1 at full travel, scaled to 32
    // ticks for the start and two steps for the end. The end wheel at 512 gives (51^0.5 - 1) / 50,
    // about 0.123; times two steps that is 0.246 step, shown as 12 forty-eighths. The direction is
    // dropped, so -512 gives the same hint.
    const double unit = w == StartSWheel ? 32.0 : 2.0 * TicksPerStep;
    const double step = (std::pow(51.0, std::abs(w->Value()) / 1024.0) - 1) / 50 * unit;
    MainForm->ShowTimeHint("", RoundClampInt32(step * 48 / std::max(TicksPerStep, 1)));
  } else {
    // Tension and velocity are shown as a share of the wheel's own maximum: 64 on a tension wheel
    // of 128 is half.
    MainForm->ShowPercentHint("", w->Value(), w->Max());
  }
}

bool TPRStrumForm::Transform(TNoteRecChannel& notes) {
  // The snapshot and WorkNotes are dereferenced here, so a snapshot must exist before Transform
  // runs. WorkNotes is created once with the form and handed over again on each run.
  StrumNotes(notes, *SnapshotNotes, *WorkNotes, IdLow(), uint8_t(SelectionMask), S, TicksPerStep);
  return true;
}

// ---- limiter / transposer -------------------------------------------------------------------

TPRKeyLimitForm::TPRKeyLimitForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRKeyLimitForm", "Piano roll - limiter / transposer", "key limiting") {
  AddLabel("KeyLabel", "Key / scale");
  KeySelect = AddSelect("KeySelect", {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 0);
  KeySelect->SetHint("|Base key");
  // "(none)" sits ahead of the names, so list positions differ from the indices of ChordNames;
  // ReadControls converts them with ChordOfSelectItem.
  std::vector<const char*> chords = {"(none)"};
  for (const std::string& name : ChordNames) chords.push_back(name.c_str());
  ChordSelect = AddSelect("ChordSelect", chords, 0);
  ChordSelect->SetHint("|Snapping to chord");
  SetChordCategories(ChordSelect);
  NewControlRow();
  AddLabel("SnapLabel", "Snap");
  SnapSelect = AddSelect("SnapSelect", {"Above", "Under", "Alternate"}, 0);
  WrapBox = AddBox("WrapBox", "Wrap to bottom", false, "|Wrap notes to top / bottom");
  NewControlRow();
  KBBox = new TQuickLabel(this);
  KBBox->SetName("KBBox");
  KBBox->SetOptions(loTransparent);
  KBBox->SetCaption("Keyboard range / transpose");
  PlaceControl(KBBox, 320, 20);
  NewControlRow();
  MIDIKb = new TQuickVectorMIDIKb(this);
  MIDIKb->SetName("MIDIKb");
  MIDIKb->WhiteWidth = 7;
  MIDIKb->BlackWidth = 5;
  MIDIKb->SetMinKey(0);
  // Keys 0 to 131 are eleven octaves of 12. The clamps on the range and the middle key in this
  // form repeat these limits, so they have to change together.
  MIDIKb->SetMaxKey(131);
  MIDIKb->GutterSize = 12;
  MIDIKb->SetHint("|Select range & offset");
  MIDIKb->OnLayerChange = MakeEvent<&TPRKeyLimitForm::MIDIKbLayerChange>(this);
  MIDIKb->OnNoteOn = MakeEvent<&TPRKeyLimitForm::MIDIKbNoteOn>(this);
  // Eleven octaves hold 77 white keys, 539 pixels at 7 each, so this width depends on both
  // WhiteWidth and the key range.
  PlaceControl(MIDIKb, 77 * 7, 56);
  MIDIKb->FitToRange();
  FormCreate();
}

int32_t TPRKeyLimitForm::LowKey() const { return std::clamp(MIDIKb->LayerMinKey(), 0, 131); }
int32_t TPRKeyLimitForm::HighKey() const { return std::clamp(MIDIKb->LayerMaxKey(), 0, 131); }

void TPRKeyLimitForm::Snapshot() {
  // The base call fills SnapshotNotes, so it has to come before the bounds are measured.
  TPRBaseToolForm::Snapshot();
  const TFlipBounds b = SnapshotNotes ? FlipBoundsOf(*SnapshotNotes, IdLow(), IdHigh(), uint8_t(SelectionMask))
                                      : TFlipBounds();
  // Selected notes from key 48 to 67 give the range 48..67; with no such notes it is the full
  // keyboard. ResetControls returns to these two fields. A new snapshot also overwrites the range
  // and middle key then set on the keyboard.
  fNotesLow = b.Any() ? std::clamp(b.LowKey, 0, 131) : 0;
  fNotesHigh = b.Any() ? std::clamp(b.HighKey, 0, 131) : 131;
  SetKeys(fNotesLow, fNotesHigh, 60);
}

void TPRKeyLimitForm::SetKeys(int32_t low, int32_t high, int32_t mid) {
  low = std::clamp(low, 0, 131);
  // High is clamped against the already clamped low, so a reversed pair collapses to one key: 60
  // and 40 become 60..60. Out of range values such as -5 and 200 become 0..131.
  high = std::clamp(high, low, 131);
  // The full range is kept as no layer at all, not as a layer over the whole keyboard.
  if (low == 0 && high == 131) MIDIKb->ClearLayer();
  else {
    MIDIKb->SetLayerKey(0, low);
    MIDIKb->SetLayerKey(1, high);
  }
  MIDIKb->SetMiddleNote(std::clamp(mid, 0, 131));
}

void TPRKeyLimitForm::LoadSaveSettings(bool save) {
  LoadSaveAll(*this, save);
  if (!SettingsStore) return;
  const std::string section = SettingsSection();
  if (save) {
    SettingsStore->WriteInteger(section, "MinKey", LowKey());
    SettingsStore->WriteInteger(section, "MaxKey", HighKey());
    SettingsStore->WriteInteger(section, "MidKey", MIDIKb->MiddleNote());
  } else {
    // The present values serve as defaults, so an entry missing from the store leaves its setting
    // alone. The three reads are done before SetKeys changes the keyboard, and SetKeys clamps what
    // they return.
    SetKeys(SettingsStore->ReadInteger(section, "MinKey", LowKey()),
            SettingsStore->ReadInteger(section, "MaxKey", HighKey()),
            SettingsStore->ReadInteger(section, "MidKey", MIDIKb->MiddleNote()));
  }
}

void TPRKeyLimitForm::ResetControls() {
  KeySelect->SetValueProp(0);
  ChordSelect->SetValueProp(0);
  SnapSelect->SetValueProp(0);
  WrapBox->SetChecked(false);
  SetKeys(fNotesLow, fNotesHigh, 60);
}

void TPRKeyLimitForm::ReadControls() {
  S.Root = std::clamp(KeySelect->Value(), 0, 11);
  S.Chord = ChordOfSelectItem(ChordSelect->Value());
  S.Snap = SnapSelect->Value();
  S.Wrap = WrapBox->Checked();
  S.LowKey = LowKey();
  S.HighKey = HighKey();
  S.MidKey = MIDIKb->MiddleNote();
  // The caption is made from S, so the label shows the same range and middle key that LimitKeys
  // gets.
  KBBox->SetCaption(KeyLimitCaption(S.LowKey, S.HighKey, S.MidKey, 0, 131));
}

void TPRKeyLimitForm::MIDIKbLayerChange(TObject*) { ControlChange(nullptr); }

void TPRKeyLimitForm::MIDIKbNoteOn(TObject*, int32_t note, int32_t) {
  // A key played on the keyboard becomes the middle key. It is set before ControlChange so that
  // ReadControls picks up the new one.
  MIDIKb->SetMiddleNote(std::clamp(note, 0, 131));
  ControlChange(nullptr);
}

bool TPRKeyLimitForm::Transform(TNoteRecChannel& notes) {
  LimitKeys(notes, IdLow(), IdHigh(), uint8_t(SelectionMask), S);
  return true;
}

// ---- score flipper --------------------------------------------------------------------------

TPRFlipForm::TPRFlipForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRFlipForm", "Piano roll - score flipper", "score flipping") {
  FHBox = AddBox("FHBox", "Flip horizontally", true, "");
  FVBox = AddBox("FVBox", "Flip vertically", false, "");
  NewControlRow();
  FHPBox = AddBox("FHPBox", "Preserve start times", true, "");
  FormCreate();
}

void TPRFlipForm::Snapshot() {
  TPRBaseToolForm::Snapshot();
  // Bounds are taken from the notes as they were, so they stay put while the options change. With
  // no notes to measure they are empty and HasWork reports nothing to do.
  Bounds = SnapshotNotes ? FlipBoundsOf(*SnapshotNotes, IdLow(), IdHigh(), uint8_t(SelectionMask)) : TFlipBounds();
}

void TPRFlipForm::LoadSaveSettings(bool save) { LoadSaveAll(*this, save); }

void TPRFlipForm::ResetControls() {
  // The horizontal flip is the default in a dialog of its own; hosted in another form, a reset
  // leaves both flips off.
  FHBox->SetChecked(HostForm == nullptr);
  FHPBox->SetChecked(true);
  FVBox->SetChecked(false);
}

void TPRFlipForm::ReadControls() { FHPBox->SetEnabled(FHBox->Checked()); }

bool TPRFlipForm::Transform(TNoteRecChannel& notes) {
  FlipNotes(notes, IdLow(), IdHigh(), uint8_t(SelectionMask), Bounds, FHBox->Checked(), FVBox->Checked(),
            FHPBox->Checked());
  return true;
}

// ---- level scaling --------------------------------------------------------------------------

TPRLevelScaleForm::TPRLevelScaleForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRLevelScaleForm", "Piano roll - level scaling", "level scaling") {
  CenterWheel = AddWheel("CenterWheel", "Center", 0, 8192, 0, "Center");
  CenterWheel->SetRulerStepValues({2048, 4096, 6144}, -1);
  MulWheel = AddWheel("MulWheel", "Multiply", -16384, 16384, 8192, "Multiply");
  MulWheel->SetRulerStepValues({-14336, -12288, -10240, -8192, -6144, -4096, -2048, 0, 2048, 4096, 6144, 8192,
                                10240, 12288, 14336},
                               -1);
  OfsWheel = AddWheel("OfsWheel", "Offset", -8192, 8192, 0, "Offset");
  OfsWheel->SetRulerStepValues({-6144, -4096, -2048, 0, 2048, 4096, 6144}, -1);
  TensionWheel = AddWheel("TensionWheel", "Tension", -8192, 8192, 0, "Tension");
  if (Editor) {
    // The mode is fixed at opening: events if the editor is no piano roll or shows no note column
    // (NoteColumn below 0), note levels otherwise. A negative EventId later makes Apply restore
    // the events without scaling them.
    EventMode = Editor->Kind != kPianoRoll || Editor->NoteColumn < 0;
    if (EventMode) {
      SetCaption("Events - level scaling");
      EventId = Editor->EventLane ? Editor->EventLane->LowID : -1;
      if (Editor->LaneEvents) {
        // This copy is the snapshot of event mode. Scaling starts from it on each run, so repeated
        // previews do not pile up.
        EventCopy = std::make_unique<TCtrlRecChannel>();
        EventCopy->Assign(Editor->LaneEvents);
      }
    }
    // A lane around a middle (pan, the modulations, fine pitch) scales around its middle.
    if (Editor->EventLane && Editor->EventLane->LaneBipolar) fCenterDefault = 4096;
  }
  CenterWheel->SetDefaultValue(fCenterDefault);
  FormCreate();
}

void TPRLevelScaleForm::LoadSaveSettings(bool save) {
  LoadSaveAll(*this, save);
  // In a dialog of its own, loading puts the center back to this lane's default, 0 or 4096,
  // because a stored center may come from another kind of lane. A hosted tool keeps the loaded
  // one.
  if (!save && !HostForm) CenterWheel->SetValueProp(fCenterDefault);
}

void TPRLevelScaleForm::ResetControls() {
  CenterWheel->SetValueProp(fCenterDefault);
  MulWheel->SetValueProp(8192);
  OfsWheel->SetValueProp(0);
  TensionWheel->SetValueProp(0);
}

void TPRLevelScaleForm::ReadControls() {
  S.Center = CenterWheel->Value();
  S.Mul = MulWheel->Value();
  S.Offset = OfsWheel->Value();
  S.Tension = TensionWheel->Value();
}

void TPRLevelScaleForm::ShowValueHint(TObject* sender) {
  auto* w = dynamic_cast<TVectorWheel*>(sender);
  if (!w || !MainForm || !Ready) return;
  // The base is 8192 for all four wheels, so Multiply at 16384 is 200 percent and a Center of 4096
  // is 50.
  MainForm->ShowPercentHint("", w->Value(), 8192);
}

void TPRLevelScaleForm::Apply(bool apply, bool undo) {
  if (!Editor || !Editor->EventLane) return;
  const TEventPanel_EE& lane = *Editor->EventLane;
  if (EventMode) {
    if (!Editor->LaneEvents || !EventCopy) return;
    {
      TSongLockScope lock;
      // With apply false this restore is all that happens to the events, which takes a preview
      // back.
      Editor->LaneEvents->Assign(EventCopy.get());
      if (apply && EventId >= 0) {
        // Undo is saved after the restore and before the scaling, so it records the state from
        // before the tool and not a preview.
        if (undo) SaveUndo(Editor->UndoPrefix + ToolText, ukPatternCtrl);
        const bool range = Editor->TimeSelEnd() > Editor->TimeSelStart();
        // An empty time selection puts no limit on time: the bounds become the lowest and highest
        // int32 values.
        ScaleEventLevels(*Editor->LaneEvents, EventId, range ? Editor->TimeSelStart() : INT32_MIN,
                         range ? Editor->TimeSelEnd() : INT32_MAX, lane.LaneMin, lane.LaneMax, lane.LaneIsFloat, S);
      }
    }
    AfterApply(false);
    return;
  }
  TNoteRecChannel* notes = Editor->GridNotes;
  if (!notes || !SnapshotNotes) return;
  {
    TSongLockScope lock;
    notes->Assign(SnapshotNotes.get());
    if (apply) {
      if (undo) SaveUndo(Editor->UndoPrefix + ToolText, Editor->NoteUndoKind);
      SetEventIdFilter(IdLow(), IdHigh());
      // The column is read anew on each run although the mode was fixed at opening, so the clamp
      // holds one that has since gone negative or too high within the tool's levels.
      const int level = std::clamp(Editor->NoteColumn, 0, kToolLevels - 1);
      ScaleNoteLevels(*notes, IdLow(), IdHigh(), uint8_t(SelectionMask), level, lane.LaneMin, lane.LaneMax, S);
    }
  }
  AfterApply(false);
}

// ---- claw machine ---------------------------------------------------------------------------

TPRTripletForm::TPRTripletForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRTripletForm", "Piano roll - claw machine", "tripletizing") {
  AddLabel("UnitLabel", "Period");
  UnitSelect = AddSelect("UnitSelect", {"Beat", "2 beats", "4 beats", "8 beats", "16 beats"}, 0);
  NewControlRow();
  AddLabel("TrashLabel", "Trash every");
  TrashSelect = AddSelect(
      "TrashSelect", {"1/4", "2/4", "3/4", "4/4", "-", "1/3", "2/3", "3/3", "-", "1/2", "2/2", "-", "(none)"}, 0);
  NewControlRow();
  StretchBox = AddBox("StretchBox", "Stretch to compensate", true, "");
  DelShortBox = AddBox("DelShortBox", "Remove short notes", true, "");
  NewControlRow();
  TimeDistWheel = AddWheel("TimeDistWheel", "Time dist", -1024, 1024, 0, "|Time distortion");
  FormCreate();
}

void TPRTripletForm::LoadSaveSettings(bool save) { LoadSaveAll(*this, save); }

void TPRTripletForm::ResetControls() {
  UnitSelect->SetValueProp(0);
  // Item 3, counted from zero, is "4/4".
  TrashSelect->SetValue(3, true);
  TimeDistWheel->SetValueProp(0);
  StretchBox->SetChecked(true);
  DelShortBox->SetChecked(true);
}

void TPRTripletForm::ReadControls() {
  static constexpr int32_t kBeats[5] = {1, 2, 4, 8, 16};
  // The table follows the order of the Period list: with SongPPQ at 96, "4 beats" gives 96 * 4 =
  // 384 ticks. The clamp keeps an item number outside the list from reading past the five entries.
  S.Period = SongPPQ * kBeats[std::clamp(UnitSelect->Value(), 0, 4)];
  // Both S.Part and S.Parts come from the chosen item number, so the order of the Trash list and
  // this conversion have to stay in step.
  ClawTrashParts(TrashSelect->Value(), S.Part, S.Parts);
  S.Stretch = StretchBox->Checked();
  S.DeleteShort = DelShortBox->Checked();
  S.TimeDist = TimeDistWheel->Value();
}

bool TPRTripletForm::Transform(TNoteRecChannel& notes) {
  ClawNotes(notes, IdLow(), IdHigh(), uint8_t(SelectionMask), S, MinNoteLength);
  return true;
}

}  // namespace kw
