#include "engine/EngineServices.h"

namespace kw {

void NotifyPluginsTimeFormat() {}
void NotifyChannelsPPQChanged() {}
void RecalcChannelTimings() {}
uint32_t SoftenColor(uint32_t colour) { return colour; }
void RemoveFromPlayingLists(TTarloRecChannel*) {}
int64_t OutputDeviceFramePosition() { return 0; }
void WalkPlaylistVoices(TEventProc) {}
void ForgetPlaylistVoiceItems() {}
void ShowChannelPianoRoll(int) {}
void RepaintStepGrids() {}
void NotifyControllersMixerTrack(int32_t) {}
void NotifyControllersMixerChanged() {}

}  // namespace kw
