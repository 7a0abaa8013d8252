// The speech dialog ("Speech properties"): the user types the text, picks the voice and
// listens through the preview channel; accepting a changed voice saves it under a proposed
// name. This is the dialog's state and events; the window layer shows it through its
// presenter, and headless nothing is shown and the dialog counts as cancelled.
#pragma once

#include <cstdint>
#include <string>

#include "audio/SmpLoader_Speech.h"

namespace kw {

class TSpeechForm {
 public:
  static constexpr const char* kCaption = "Speech properties";
  static constexpr const char* kSaveFilter = "Speech synthesis file (*.speech)|*.speech";

  std::string FileName;  // the settings file
  bool Changed = false;
  bool Visible = false;
  // The controls.
  std::string Text;            // NameEdit
  bool TextModified = false;
  int32_t Personality = 11;    // PersSelect
  int32_t StyleIndex = 1;      // StyleSelect: "Natural", "Monotone", "Sing", "Random"
  int32_t Mode = 0;            // ModeSelect: "Normal", "Breathy", "Whispered"
  int32_t Rate = 138;          // RateSelect, "Words / minute"
  int32_t MiddleKey = 33;      // MIDIKb: the pitch as a key
  int32_t TextFontSize = 15;

  void FormCreate();
  // Reads the file and shows its voice; nothing is changed yet.
  void LoadSettings(const std::string& fileName);
  void ShowVoice(const TSpeechSettings& settings);
  // The shown text and voice into the file.
  bool SaveSettings(const std::string& fileName);
  TSpeechSettings ShownSettings() const;

  void StyleSelectChange();  // also the mode list's
  void RateSelectChange();   // also the text's changes
  void PersSelectChange();
  void NameEditExit();
  // Saves the voice as the run's "TempSpeech/Speech.speech" and plays it through the preview
  // channel, while the dialog is visible.
  void ListenBtnClick();
  void MIDIKbLayerChange();
  void MIDIKbNoteOn(int32_t note);
  // Whether the dialog may close; accepting a changed voice asks where to save it and stays
  // open when the user cancels that.
  bool FormCloseQuery(bool accepted);

  // Where listening saves the voice.
  static std::string ListenFileName();
};

// The window layer's side: shows the dialog modally; true when it closed with OK.
class TSpeechFormPresenter {
 public:
  virtual ~TSpeechFormPresenter() = default;
  virtual bool ShowModal(TSpeechForm& form);
};
// Installs the window layer's presenter (null: the headless one); returns the previous one.
TSpeechFormPresenter* SetSpeechFormPresenter(TSpeechFormPresenter* presenter);
// The installed presenter; null while the headless one answers.
TSpeechFormPresenter* InstalledSpeechFormPresenter();

// Shows the dialog for the file; accepted, the file name becomes the one the dialog saved to.
bool EditSpeechFile(std::string& fileName);

}  // namespace kw
