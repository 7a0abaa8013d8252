// The window of "Speech properties" (engine/SpeechForm's dialog): the text, the voice's
// personality, style, mode and word rate, and its pitch on a keyboard. Every control writes the
// dialog's value and runs its event (a change is heard at once); "Accept" closes it once the
// dialog agrees. Start-up installs it as the dialog's presenter.
#pragma once

#include <cstdint>

#include "engine/SpeechForm.h"
#include "gui/base/BaseVectorForm.h"

namespace kw {

class TQuickBtn;
class TQuickCombo;
class TQuickEdit;
class TQuickVectorMIDIKb;
class TVectorDigiWheel;
class TVectorPanel;

class TSpeechPropertiesForm : public TKwBaseVectorForm {
 public:
  TSpeechPropertiesForm(TComponent* owner, TSpeechForm& dialog);

  TQuickEdit* NameEdit = nullptr;
  TQuickBtn *ListenBtn = nullptr, *OkBtn = nullptr;
  TVectorPanel* VoicePanel = nullptr;
  TQuickCombo *PersSelect = nullptr, *StyleSelect = nullptr, *ModeSelect = nullptr;
  TVectorDigiWheel* RateSelect = nullptr;
  TQuickVectorMIDIKb* MIDIKb = nullptr;

  // The dialog's values into the controls.
  void ShowVoice();

 private:
  TSpeechForm& fDialog;
  bool fShowing = false;
  void TextChange(TObject* sender);
  void TextExit(TObject* sender);
  void ListenBtnClick(TObject* sender);
  void StyleSelectChange(TObject* sender);
  void PersSelectChange(TObject* sender);
  void RateSelectChange(TObject* sender);
  void MIDIKbLayerChange(TObject* sender);
  void MIDIKbNoteOn(TObject* sender, int32_t note, int32_t velocity);
  void OkBtnClick(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
};

class TSpeechFormWindows : public TSpeechFormPresenter {
 public:
  bool ShowModal(TSpeechForm& form) override;
  // The window shown now, for the window tests; null when none.
  TSpeechPropertiesForm* Current = nullptr;
};

TSpeechFormWindows& SpeechFormWindows();

}  // namespace kw
