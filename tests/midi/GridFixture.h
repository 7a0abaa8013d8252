// A pad grid on loopback ports (the surface fixture) over a song whose playlist tracks start
// empty; the windows' side records the clips launched. The refresh thread is stopped once
// the surface is linked, so every pass runs on the test's thread when something asks for one.
#pragma once

#include <functional>
#include <vector>

#include "engine/ControllerBroadcasts.h"
#include "engine/MIDIThread.h"
#include "midi/MIDIDevice_ClipLauncher.h"
#include "midi/RemoteControlServices.h"
#include "midi/SurfaceFixture.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"

namespace kw::test {

using TSent = std::vector<TBytes>;

class TLaunchHooks : public TModelHooks {
 public:
  void TriggerLiveClip(int32_t track, int32_t clip, int32_t flags, double velocity) override {
    Launches.push_back({track, clip, flags});
    Velocities.push_back(velocity);
  }
  bool PlayButtonDown() override { return PlayDown; }
  std::vector<std::vector<int32_t>> Launches;
  std::vector<double> Velocities;
  bool PlayDown = false;
};

// Track t gets clips in its first n slots.
inline void AddClips(int32_t track, int32_t n) {
  auto& blocks = PlaylistTrackTable[track].Blocks;
  blocks.resize(static_cast<size_t>(std::max<int32_t>(n, static_cast<int32_t>(blocks.size()))));
  for (int32_t b = 0; b < n; ++b) blocks[static_cast<size_t>(b)].Items.assign(1, TPLEvent{});
}

inline TSent Repeat(const TBytes& message, int n) { return TSent(static_cast<size_t>(n), message); }
inline TSent Join(std::initializer_list<TSent> parts) {
  TSent all;
  for (const TSent& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class GridSurface : public SurfaceFixture {
 protected:
  void OpenGrid(int32_t type, const std::string& name) {
    ResetAllPlaylistTracks();
    SetModelHooks(&Hooks);
    OpenSurface(type, name);
    Grid = dynamic_cast<TMIDIInDevice_ClipLauncher*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Grid, nullptr);
    ASSERT_NE(Grid->OutDevice, nullptr);
    Grid->StopRefreshThread();
    Grid->RequestRefresh();
  }
  void TearDown() override {
    SurfaceFixture::TearDown();
    SetModelHooks(nullptr);
    ResetAllPlaylistTracks();
  }
  // What the surface sends while the action runs.
  TSent During(const std::function<void()>& action) {
    Take();
    action();
    return Take();
  }
  void Redraw() { BroadcastTracksChanged(1, kLastPlaylistTrack); }
  // The program's MIDI output to the surface's port.
  void Output(uint8_t status, uint8_t note, uint8_t velocity) {
    SendToMIDIPort(status | uint32_t(note) << 8 | uint32_t(velocity) << 16 | 5u << 24);
  }
  TLaunchHooks Hooks;
  TMIDIInDevice_ClipLauncher* Grid = nullptr;
};

}  // namespace kw::test
