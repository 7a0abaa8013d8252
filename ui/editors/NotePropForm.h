// The note properties dialog: one note's start, length, levels, slide, porta and colour, or
// level offsets for every selected note. It has the tools' look and keys but no copy and no
// preview on the notes; the piano roll applies its values when it closes with Accept. Space
// held plays the note it describes.
#pragma once

#include <cstdint>
#include <string>

#include "song/NoteRecChannel.h"
#include "ui/editors/NoteToolForm.h"

namespace kw {

class TVectorMultiDigiWheel;

class TPRNotePropForm : public TPRBaseToolForm {
 public:
  // note null: selection mode.
  TPRNotePropForm(TComponent* owner, TEventEditForm* editor, const TNoteEvent* note);
  ~TPRNotePropForm() override;
  TVectorWheel* LevelWheels[6];  // PanWheel, VolWheel, RelWheel, FCutWheel, FResWheel, PitchWheel
  // Single-note mode only (null in selection mode).
  TVectorCheckBox *SlideBox = nullptr, *PortaBox = nullptr;
  TVectorWheel* ColorBtn = nullptr;
  TVectorMultiDigiWheel *TimeSelect = nullptr, *LengthSelect = nullptr;
  TNoteEvent Note{};
  bool SelectionMode = false;
  int32_t Unit = 24, UnitsPerBar = 16;
  bool BeatUnit = false;

  void LoadSaveSettings(bool save) override {}
  void ResetControls() override;
  void Snapshot() override {}
  void Apply(bool, bool) override {}

  // The note as the dialog describes it (single-note mode).
  TNoteEvent DialogNote() const;
  // The dialog's changes on one selected note (selection mode).
  void ApplyToSelected(TNoteEvent& n) const;
  void UpdateCaption();
  // The time fields' text: bar ":" step (or beat) ":" tick, a start counting from 1.
  std::string TimeText(int32_t tick, bool start) const;
  bool Previewing() const { return fPreviewing; }

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  void ShowValueHint(TObject* sender) override;
  void ReadControls() override;

 private:
  void TimeGetText(TObject* sender, int32_t value, std::string& text);
  void TimeGetIncrement(TObject* sender, int32_t x, int32_t& increment, int32_t& speed);
  void StopPreview();
  bool fPreviewing = false;
};

// Opens the dialog for the note at index of the piano roll's notes (or, with two or more notes
// selected, for the selection) at a screen point, and on Accept applies it under the song lock
// as one undo step. Answers the modal result.
int32_t RunNoteProperties(TEventEditForm* editor, int32_t index, int32_t screenX, int32_t screenY);

}  // namespace kw
