// The model's and the transport's requests for the Settings dialog.
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

void TWindowHooks::ShowMIDISettingsPage() { ShowSettingsPage(spMIDI, false); }

bool TWindowHooks::SettingsDialogShowing() { return MIDIForm && MIDIForm->Visible(); }

void TTransportWindowHooks::ShowAudioSettings() { ShowSettingsPage(spAudio, true); }

}  // namespace kw
