// The reshaping note tools' dialogs: the strumizer, the limiter / transposer with its keyboard,
// the score flipper, level scaling (of the lane's note property or of automation events) and
// the claw machine.
#pragma once

#include <cstdint>
#include <memory>

#include "song/NoteToolsShape.h"
#include "ui/editors/NoteToolForm.h"

namespace kw {

class TCtrlRecChannel;
class TQuickVectorMIDIKb;

enum : int32_t { ntStrum = 4, ntKeyLimit = 6, ntFlip = 7, ntClaw = 12 };

// The reshaping tool of a number on an editor (null for another number or editor).
TPRBaseToolForm* CreateShapeTool(TEventEditForm* editor, int32_t tool);

class TPRStrumForm : public TPRBaseToolForm {
 public:
  TPRStrumForm(TComponent* owner, TEventEditForm* editor);
  TVectorCheckBox *StartBtn, *EndBtn, *LeaveEndBox, *AheadBox, *PreSliceBox, *DirSwapBox;
  TVectorWheel *StartSWheel, *StartTWheel, *VelSWheel, *VelTWheel, *EndSWheel, *EndTWheel;
  TStrumSettings S;
  std::unique_ptr<TNoteRecChannel> WorkNotes;

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;

 private:
  void WheelChange(TObject* sender);
};

class TPRKeyLimitForm : public TPRBaseToolForm {
 public:
  TPRKeyLimitForm(TComponent* owner, TEventEditForm* editor);
  TQuickCombo *KeySelect, *ChordSelect, *SnapSelect;
  TVectorCheckBox* WrapBox;
  TQuickVectorMIDIKb* MIDIKb;
  TQuickLabel* KBBox;
  TKeyLimitSettings S;

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;
  void Snapshot() override;
  // The keyboard's range and middle key (the range held to the keyboard's keys).
  void SetKeys(int32_t low, int32_t high, int32_t mid);
  int32_t LowKey() const;
  int32_t HighKey() const;

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  void ReadControls() override;

 private:
  void MIDIKbLayerChange(TObject* sender);
  void MIDIKbNoteOn(TObject* sender, int32_t note, int32_t velocity);
  int32_t fNotesLow = 0, fNotesHigh = 131;
};

class TPRFlipForm : public TPRBaseToolForm {
 public:
  TPRFlipForm(TComponent* owner, TEventEditForm* editor);
  TVectorCheckBox *FHBox, *FVBox, *FHPBox;
  TFlipBounds Bounds;

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;
  void Snapshot() override;

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  bool HasWork() const override { return Bounds.Any(); }
  void ReadControls() override;
};

class TPRLevelScaleForm : public TPRBaseToolForm {
 public:
  TPRLevelScaleForm(TComponent* owner, TEventEditForm* editor);
  TVectorWheel *CenterWheel, *MulWheel, *OfsWheel, *TensionWheel;
  TLevelScaleSettings S;
  bool EventMode = false;
  int32_t EventId = -1;
  std::unique_ptr<TCtrlRecChannel> EventCopy;  // event mode: the editor's events at opening

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Apply(bool apply, bool undo) override;

 protected:
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;

 private:
  int32_t fCenterDefault = 0;
};

class TPRTripletForm : public TPRBaseToolForm {
 public:
  TPRTripletForm(TComponent* owner, TEventEditForm* editor);
  TQuickCombo *UnitSelect, *TrashSelect;
  TVectorCheckBox *StretchBox, *DelShortBox;
  TVectorWheel* TimeDistWheel;
  TClawSettings S;

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  void ReadControls() override;
};

}  // namespace kw
