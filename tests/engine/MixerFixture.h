// The mixer in a new project's state for tests that change tracks, routes and slots: records
// created, the new-project reset run at 44100 Hz, no channels; restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "audio/SoundProcs.h"
#include "engine/ChanList.h"
#include "engine/DSPPlugin.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"

namespace kw::test {

// A native plugin that reports its info flags.
class TFakeEffect : public TNativePluginObject {
 public:
  explicit TFakeEffect(int32_t infoFlags = 0) : Flags(infoFlags) {}
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
  int32_t InfoFlags() const override { return Flags; }
  int32_t Flags;
};

class MixerFixture : public ::testing::Test {
 protected:
  void SetUp() override { Restore(); }
  void TearDown() override { Restore(); }

  static void Restore() {
    ChanList().Clear();
    ChanList().PreviewChannel = nullptr;
    SetMixingRate(44100);
    SetPanLaw(0);
    SelectedTrack = 0;
    CreateMixerTracks();
    ResetMixerForNewProject();
  }

  // A plugin in a slot, reporting a latency; the track's effect list follows.
  static TPluginRack& LoadFake(int32_t track, int32_t slot, int32_t latency = 0, int32_t infoFlags = 0) {
    TPluginRack& rack = *MixerSlot(track, slot);
    rack.Plugin = std::make_unique<TFakeEffect>(infoFlags);
    rack.PluginKind = pkNative;
    rack.Latency = latency;
    rack.SetActive(true);
    return rack;
  }

  static void ClearRouteFlags() {
    for (TFXTrack& t : FXTracks)
      for (TFXSend& s : t.Sends) s.On = 0;
  }
  static void Route(int32_t s, int32_t t, bool on = true) { FXTracks[s].Sends[t].On = on; }
};

}  // namespace kw::test
