/*
 * Keeps a single sampler channel for the click and loads the chosen sound into it, so the channel
 * must be created before a load can succeed.
 */
#include "engine/MetronomeChannel.h"

#include <algorithm>

#include "core/HintBar.h"
#include "engine/Channel.h"
#include "engine/MixThread.h"
#include "song/SongReset.h"

namespace kw {

int32_t MetronomeSound = 1;

std::string MetronomeSoundFile(int32_t sound) {
  static const char* const kMetronomeFiles[kMetronomeSoundCount] = {"Metronome.wav", "Metronome2.wav",
                                                                    "Metronome3.wav", "Metronome4.wav"};
  // The clamp keeps the index inside the table: 7 gives entry 3, -1 gives entry 0.
  return kMetronomeFiles[std::clamp(sound, 0, kMetronomeSoundCount - 1)];
}

void CreateMetronomeChannel() {
  if (MetronomeChannel) return;
  auto* channel = new TChannel();
  // The master track; never in a cut group of the song's channels.
  channel->SetMixerTrack(0);
  channel->CutGroup = channel->CutByGroup = 0;
  MetronomeChannel = channel;
}

void FreeMetronomeChannel() {
  TChannel* channel = MetronomeChannel;
  // Cleared before the delete, so code reading the global during destruction finds null, not a
  // dying channel.
  MetronomeChannel = nullptr;
  delete channel;  // its voices end with it
}

bool LoadMetronomeSound(bool keepHint) {
  // Written back to the global, so 9 stays 3 afterwards, even without a channel.
  MetronomeSound = std::clamp(MetronomeSound, 0, kMetronomeSoundCount - 1);
  bool loaded = false;
  if (MetronomeChannel) {
    const std::string file = DataSystemPath(MetronomeSoundFile(MetronomeSound));
    loaded = !file.empty() && MetronomeChannel->LoadFile(file, 0);
  }
  if (!keepHint) ShowHintBarText("");
  return loaded;
}

}  // namespace kw
