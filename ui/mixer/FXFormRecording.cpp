// The mixer window's disk recording menu: the recording options and the render of the armed
// tracks, each to a file of its own. Arming is engine/TrackRecording's.
#include "core/UserQuestions.h"
#include "engine/OfflineRender.h"
#include "engine/RenderChoices.h"
#include "engine/TrackRecording.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/vcl/Menus.h"
#include "song/ModelSwitches.h"
#include "ui/mixer/FXForm.h"

namespace kw {

// Has to run before UpdateRecordingMenu and RecordingOptionClick, which use the item pointers
// unchecked. The table holds the addresses of those pointers, so the loop fills the members
// themselves.
void TFXForm::CreateRecordingMenu(TMenuItem* parent) {
  RecordingMenu = AddQuickMenuItem(parent, -1, "&Disk recording", TNotifyEvent());
  RecordingMenu->SetName("RecordingMenu");
  struct {
    TQuickMenuItem** Item;
    const char* Name;
    const char* Caption;
    const char* Hint;
  } const options[] = {
      {&AutoUnarmMenu, "AutoUnarmMenu", "&Auto-unarm", "|Unarm mixer tracks after recording"},
      {&RecAUMenu, "RecAUMenu", "A&uto-create audio clip", "|Record / render to audio clip (song mode only)"},
      {&RecLatCompMenu, "RecLatCompMenu", "&Latency compensation", ""},
      {&Rec32Menu, "Rec32Menu", "&32Bit float recording", ""},
  };
  for (const auto& o : options) {
    *o.Item = AddQuickMenuItem(RecordingMenu, -1, o.Caption, MakeNotify<&TFXForm::RecordingOptionClick>(this));
    (*o.Item)->SetName(o.Name);
    (*o.Item)->Hint = o.Hint;
    (*o.Item)->AutoCheck = true;
  }
  AddQuickMenuItem(RecordingMenu, -1, "-", TNotifyEvent());
  RecRenderMenu = AddQuickMenuItem(RecordingMenu, -1, "&Render to wave file(s)...",
                                   MakeNotify<&TFXForm::RecRenderMenuClick>(this));
  RecRenderMenu->SetName("RecRenderMenu");
}

// Brings the checks in line with the settings. This matters because a click on one option writes
// all four back, and a stale check would overwrite its setting.
void TFXForm::UpdateRecordingMenu() {
  AutoUnarmMenu->SetChecked(AutoUnarm);
  RecAUMenu->SetChecked(AutoCreateAudioClip);
  RecLatCompMenu->SetChecked(RecordingLatencyOn);
  Rec32Menu->SetChecked(Record32BitFloat);
  RecRenderMenu->SetEnabled(ArmedTrackCount() > 0);
}

void TFXForm::RecordingOptionClick(TObject*) {
  // Any of the four copies all four: the items check themselves.
  AutoUnarm = AutoUnarmMenu->Checked();
  AutoCreateAudioClip = RecAUMenu->Checked();
  RecordingLatencyOn = RecLatCompMenu->Checked();
  Record32BitFloat = Rec32Menu->Checked();
}

// Returns true only when a render succeeded; having no armed track or cancelling the dialog gives
// false.
bool TFXForm::RenderArmedTracks() {
  if (ArmedTrackCount() == 0) return false;
  TRenderChoices choices = DefaultRenderChoices(std::string(), 0);
  choices.ArmedTracks = true;
  choices.FileName.clear();  // each armed track names its own file
  if (!ExportDialog(choices, false)) return false;
  // A Rendered of 0 or more means the dialog has already produced a result, so no second render
  // starts: 1 returns true, 0 returns false. Only a negative value goes on to RunRender.
  if (choices.Rendered >= 0) return choices.Rendered == 1;
  return RunRender(choices);
}

// The result is dropped, so a cancelled or failed render gets no further handling here.
void TFXForm::RecRenderMenuClick(TObject*) { RenderArmedTracks(); }

}  // namespace kw
