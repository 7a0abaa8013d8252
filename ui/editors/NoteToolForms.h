// The first note tools: the quantizer (with its groove shown over the piano roll), the
// articulator, the chopper, the flamer and the LFO (which also draws automation events).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "song/NoteTools.h"
#include "ui/editors/NoteToolForm.h"

namespace kw {

class TCtrlRecChannel;
class TFavOpenDialog;

// Tool numbers of the editor's tools.
enum : int32_t { ntArticulate = 0, ntQuantize = 1, ntChop = 2, ntFlam = 5, ntLevelScale = 9, ntLFO = 10 };

// The score files a tool loads (a folder and a file name kept in its settings).
struct TScoreFileSetting {
  std::string Folder, File;
  // The file when it exists with the score extension (in any case); false otherwise.
  static bool IsScoreFile(const std::string& file);
  // Reads a score file into notes (empty when it cannot be read), keeps its name and shows its
  // title on label; false, with nothing changed, for a file that is no score file.
  bool Read(const std::string& file, TQuickLabel* label, TNoteRecChannel& notes);
};

// The program's score folder + sub ("Chopping/", ...).
std::string ScoreFolder(const std::string& sub);
// Shows a score-file dialog starting at file; each file selected while browsing is loaded at
// once through load, and after the dialog the chosen (or the first) file again.
void BrowseScoreFile(TComponent* owner, const std::string& folder, const std::string& file,
                     const std::function<bool(const std::string&)>& load);

class TPRQuantizeForm : public TPRBaseToolForm {
 public:
  TPRQuantizeForm(TComponent* owner, TEventEditForm* editor);
  ~TPRQuantizeForm() override;
  TVectorWheel *TimeWheel, *DurationWheel, *SensivityWheel;
  TVectorWheel* LevelWheels[kToolLevels];
  TQuickCombo* ModeSelect;
  TQuickBtn* OpenBtn;
  TQuickLabel* GrooveLabel;
  std::unique_ptr<TNoteRecChannel> Groove;
  int32_t Period = 96;
  TScoreFileSetting Template;
  TQuantizeSettings S;

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;
  // Loads a groove template by file name (nothing unless it is a score file); previews.
  bool LoadTemplate(const std::string& file);

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;

 private:
  void OpenBtnClick(TObject* sender);
  void DialogSelectionChange(TObject* sender);
  TFavOpenDialog* fDialog = nullptr;
};

class TPRLegatoForm : public TPRBaseToolForm {
 public:
  TPRLegatoForm(TComponent* owner, TEventEditForm* editor);
  TVectorWheel *MulWheel, *GapWheel, *VarWheel, *SeedSelect;
  TVectorCheckBox *OrigBox, *OnlySelBox, *PreSliceBox;
  std::unique_ptr<TNoteRecChannel> WorkNotes;
  TArticulateSettings S;

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;
  // A stored seed: |value| mod 900000000 in 64 bits.
  static int32_t StoredSeed(int64_t value);

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;
  void PresetClick(int32_t tag) override;
};

class TPRSliceForm : public TPRBaseToolForm {
 public:
  TPRSliceForm(TComponent* owner, TEventEditForm* editor);
  TVectorWheel* TimeMulWheel;
  TVectorWheel* LevelWheels[kToolLevels];
  TVectorCheckBox *AbsBox, *GroupBox;
  TQuickBtn* OpenBtn;
  TQuickLabel* PatternLabel;
  TNoteRecChannel RawPattern, Pattern;
  int32_t Period = 1;
  TScoreFileSetting PatternFile;
  TChopSettings S;
  int32_t NextGroup = 1;
  std::unique_ptr<TNoteRecChannel> Grouped;  // the snapshot with its groups numbered from 1

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;
  void Snapshot() override;
  bool LoadPattern(const std::string& file);
  // The loaded pattern scaled again by the time multiplier.
  void ScalePattern();

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  bool HasWork() const override { return Pattern.Count > 0; }
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;

 private:
  void OpenBtnClick(TObject* sender);
  int32_t fScaledAt = 0;
};

class TPRFlamForm : public TPRBaseToolForm {
 public:
  TPRFlamForm(TComponent* owner, TEventEditForm* editor);
  TVectorWheel *TimeWheel, *VelWheel;
  TVectorCheckBox *AbsBox, *BeforeBox, *GroupBox;
  TFlamSettings S;
  int32_t NextGroup = 1;
  std::unique_ptr<TNoteRecChannel> Grouped;

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Snapshot() override;

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;
  void PresetClick(int32_t tag) override;
};

class TPRLFOForm : public TPRBaseToolForm {
 public:
  TPRLFOForm(TComponent* owner, TEventEditForm* editor);
  ~TPRLFOForm() override;
  TVectorWheel *Start_Val_Wheel, *Start_Range_Wheel, *Start_Speed_Wheel;
  TVectorWheel *End_Val_Wheel, *End_Range_Wheel, *End_Speed_Wheel;
  TVectorWheel* PhaseWheel;
  TVectorCheckBox *UseEndBtn, *AltSpeedBtn;
  TQuickCombo* ShapeSelect;
  TLFOSettings S;
  int32_t RangeStart = 0, RangeEnd = 0;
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
  void WheelChange(TObject* sender);
  bool fFollowing = false;
};

}  // namespace kw
