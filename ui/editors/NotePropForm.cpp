/*
 * Runs a modal dialog for the piano roll that edits either one note or the levels of two or more
 * selected notes. The controls hold the pending values while the note copied at opening stays as
 * it was, so the song is written only after the dialog ends with mrOk. For one note, DialogNote
 * builds the edited note from that copy and the controls, for the preview as well as for the final
 * write. For a selection, ApplyToSelected changes each note relative to its own levels. The write
 * comes after the undo step is saved and happens under the song lock.
 */
#include "ui/editors/NotePropForm.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/EngineLocks.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "midi/LiveNotes.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "song/NoteTools.h"
#include "song/PositionTexts.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// The index is the lane number, shared with kWheelMax, LevelWheels, NoteParamLanes and NoteLevel,
// so a reordering here has to be made in all of them.
constexpr const char* kLevelNames[6] = {"PanWheel", "VolWheel", "RelWheel", "FCutWheel", "FResWheel", "PitchWheel"};
// The dialog's wheels reach one past the modulation bytes' top (256 shows as 255).
constexpr int32_t kWheelMax[6] = {128, 128, 128, 256, 256, 240};
// The caption's note mark, a glyph of the program's glyph font.
constexpr const char* kNoteGlyph = "\xEE\x90\x89";
constexpr int32_t kTimeFieldWidth = 96, kTimeFieldHeight = 20, kTimeDragSpeed = 4;

uint8_t LevelOf(const TNoteEvent& n, int lane) { return NoteLevel(n, lane); }

}  // namespace

TPRNotePropForm::TPRNotePropForm(TComponent* owner, TEventEditForm* editor, const TNoteEvent* note)
    : TPRBaseToolForm(owner, editor, "PRNotePropForm", "Note properties - ", "note properties edit") {
  // A null note means selection mode. The time, length, slide, porta and colour controls are then
  // not created, so code that both modes reach has to test for them first.
  SelectionMode = note == nullptr;
  if (note) Note = *note;
  // The time unit follows the main window's time display: beats or steps.
  BeatUnit = TimeDisplayMiddleIsBeat;
  // At least 1, because TimeText divides by it.
  Unit = std::max(BeatUnit ? TicksPerBeat : TicksPerStep, 1);
  UnitsPerBar = std::max(TicksPerBar / Unit, 1);
  const std::string format = BeatUnit ? "bar:beat:tick" : "bar:step:tick";
  if (!SelectionMode) {
    TimeSelect = new TVectorMultiDigiWheel(this);
    LengthSelect = new TVectorMultiDigiWheel(this);
    const char* names[2] = {"TimeSelect", "LengthSelect"};
    const char* hints[2] = {"^Starting time", "^Duration"};
    TVectorMultiDigiWheel* fields[2] = {TimeSelect, LengthSelect};
    for (int i = 0; i < 2; ++i) {
      TVectorMultiDigiWheel* f = fields[i];
      f->SetName(names[i]);
      f->SetHint("|^^" + format + hints[i]);
      f->SetOptions(f->Options() & ~wwAutoSize);
      f->SetRange(0, 0);
      // Starts end at 9999 bars and lengths at 10000; TimeText shows a length at that top value as
      // "Infinite".
      f->SetRange(1, std::max(TicksPerBar, 1) * (i == 0 ? 9999 : 10000));
      f->OnGetText = MakeEvent<&TPRNotePropForm::TimeGetText>(this);
      f->OnGetIncrement = MakeEvent<&TPRNotePropForm::TimeGetIncrement>(this);
      f->OnChange = MakeNotify<&TPRNotePropForm::ControlChange>(this);
      PlaceControl(f, kTimeFieldWidth, kTimeFieldHeight);
    }
    LengthSelect->SetDefaultValue(TicksPerBeat);
    NewControlRow();
  }
  for (int lane = 0; lane < 6; ++lane) {
    TVectorWheel* w = AddLevelWheel(kLevelNames[lane], lane);
    // In selection mode velocity and release are percentages from 0 to 200, while the other lanes
    // keep their usual range and act as offsets from the lane's default. The starting value, 100
    // or that default, therefore means no change.
    w->SetRange(1, SelectionMode && (lane == tlVelocity || lane == tlRelease) ? 200 : kWheelMax[lane]);
    const int32_t def = SelectionMode && (lane == tlVelocity || lane == tlRelease) ? 100 : NoteParamLanes[lane].Default;
    w->SetDefaultValue(def);
    w->SetValueProp(def);
    LevelWheels[lane] = w;
  }
  if (!SelectionMode) {
    NewControlRow();
    SlideBox = AddBox("SlideBox", "Slide", false, "|Slide");
    PortaBox = AddBox("PortaBox", "Porta", false, "|Portamento");
    ColorBtn = AddWheel("ColorBtn", "Color", 0, 15, 0, "|Color group / MIDI channel");
    TimeSelect->SetValueProp(Note.Pos);
    LengthSelect->SetValueProp(Note.Length);
    for (int lane = 0; lane < 6; ++lane) LevelWheels[lane]->SetValueProp(LevelOf(Note, lane));
    SlideBox->SetChecked((Note.Flags & 0x0F) == 8);
    PortaBox->SetChecked((Note.FlagsByte & 0x10) != 0);
    ColorBtn->SetValueProp(Note.FlagsByte & 0x0F);
    // The editor's colour group becomes the note's while the dialog is open.
    if (Editor) Editor->ColorGroup = Note.FlagsByte & 0x0F;
  }
  FormCreate();
  // The caption bar's hint tells of the preview key.
  if (NewCaption) NewCaption->SetHint("^^Space for preview^");
  UpdateCaption();
}

// Closing the dialog while space is still held must not leave the preview note sounding.
TPRNotePropForm::~TPRNotePropForm() { StopPreview(); }

// Resets the six level wheels only; time, length, slide, porta and colour keep their values. For a
// selection this returns to "no change".
void TPRNotePropForm::ResetControls() {
  for (TVectorWheel* w : LevelWheels) w->SetValueProp(w->DefaultValue());
}

void TPRNotePropForm::ReadControls() {
  if (!SelectionMode) UpdateCaption();
}

void TPRNotePropForm::UpdateCaption() {
  std::string c = "Note properties - ";
  if (SelectionMode) {
    SetCaption(c + "selection");
    return;
  }
  c += kNoteGlyph;
  const bool slide = SlideBox->Checked(), porta = PortaBox->Checked();
  if (slide || porta) c += std::string(slide && porta ? "slide/porta" : slide ? "slide" : "porta") + " to ";
  c += LiveNoteName(Note.Key);
  SetCaption(c);
}

// Starts from the copied note so that whatever has no control here, such as the key, carries over
// unchanged.
TNoteEvent TPRNotePropForm::DialogNote() const {
  TNoteEvent n = Note;
  // The low four bits of the id are rewritten as a whole: 8 with Slide checked, otherwise 0.
  int32_t id = n.Id() & ~0x0F;
  if (SlideBox && SlideBox->Checked()) id |= 8;
  n.SetId(id);
  if (TimeSelect) n.Pos = TimeSelect->Value();
  if (LengthSelect) n.Length = LengthSelect->Value();
  // The clamp has to come before the narrowing: a wheel at 256 cast straight to a byte would
  // become 0.
  for (int lane = 0; lane < 6; ++lane)
    NoteLevel(n, lane) = uint8_t(std::clamp(LevelWheels[lane]->Value(), 0, NoteLevelMax(lane)));
  // Keeps the top three bits and rebuilds the rest: porta with colour 5 gives 0x15 in the low five
  // bits.
  uint8_t flags = n.FlagsByte & 0xE0;
  if (ColorBtn) flags |= uint8_t(std::clamp(ColorBtn->Value(), 0, 15));
  if (PortaBox && PortaBox->Checked()) flags |= 0x10;
  n.FlagsByte = flags;
  return n;
}

void TPRNotePropForm::ApplyToSelected(TNoteEvent& n) const {
  for (int lane = 0; lane < 6; ++lane) {
    uint8_t& b = NoteLevel(n, lane);
    const int32_t w = LevelWheels[lane]->Value();
    int32_t v;
    // Percentages truncate and stop at 128: a level of 101 at 50% becomes 50, and 100 at 150%
    // becomes 128. In the other lanes the wheel's distance from the default is added, so with a
    // default of 64 a wheel at 80 adds 16.
    if (lane == tlVelocity || lane == tlRelease) v = std::min(128, w * b / 100);
    else v = b + w - NoteParamLanes[lane].Default;
    // A large downward offset can go below zero, which would wrap to a high value in the byte.
    if (v < 1) v = 0;
    b = uint8_t(std::min(v, NoteLevelMax(lane)));
  }
}

// Starts count bars and units from 1, lengths from 0. With 384 ticks to the bar and a unit of 96,
// tick 500 reads "2:02:20" as a start and "1:01:20" as a length.
std::string TPRNotePropForm::TimeText(int32_t tick, bool start) const {
  if (!start && LengthSelect && tick >= LengthSelect->Max()) return "Infinite";
  const int32_t bar = std::max(TicksPerBar, 1);
  const int32_t bars = tick / bar, rest = tick % bar;
  const int32_t units = rest / Unit, ticks = rest % Unit;
  // Counts the digits of the largest possible remainder, Unit - 1: a unit of 96 gives 95 and so
  // two digits.
  int32_t digits = 1;
  for (int32_t u = Unit - 1; u >= 10; u /= 10) ++digits;
  // Zero-padded to a width known only here, which a format string cannot bound.
  const auto padded = [](int32_t value, int32_t width) {
    std::string t = std::to_string(value);
    if (int32_t(t.size()) < width) t.insert(0, size_t(width) - t.size(), '0');
    return t;
  };
  return std::to_string(bars + (start ? 1 : 0)) + ":" + padded(units + (start ? 1 : 0), 2) + ":" + padded(ticks, digits);
}

void TPRNotePropForm::TimeGetText(TObject* sender, int32_t value, std::string& text) {
  text = TimeText(value, sender == TimeSelect);
}

void TPRNotePropForm::TimeGetIncrement(TObject* sender, int32_t x, int32_t& increment, int32_t& speed) {
  // x counts from the right end of the text: the ticks, then the unit, then the bars.
  auto* c = dynamic_cast<TControl*>(sender);
  // Splits the field into thirds. At a width of 96, x from 0 to 31 steps by one tick, 32 to 63 by
  // one unit, and 64 upward by a bar.
  const int32_t third = std::max((c ? c->Width() : kTimeFieldWidth) / 3, 1);
  increment = x < third ? 1 : x < 2 * third ? Unit : std::max(TicksPerBar, 1);
  speed = kTimeDragSpeed;
}

void TPRNotePropForm::ShowValueHint(TObject* sender) {
  auto* w = dynamic_cast<TVectorWheel*>(sender);
  if (!w || !MainForm) return;
  const int lane = int(w->Tag);
  // Tag is used as a lane index below, so the colour wheel and out-of-range tags leave here.
  if (w == ColorBtn || lane < 0 || lane >= 6) return;
  if (SelectionMode && (lane == tlVelocity || lane == tlRelease))
    MainForm->SetHintBarText("^^" + std::to_string(w->Value()) + "%^");
  else MainForm->SetHintBarText("^^" + NoteParamValueText(lane, std::min(w->Value(), NoteLevelMax(lane))) + "^");
}

void TPRNotePropForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == VK_SPACE) {
    // A held space repeats only its press: the note sounds once until it is let go.
    if (!fPreviewing && !SelectionMode) {
      // Plays the note as the controls now stand, not as it was when the dialog opened.
      PreviewEditorNote(DialogNote(), -1);
      fPreviewing = true;
    }
    // Space is consumed in selection mode too, so the base form's key handling never gets it.
    key = 0;
    return;
  }
  StopPreview();
  TPRBaseToolForm::KeyDown(key, shift);
}

void TPRNotePropForm::KeyUp(uint16_t& key, TShiftState shift) {
  if (key == VK_SPACE) {
    StopPreview();
    key = 0;
    return;
  }
  TPRBaseToolForm::KeyUp(key, shift);
}

void TPRNotePropForm::StopPreview() {
  // The flag ensures that only a preview started by this dialog is stopped, and makes repeated
  // calls harmless.
  if (!fPreviewing) return;
  fPreviewing = false;
  StopEditorNotePreview();
}

int32_t RunNoteProperties(TEventEditForm* editor, int32_t index, int32_t screenX, int32_t screenY) {
  TNoteRecChannel* notes = editor ? editor->GridNotes : nullptr;
  if (!notes || editor->Kind != kPianoRoll || index < 0 || index >= notes->Count) return mrNone;
  // With two or more notes selected, index serves only as a bounds check; otherwise the note at
  // index is edited, whether it is selected or not.
  const bool selection = notes->CountSelected() >= 2;
  const TNoteEvent original = *notes->Note(index);
  auto form = std::make_unique<TPRNotePropForm>(Application, editor, selection ? nullptr : &original);
  const int32_t screenWidth = GetPrimaryWorkArea().Right;
  // Keeps the right edge on screen: with a work area ending at 1920 and a form 300 wide, an x of
  // 1800 becomes 1620. A form wider than the area starts at 0.
  form->SetBounds(std::max(0, std::min(screenX, screenWidth - form->Width())), std::max(0, screenY), form->Width(),
                  form->Height());
  const int32_t result = form->RunModal();
  if (result != mrOk) return result;
  // Has to come before the first write, so that the undo step holds the notes as they were.
  SaveUndo(editor->UndoPrefix + form->ToolText, editor->NoteUndoKind);
  int32_t moved = -1;
  {
    TSongLockScope lock;
    // Fetched again under the lock, since the modal dialog ran in between; the single-note branch
    // checks index against the count again for the same reason.
    notes = editor->GridNotes;
    if (selection) {
      for (int i = 0; i < notes->Count; ++i)
        if (notes->Note(i)->FlagsByte & kNoteSelected) form->ApplyToSelected(*notes->Note(i));
    } else if (index < notes->Count) {
      // The note moves to its sorted place as one item, so its new index is known.
      TNoteEvent edited = form->DialogNote();
      const int32_t start = edited.Pos;
      // The edited note is first stored at its old position, which keeps the list in order until
      // MoveNote shifts it to the new start.
      edited.Pos = notes->Note(index)->Pos;
      *notes->Note(index) = edited;
      moved = notes->MoveNote(index, start);
    }
  }
  if (TNoteGrid* g = editor->SyncNoteGrid()) {
    // The piano roll's current note follows the edited note to its new place.
    if (moved >= 0) {
      g->HotIndex = moved;
      g->Hot = *notes->Note(moved);
    }
    // Needed in both modes, while the current note above is updated only after a single-note edit,
    // as moved stays -1 for a selection.
    g->BuildVisibleNotes();
  }
  editor->ContentChanged();
  return result;
}

}  // namespace kw
