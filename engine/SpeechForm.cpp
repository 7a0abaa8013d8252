/*
 * Holds the speech dialog's controls as plain fields and turns them into settings for listening,
 * saving and handing a file name back. EditSpeechFile sets the order: FormCreate, LoadSettings,
 * then Visible, because ListenBtnClick plays nothing until that flag is set. Event methods record
 * the change and most of them replay the voice through ListenBtnClick. The caller's file name is
 * replaced only when the presenter reports acceptance.
 */
#include "engine/SpeechForm.h"

#include <filesystem>

#include "core/GUIUpdate.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "platform/TempFolder.h"

namespace kw {

namespace {
TSpeechFormPresenter gHeadless;
TSpeechFormPresenter* gPresenter = &gHeadless;
}  // namespace

bool TSpeechFormPresenter::ShowModal(TSpeechForm&) { return false; }

TSpeechFormPresenter* InstalledSpeechFormPresenter() { return gPresenter == &gHeadless ? nullptr : gPresenter; }

TSpeechFormPresenter* SetSpeechFormPresenter(TSpeechFormPresenter* presenter) {
  // The headless presenter is reported as null and null installs it again, so passing back the
  // returned value restores the earlier state.
  TSpeechFormPresenter* previous = gPresenter == &gHeadless ? nullptr : gPresenter;
  gPresenter = presenter ? presenter : &gHeadless;
  return previous;
}

void TSpeechForm::FormCreate() {
  if (TextFontSize != 15) TextFontSize = 15;
}

void TSpeechForm::LoadSettings(const std::string& fileName) {
  FileName = fileName;
  TSpeechSettings settings;
  ReadSpeechSettings(fileName, settings);
  Text = settings.Text;
  TextModified = false;
  ShowVoice(settings);
  Changed = false;
}

void TSpeechForm::ShowVoice(const TSpeechSettings& settings) {
  Personality = settings.Personality;
  StyleIndex = SpeechIndexFromStyle(settings.Style);
  Mode = settings.VoicingMode;
  Rate = settings.Rate;
  MiddleKey = SpeechPitchToKey(settings.Pitch);
}

TSpeechSettings TSpeechForm::ShownSettings() const {
  TSpeechSettings s;
  s.Text = Text;
  s.Personality = Personality;
  s.Style = SpeechStyleFromIndex(StyleIndex);
  s.VoicingMode = Mode;
  s.Rate = Rate;
  s.Pitch = SpeechKeyToPitch(MiddleKey);
  return s;
}

bool TSpeechForm::SaveSettings(const std::string& fileName) { return WriteSpeechSettings(fileName, ShownSettings()); }

void TSpeechForm::StyleSelectChange() {
  Changed = true;
  ListenBtnClick();
}

void TSpeechForm::RateSelectChange() { Changed = true; }

void TSpeechForm::PersSelectChange() {
  TSpeechSettings settings = ShownSettings();
  // Without defaults for the speaker, the shown voice stays as it is; ShowVoice never touches
  // Text, so typed words survive either way.
  if (GetSpeakerDefaults(settings)) ShowVoice(settings);
  Changed = true;
  ListenBtnClick();
}

void TSpeechForm::NameEditExit() {
  if (TextModified) ListenBtnClick();
}

void TSpeechForm::MIDIKbLayerChange() {
  Changed = true;
  ListenBtnClick();
}

void TSpeechForm::MIDIKbNoteOn(int32_t note) {
  MiddleKey = note;
  MIDIKbLayerChange();
}

std::string TSpeechForm::ListenFileName() {
  const std::string run = RunTempFolder();
  // The name is joined without a separator, so the run folder must end with one.
  return run.empty() ? std::string() : run + "TempSpeech/Speech.speech";
}

void TSpeechForm::ListenBtnClick() {
  if (!Visible) return;
  const std::string file = ListenFileName();
  if (file.empty()) return;
  std::error_code ec;
  // The error code keeps a failure from throwing; whether listening goes on is decided by
  // SaveSettings.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  if (!SaveSettings(file)) return;  // nothing to play
  if (TChannel* preview = ChanList().PreviewChannel) preview->ResetSettings();
  PlayPreviewFile(file);
}

bool TSpeechForm::FormCloseQuery(bool accepted) {
  if (!accepted || !Changed) return true;
  std::string name = ProposeSpeechFileName(Text, FileName, Personality);
  if (!SaveFileDialog("", kSaveFilter, name)) return false;
  // The chosen name is kept even when writing fails, so the next proposal starts from it.
  FileName = name;
  // A file that was not written is no file to hand back: the dialog stays open.
  if (!SaveSettings(FileName)) return false;
  RequestGUIUpdate(TRefresh::Browser);
  return true;
}

bool EditSpeechFile(std::string& fileName) {
  TSpeechForm form;
  form.FormCreate();
  form.LoadSettings(fileName);
  form.Visible = true;
  const bool accepted = gPresenter->ShowModal(form);
  form.Visible = false;
  if (accepted) fileName = form.FileName;
  return accepted;
}

}  // namespace kw
