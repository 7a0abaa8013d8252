// The broadcasts over the loaded holders, the lookup of a holder by event ID and the
// mixer-slot ID arithmetic.
#include <vector>

#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/TarloHost.h"

namespace kw {

namespace {

// A copy, so that a holder that unloads while it is told something cannot upset the walk.
template <class F>
void ForEachLoaded(F f) {
  const std::vector<TExPlugin*> holders = LoadedHolders;
  for (TExPlugin* h : holders) f(h);
}

}  // namespace

void FlushAllPlugins() { ForEachLoaded([](TExPlugin* h) { h->Flush(); }); }
void AllTimingChanged() { ForEachLoaded([](TExPlugin* h) { h->TimingChanged(); }); }
void AllTempoChanged() { ForEachLoaded([](TExPlugin* h) { h->TempoChanged(); }); }
void AllBlockSizeChanged() { ForEachLoaded([](TExPlugin* h) { h->BlockSizeChanged(); }); }
void AllLatencyChanged() { ForEachLoaded([](TExPlugin* h) { h->SendLatencyInfo(); }); }
void AllProcessModeChanged(int32_t mode) { ForEachLoaded([mode](TExPlugin* h) { h->SetProcessMode(mode); }); }
void AllRefreshIntervalChanged() { ForEachLoaded([](TExPlugin* h) { h->SendRefreshInterval(); }); }
// Also told from the audio thread (a song that stops at a marker or its end): walked in place,
// without a copy, since telling a holder the play state never unloads one.
void AllPlayingChanged() {
  for (size_t i = 0; i < LoadedHolders.size(); ++i) LoadedHolders[i]->PlayingChanged();
}
void AllSongPosChanged() { ForEachLoaded([](TExPlugin* h) { h->SongPosChanged(); }); }

void SetAllPluginsEnabled(bool value) {
  ForEachLoaded([value](TExPlugin* h) {
    if (h->Active && h->Plugin && h->PluginKind == pkNative) h->Plugin->Dispatch(11, 0, value ? 1 : 0);
  });
}

void PluginsBufferLengthChanged(int32_t frames) {
  SetAllPluginsEnabled(false);
  AllBlockSizeChanged();
  SetAllPluginsEnabled(true);
  if (PluginHost) PluginHost->SizeScratchBuffers(frames);
}

void DispatchToNativePlugins(int32_t message, int32_t index, int32_t value) {
  ForEachLoaded([&](TExPlugin* h) {
    if (h->Plugin && h->PluginKind == pkNative) h->Plugin->Dispatch(message, index, value);
  });
}

// Every native plugin is told the song's time format, and the tempo.
void NotifyPluginsTimeFormat() { AllTimingChanged(); }
void NotifyPluginsTempoChanged() { AllTempoChanged(); }

int32_t MixerSlotIDOffset(int32_t track, int32_t slot) { return (track << 22) + (slot << 16); }

void DecodeMixerSlotID(int32_t offset, int32_t& track, int32_t& slot) {
  track = offset >> 22;
  slot = (offset >> 16) & 0x3F;
}

TDSPPlugin* PluginHolderFromID(int32_t id) {
  const int32_t channel = (id >> 16) & 0xFFFF;
  if (id >= 0 && channel < ChanList().Count()) return ChanList().GetChannel(channel);
  if (id >= kMixerBase && id <= 0x3FFFFFFF) {
    int32_t track, slot;
    DecodeMixerSlotID(id - kMixerBase, track, slot);
    return MixerSlot(track, slot);
  }
  return nullptr;
}

}  // namespace kw
