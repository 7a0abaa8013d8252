// The render path with a live output: RenderFixture at 48 kHz, the null stream device on the
// manual clock, fake multi-channel drivers, message boxes recorded, refresh requests queued.
#pragma once

#include <chrono>
#include <thread>

#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "engine/ASIOOutput.h"
#include "engine/AudioOutput.h"
#include "engine/DSOutput.h"
#include "engine/OutputSettings.h"
#include "engine/RenderFixture.h"
#include "engine/FakeMultiChannelDriver.h"
#include "platform/AudioStream.h"
#include "support/ScriptedMsgBox.h"

namespace kw::test {

class OutputFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    EndOfflineOutput();
    OutputSettings = TOutputSettings();
    UseManualStreamClock(true);
    SetNullStreamLead(0);
    CreateMainThreadQueue();
    Drain();
    UnderrunCount = 0;
    SetRenderTimingCounter(nullptr);
  }
  void TearDown() override {
    CloseOutputDevice();
    SelectedOutput = -1;
    SetRenderTimingCounter(nullptr);
    UseManualStreamClock(false);
    Drain();
    OutputSettings = TOutputSettings();
    RenderFixture::TearDown();
  }
  int32_t Rate() const override { return 48000; }

  static void Drain() {
    DrainMainThreadQueue([](const TLFFIFOMsg& m) { RunDeferredUpdate(m.Param1); });
  }
  // Builds the list and opens the entry of that kind and name.
  static void Open(int32_t kind, const std::string& name) {
    BuildOutputDeviceList();
    SelectedOutput = FindOutput(kind, name);
    ASSERT_GE(SelectedOutput, 0) << name;
    OpenOutputDevice();
  }
  // Waits (at most 5 s) until the output has handed out frames in all.
  static bool WaitForOutput(int32_t frames) {
    for (int i = 0; i < 5000; ++i) {
      {
        TMixerLockScope lock;
        if (OutputEndPos == frames) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  TScriptedMsgBox Box;
};

}  // namespace kw::test
