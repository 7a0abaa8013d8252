/*
 * Carries the user's choice from the recording question through to a running transport. The answer
 * selects a recording filter, and the audio answers go on to the one-click start, which prepares
 * the selected mixer track and then presses the transport's buttons through its hooks. These
 * functions share the transport's and mixer's global state. The button hooks are toggles, so each
 * call is guarded by a test of the current state.
 */
#include "engine/RecordingControls.h"

#include <string>
#include <vector>

#include "core/EngineLocks.h"
#include "core/MsgForm.h"
#include "engine/AudioOutput.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouting.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "engine/TransportHooks.h"
#include "song/SongContainers.h"

namespace kw {

namespace {

// The audio editor plugin of one-click recording into the editor.
constexpr const char* kRecordingEditorPlugin = "Sondrel";
// The icon a track prepared for one-click recording shows.
constexpr int32_t kRecordingTrackIcon = 30;

}  // namespace

int32_t AskRecordingQuestion(bool altHeld) {
  static const std::vector<std::string> answers = {
      "Audio, into the Sondrel audio editor/recorder", "Audio, into the playlist as an audio clip",
      "Automation && score", "Everything", "Show me some more help"};
  const std::string text =
      "Recording|What would you like to |record| today?\r\rNote: you will find more info about recording in the "
      "help file.\rTo record audio, a |one-click| audio recording button is also available.\rRight-click the record "
      "button to display the |recording filter|.\rWe recommend recording audio in |Sondrel|.";
  // Alt asks again and stores nothing: the box comes without its "don't ask" box.
  DontShowIdent = "NoobRec";
  const uint32_t flags = MB_ICONQUESTION | 6u | (altHeld ? 0u : MSG_DONTSHOW);
  const int32_t answer = MsgBoxEx(text, flags, answers, static_cast<int32_t>(answers.size()) - 1, SetMsgTextHighlighted);
  DontShowIdent.clear();
  // The answer is applied before it is returned, so a caller must not apply it a second time.
  ApplyRecordingAnswer(answer);
  return answer;
}

void ApplyRecordingAnswer(int32_t answer) {
  switch (answer) {
    case raIntoAudioEditor:
      // The filter values combine as bits: 3 and 4 do not overlap, and 15 includes both.
      SetRecordFilter(15);
      // Disarming comes first because the editor branch returns before the code that would arm the
      // transport.
      SetRecordArmed(false);
      OneClickAudioRecording(true);
      break;
    case raIntoPlaylist:
      SetRecordFilter(4);
      OneClickAudioRecording(false);
      break;
    case raAutomationAndScore: SetRecordFilter(3); break;
    case raEverything: SetRecordFilter(15); break;
    case raMoreHelp: TransportHooks().ShowHelp(kRecordingHelpContext); break;
    default: break;  // not asked (remembered), or closed: recording stays armed
  }
}

bool OneClickAudioRecording(bool intoEditor) {
  TTransportHooks& hooks = TransportHooks();
  // The first entry of the input list is "none".
  if (MixInItems.size() < 2) {
    MsgBoxEx("Audio recording not available|Audio recording requires audio inputs, thus will only work through "
             "the |JACK| driver.\r\rPlease adjust your audio settings.",
             MB_ICONEXCLAMATION, {}, -1, SetMsgTextHighlighted);
    hooks.ShowAudioSettings();
    return false;
  }
  // Play mode and precount change before the track check, and a false return further down does not
  // restore them.
  SetPlayMode(1, 0);
  PrecountOn = true;
  MarkTransportStateDirty();
  const int32_t track = SelectedTrack;
  if (track < 0 || track >= kMixerTrackCount) return false;
  // Only a nameless track gets the icon and the name, so a track the user has named keeps both.
  if (FXTracks[track].Name.empty()) {
    FXTracks[track].Icon = kRecordingTrackIcon;
    SetMixerTrackName(track, "REC");
  }
  if (intoEditor) {
    // The editor plugin is not part of this program: the holders' missing-plugin notice.
    ReportMissingPlugin(kRecordingEditorPlugin);
    return false;
  }
  AutoCreateAudioClip = true;
  if (!FXTracks[track].Armed) hooks.ToggleTrackArm(track);
  if (!RecordArmed) hooks.ToggleRecordButton();
  // A negative source means no input is chosen. Input 0 is filled in and the routing map rebuilt
  // under the mixer lock; the user is then told to pick one, and the start still goes ahead.
  if (FXTracks[track].InputSource < 0) {
    FXTracks[track].InputSource = 0;
    {
      TMixerLockScope lock;
      RebuildInputRoutingMap();
    }
    NotifyControllersMixerChanged();
    MsgBox("Audio input needed|Please select an audio input first.", MB_ICONEXCLAMATION);
  }
  if (!StartButtonDown) hooks.TogglePlayButton();
  return true;
}

void CancelRecording() {
  {
    // One lock spans the lists and the track files, so they are emptied as one step for other
    // holders of the mixer lock. Either list may be null.
    TMixerLockScope lock;
    if (RecordedCtrlEvents) RecordedCtrlEvents->Clear();
    if (RecordedNotes) RecordedNotes->Clear();
    for (int32_t track = 0; track < kMixerTrackCount; ++track) CloseTrackRecordingData(track, true);
  }
  // Pressing the toggle while not armed would arm recording, hence the test.
  if (RecordArmed) TransportHooks().ToggleRecordButton();
}

}  // namespace kw
