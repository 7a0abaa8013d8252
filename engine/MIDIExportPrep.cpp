#include "engine/MIDIExportPrep.h"

#include <string>
#include <vector>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/EngineServices.h"
#include "engine/MIDIImport.h"
#include "engine/PublicChannel.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/SongReset.h"

namespace kw {

namespace {

constexpr const char* kMIDITrackState = "MIDITrack.tst";
constexpr int32_t kMIDIIcon = 96;
constexpr int32_t kDrumMIDIChannel = 9;

// Redrawing waits while the channels change, also when a load raises through it.
class TSuspendGUIUpdates {
 public:
  TSuspendGUIUpdates() : Was(GUIUpdatesSuspended.exchange(true)) {}
  ~TSuspendGUIUpdates() { GUIUpdatesSuspended = Was; }
  TSuspendGUIUpdates(const TSuspendGUIUpdates&) = delete;
  TSuspendGUIUpdates& operator=(const TSuspendGUIUpdates&) = delete;

 private:
  bool Was;
};

bool IsClipChannel(const TPublicChannel& channel) {
  return channel.Kind == ckAudioClip || channel.Kind == ckAutomation;
}

// Whether the state file gives a channel the MIDI output plugin, tried on a channel of its
// own that goes again: a state without it would take every channel's generator away.
bool StateGivesMIDIOut(const std::string& state) {
  const int32_t modified = ProjectModifiedState();
  TPublicChannel* trial = AddChannel(-1, 0);
  if (!trial) return false;
  bool gives;
  {
    // The holder's own "could not be opened" box stays away; the missing plugin is told once.
    TSuspendGUIUpdates suspended;
    trial->TChannel::LoadFile(state, 0);
    gives = IsMIDIOutChannel(trial);
  }
  DeleteChannel(trial->Index);
  SetProjectModifiedState(modified);
  return gives;
}

// Every channel but the clip channels, in order, takes the state; the MIDI output plugin then
// gets its MIDI channel.
void TurnChannels(const std::string& state) {
  int32_t next = 0;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* channel = ChanList().GetChannel(i);
    if (!channel || IsClipChannel(*channel)) continue;
    const bool drums = channel->Plugin && channel->GetPluginName() == kDrumPadsPluginName;
    const std::string name = channel->GetName(1);
    channel->LoadFile(state, lfRefreshEditor);
    channel->IconIndex = kMIDIIcon;
    channel->SetName(name);
    if (!IsMIDIOutChannel(channel)) continue;
    int32_t midiChannel = kDrumMIDIChannel;
    if (!drums) {
      midiChannel = next;
      next = NextExportMIDIChannel(next);
    }
    channel->Plugin->Dispatch(16, 0, midiChannel);
  }
}

}  // namespace

int32_t NextExportMIDIChannel(int32_t channel) {
  if (channel == kDrumMIDIChannel - 1) return kDrumMIDIChannel + 1;
  return channel >= 15 ? 0 : channel + 1;
}

bool PrepareForMIDIExport() {
  if (HintMessageBox("Confirm|All of the channels are about to be turned into MIDI Out channels in order to allow "
                     "output to a MIDI file (no undo).",
                     MB_OKCANCEL) != IDOK)
    return false;
  const std::string state = DataSystemFile(kMIDITrackState);
  if (state.empty()) {
    MsgBox("Error|The channel state file |" + DataSystemPath(kMIDITrackState) +
               "| could not be found.\r\rNo channel was changed.",
           MB_ICONHAND, SetMsgTextHighlighted);
    return false;
  }
  const size_t reported = MissingPluginNames.size();
  if (!StateGivesMIDIOut(state)) {
    // Told already when the state names the plugin and loading it failed.
    if (MissingPluginNames.size() == reported)
      MsgBox(std::string("Warning|The |") + kMIDIOutPluginName +
                 "| plugin could not be found.\r\rNo channel was changed.",
             MB_ICONEXCLAMATION, SetMsgTextHighlighted);
    return false;
  }
  {
    TPauseOutputScope paused;
    TSuspendGUIUpdates suspended;
    TurnChannels(state);
  }
  RequestGUIUpdate(TRefresh::ChannelRack);
  return true;
}

}  // namespace kw

