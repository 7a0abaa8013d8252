// The mixer window's answers to the model's and the transport's hooks: controller surfaces
// read its faders and step its selection; the window shows when a surface asks for it.
#include "engine/MixerSelection.h"
#include "gui/controls/VectorSlider.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/mixer/FXForm.h"

namespace kw {

namespace {

TWinControl* WorkArea() { return MainForm ? static_cast<TWinControl*>(MainForm->WorkPanel) : nullptr; }

// The window, made (docked in the work area) and shown.
TFXForm* ShownMixer() {
  TFXForm* f = CreateMixerWindow(WorkArea());
  f->ShowAndActivate();
  return f;
}

}  // namespace

int32_t TTransportWindowHooks::MixerVolumePosition(int32_t track) {
  if (!FXForm || track < 0 || track >= kMixerTrackCount) return -1;
  const TVectorSlider* fader = FXForm->Controls[size_t(track)].Fader;
  return MixerVolumeToPosition(fader ? fader->Value() : FXTracks[track].Volume);
}

void TTransportWindowHooks::SelectMixerTrack(int32_t track, bool showMixer) {
  if (track < 0 || track >= kMixerTrackCount) return;
  if (showMixer) ShownMixer();
  if (FXForm) FXForm->SelectTrack(track, kSelectScroll);
  else MakeMixerTrackCurrent(track, 0);
}

void TTransportWindowHooks::SelectMixerTrackRelative(int32_t delta) {
  if (FXForm) FXForm->SelectTrackRelative(delta);
  else MakeMixerTrackCurrent(WrapMixerTrack(SelectedTrack, delta), 0);
}

void TTransportWindowHooks::ShowNextEffectSlot(bool forward) { kw::ShowNextEffectSlot(forward ? 1 : -1); }

void TTransportWindowHooks::RouteSelectedChannels(int32_t track, bool startingFrom) {
  if (track != SelectedTrack) {
    if (FXForm) FXForm->SelectTrack(track, kSelectKeep);
    else MakeMixerTrackCurrent(track, kSelectKeep);
  }
  RouteSelectedChannelsToTracks(startingFrom);
}

void TWindowHooks::MixerSelectionStep(int32_t delta) {
  TFXForm* f = ShownMixer();
  if (delta == 2147483647) f->SelectTrack(0, kSelectScroll);
  else f->SelectTrackRelative(delta);
}

TEditingForm TWindowHooks::ActiveEditingForm() {
  if (FXForm && FXForm->Visible() && FXForm->Active()) return efMixer;
  return TModelHooks::ActiveEditingForm();
}

}  // namespace kw
