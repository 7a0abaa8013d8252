// The export dialog: what to render and how, the expected length and disk space, the render
// itself with its progress, and its abort. The main window opens it with the target chosen;
// its choices are kept in the settings from one export to the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/RenderChoices.h"
#include "engine/RenderInfo.h"
#include "gui/base/BaseVectorForm.h"
#include "gui/controls/NameDialogServices.h"

namespace kw {

class TQuickBtn;
class TQuickCombo;
class TQuickGauge;
class TQuickLabel;
class TVectorCheckBox;
class TVectorPanel;
class TVectorSlider;

class TWAVRenderForm : public TKwBaseVectorForm {
 public:
  // choices: the defaults in, what was chosen out.
  TWAVRenderForm(TComponent* owner, TRenderChoices& choices);
  ~TWAVRenderForm() override;

  TQuickCombo *ModeBox = nullptr, *LMBox = nullptr, *IPBox = nullptr, *WFBox = nullptr;
  TQuickLabel *InfoLabel = nullptr, *BitrateLabel = nullptr;
  TVectorCheckBox *WAVBox = nullptr, *MP3Box = nullptr, *OGGBox = nullptr, *MIDBox = nullptr, *DitherBox = nullptr,
                  *PlugHQBox = nullptr, *Vorn7HQBox = nullptr, *NoPolyBox = nullptr, *AcidBox = nullptr,
                  *SliceMarkersBox = nullptr, *LCBox = nullptr, *BatchBox = nullptr;
  TVectorSlider* BitrateSlider = nullptr;
  TQuickGauge* RenderGauge = nullptr;
  TQuickBtn *OkBtn = nullptr, *CancelBtn = nullptr, *BackBtn = nullptr;
  // The folding panels; their folds are kept with the other choices.
  TVectorPanel *TypeBox = nullptr, *FormatBox = nullptr, *QualityBox = nullptr, *MiscBox = nullptr, *AdBox = nullptr;
  TRenderInfo Info;
  // -1 nothing rendered yet, 0 the render failed, 1 it was written.
  int32_t RenderResult = -1;

  bool Rendering() const;
  // The caption, length line and the controls that apply, from the controls' choices; with
  // reset the engine is first brought to rest.
  void UpdateRenderInfo(bool reset);
  // The controls' choices.
  TRenderChoices CollectChoices() const;
  void ShowRenderProgress();
  void OkBtnClick(TObject* sender);
  void CancelBtnClick(TObject* sender);
  void BackBtnClick(TObject* sender);
  void ChoiceChanged(TObject* sender);
  void ModeBoxChange(TObject* sender);
  void BitrateSliderChange(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  TModalResult ShowModal() override;
  void Dispatch(TMessage& message) override;
  void AlignControls(TControl* control, TRect& rect) override;

  // The controls whose values the settings keep.
  std::vector<TControl*> SavedControls() const;
  std::string SettingsSection() const;

 private:
  TRenderChoices& fChoices;
  bool fClosing = false;
};

// The dialog while it is shown.
extern TWAVRenderForm* WAVRenderForm;

// The user questions of the windows: the export dialog on top of the control library's.
class TMainWindowQuestions : public TControlQuestions {
 public:
  // A script set for tests answers as before; otherwise the dialog, which renders itself
  // (choices.Rendered tells how it ended). False when it was closed without a render.
  bool ExportDialog(TRenderChoices& choices, bool autoStart) override;
  // A test's script answers as before; otherwise the editors' MIDI import dialog.
  bool MIDIImportDialog(TMIDIImportChoices& choices) override;
};
TMainWindowQuestions& MainWindowQuestions();
// Whether the export question shows the dialog window (on a display, and in tests that script
// it); off, it answers as the headless question does.
void UseExportDialogWindow(bool on);
bool ExportDialogWindowUsed();

}  // namespace kw
