// The model's and the transport's requests for the Settings dialog.
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/settings/SettingsForm.h"
#include "gui/base/SysBtn.h"

namespace kw {

// Forwards requests from outside the dialog to the Settings form held in MIDIForm. The two page
// requests go through ShowSettingsPage, while the others work on the form itself and need it to
// exist: without it the row setters and the grid refresh do nothing and the queries answer false.
// A false from the two edit queries also covers a row that is not the selected one, and leaves the
// edit passed in as it was.
void TWindowHooks::ShowMIDISettingsPage() { ShowSettingsPage(spMIDI, false); }

bool TWindowHooks::SettingsDialogShowing() { return MIDIForm && MIDIForm->Visible(); }

void TWindowHooks::SetMIDIInputRows(const std::vector<std::string>& names) {
  if (MIDIForm) MIDIForm->SetMIDIInputRows(names);
}

void TWindowHooks::SetMIDIOutputRows(const std::vector<std::string>& names,
                                     const std::vector<std::string>& technologies) {
  if (MIDIForm) MIDIForm->SetMIDIOutputRows(names, technologies);
}

void TWindowHooks::RefreshMIDIGrids(bool selectFirstRow) {
  if (MIDIForm) MIDIForm->RefreshMIDIGrids(selectFirstRow);
}

bool TWindowHooks::EditedMIDIInput(int32_t row, TMIDIInputEdit& edit) {
  return MIDIForm && MIDIForm->EditedMIDIInput(row, edit);
}

bool TWindowHooks::EditedMIDIOutput(int32_t row, TMIDIOutputEdit& edit) {
  return MIDIForm && MIDIForm->EditedMIDIOutput(row, edit);
}

// "Auto accept detected controller", on until the dialog says otherwise.
bool TWindowHooks::AutoAcceptLinks() {
  TVectorCheckBox* box = MIDIForm ? MIDIForm->Box("AutoRemoteBox") : nullptr;
  return box && box->Checked();
}

void TTransportWindowHooks::ShowAudioSettings() { ShowSettingsPage(spAudio, true); }

}  // namespace kw
