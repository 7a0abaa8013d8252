#include <gtest/gtest.h>

#include "core/HostGlobals.h"
#include "core/TarloComInstance.h"
#include "engine/DSPPlugin.h"
#include "engine/ExPlugin.h"
#include "engine/MIDIOutFixture.h"
#include "engine/TarloHost.h"

namespace kw {
namespace {

using test::TBytes;

// A plugin that hears MIDI and takes the notes of one key.
class TListeningPlugin : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
  void MidiIn(int32_t& message) override {
    Heard.push_back(static_cast<uint32_t>(message));
    if (((message >> 8) & 0x7F) == TakenKey) message = -1;
  }
  int32_t TakenKey = -1;
  std::vector<uint32_t> Heard;
};

class TMIDIHost final : public THostRecord {
 public:
  int32_t Notify(int32_t, int32_t, int32_t) override { return 0; }
  void MIDIOut(uint32_t message, int32_t frameOffset) override { Received.push_back({message, frameOffset}); }
  std::vector<std::pair<uint32_t, int32_t>> Received;
};

class HostMidiOut : public test::MIDIOutFixture {
 protected:
  void SetUp() override {
    MIDIOutFixture::SetUp();
    if (!PluginHost) {
      PluginHost = new TTarloHost;
      OwnHost = true;
    }
    Listener.Plugin = std::make_unique<TListeningPlugin>();
    Sender.Plugin = std::make_unique<TListeningPlugin>();
    MidiInputHolders = {&Sender, &Listener};
  }
  void TearDown() override {
    MidiInputHolders.clear();
    Hosted = false;
    HostRecord = nullptr;
    HostMIDIOutPort = -1;
    if (OwnHost) {
      delete PluginHost;
      PluginHost = nullptr;
    }
    MIDIOutFixture::TearDown();
  }
  // The call a plugin makes through its host record.
  void PluginMidiOut(uint32_t message) {
    TarloPlugHost* host = PluginHost->Api();
    host->Ops->MidiOut(host, reinterpret_cast<intptr_t>(&Sender), message);
  }
  TListeningPlugin& Listening() { return static_cast<TListeningPlugin&>(*Listener.Plugin); }

  TExPlugin Sender, Listener;
  bool OwnHost = false;
};

// A listening plugin hears the message (the sender does not); setting it to -1 takes it.
TEST_F(HostMidiOut, AListeningPluginTakesTheMessage) {
  Listening().TakenKey = 0x3C;
  PluginMidiOut((kOutPort << 24) | 0x643C90);
  EXPECT_EQ(Listening().Heard, (std::vector<uint32_t>{(kOutPort << 24) | 0x643C90}));
  EXPECT_TRUE(static_cast<TListeningPlugin&>(*Sender.Plugin).Heard.empty());
  EXPECT_TRUE(OutIn->Messages().empty());
  PluginMidiOut((kOutPort << 24) | 0x643E90);  // another key passes on, at once while stopped
  EXPECT_EQ(OutIn->Messages(), (std::vector<TBytes>{{0x90, 0x3E, 0x64}}));
}

// The host's own port: the host record gets it at the frame offset in its block.
TEST_F(HostMidiOut, TheHostsPortGoesToTheHostRecord) {
  TMIDIHost host;
  HostRecord = &host;
  Hosted = true;
  HostMIDIOutPort = 7;
  BlockStartSample = 1000;
  BlockStartPos = 1256;
  PluginMidiOut((7u << 24) | 0x403C90);
  ASSERT_EQ(host.Received.size(), 1u);
  EXPECT_EQ(host.Received[0].first, (7u << 24) | 0x403C90);
  EXPECT_EQ(host.Received[0].second, 256);
  EXPECT_TRUE(OutIn->Messages().empty());
}

// While the song plays the message waits in the queue for the listener's tick.
TEST_F(HostMidiOut, WhilePlayingTheMessageIsQueuedAtTheEngineTick) {
  EngineTick = 500;
  Start(0);
  EngineTick = 510;
  PluginMidiOut((kOutPort << 24) | 0x403C90);
  EXPECT_TRUE(OutIn->Messages().empty());
  for (int32_t t = 0; t < 10; ++t) Step(t);  // the listener hears engine tick 509
  EXPECT_TRUE(OutIn->Messages().empty());
  Step(10);
  EXPECT_EQ(OutIn->Messages(), (std::vector<TBytes>{{0x90, 0x3C, 0x40}}));
}

// Nothing goes out while rendering to a file; MidiOutNow sends at once.
TEST_F(HostMidiOut, NothingWhileRenderingToAFileAndNowSendsAtOnce) {
  RenderingToFile = true;
  PluginMidiOut((kOutPort << 24) | 0x403C90);
  EXPECT_TRUE(OutIn->Messages().empty());
  EXPECT_EQ(Listening().Heard.size(), 1u);  // listening plugins still hear it
  RenderingToFile = false;
  EngineTick = 0;
  Start(0);
  TarloPlugHost* host = PluginHost->Api();
  host->Ops->MidiOutNow(host, 0, (kOutPort << 24) | 0x7FB0);
  EXPECT_EQ(OutIn->Messages(), (std::vector<TBytes>{{0xB0, 0x7F, 0x00}}));
}

}  // namespace
}  // namespace kw
