// The multi-channel driver over a real JACK server (dummy driver): the fixture's server
// of the build folder (48 kHz, 256 frames), and servers of the tests' own for other port counts.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cmath>
#include <fcntl.h>

#include "engine/OutputFixture.h"
#include "support/ChildProcess.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace kw::test {
namespace {

// The master's output as a function of the absolute frame, never zero.
class TFrameSignal : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t v, uint32_t) override { return v; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return {}; }
  void Process(const float*, float* out, int32_t frames) override {
    for (int32_t i = 0; i < frames; ++i) {
      const double n = static_cast<uint32_t>(BlockStartPos + i);
      out[2 * i] = static_cast<float>(0.5 + 0.25 * std::sin(n * 0.013));
      out[2 * i + 1] = static_cast<float>(0.5 - 0.25 * std::sin(n * 0.007));
    }
  }
};

// A second client recording two of our ports.
class TRecorder {
 public:
  explicit TRecorder(size_t frames, const char* name = "recorder")
      : Data{std::vector<float>(frames), std::vector<float>(frames)} {
    jack_status_t status;
    Client = jack_client_open(name, JackNoStartServer, &status);
    if (!Client) return;
    for (int i = 0; i < 2; ++i)
      Ports[i] = jack_port_register(Client, i ? "in_2" : "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(Client, &Process, this);
    jack_activate(Client);
  }
  ~TRecorder() {
    if (Client) jack_client_close(Client);
  }
  bool Connect(const char* left, const char* right) {
    return Client && jack_connect(Client, left, jack_port_name(Ports[0])) == 0 &&
           jack_connect(Client, right, jack_port_name(Ports[1])) == 0;
  }
  // Waits until the buffers are full of signal.
  bool Wait() {
    for (int i = 0; i < 1000 && Count < Data[0].size(); ++i) usleep(10000);
    return Count >= Data[0].size();
  }
  static int Process(jack_nframes_t n, void* self) {
    auto* r = static_cast<TRecorder*>(self);
    const auto* l = static_cast<const float*>(jack_port_get_buffer(r->Ports[0], n));
    const auto* rt = static_cast<const float*>(jack_port_get_buffer(r->Ports[1], n));
    // The server orders the graph anew after the connection: the first cycles of signal may
    // still come from the cycle before.
    if (r->Count == 0 && r->Skip > 0) {
      if (l[0] != 0) --r->Skip;
      return 0;
    }
    for (jack_nframes_t i = 0; i < n; ++i) {
      const size_t c = r->Count;
      if (c >= r->Data[0].size()) return 0;
      r->Data[0][c] = l[i];
      r->Data[1][c] = rt[i];
      r->Count = c + 1;
    }
    return 0;
  }
  jack_client_t* Client = nullptr;
  jack_port_t* Ports[2] = {};
  std::vector<float> Data[2];
  std::atomic<size_t> Count{0};
  int Skip = 8;
};

// A client playing a constant into two of our input ports.
class TConstantSource {
 public:
  TConstantSource(float left, float right) : Values{left, right} {
    jack_status_t status;
    Client = jack_client_open("source", JackNoStartServer, &status);
    if (!Client) return;
    for (int i = 0; i < 2; ++i)
      Ports[i] = jack_port_register(Client, i ? "out_2" : "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(Client, &Process, this);
    jack_activate(Client);
  }
  ~TConstantSource() {
    if (Client) jack_client_close(Client);
  }
  bool Connect(const char* left, const char* right) {
    return Client && jack_connect(Client, jack_port_name(Ports[0]), left) == 0 &&
           jack_connect(Client, jack_port_name(Ports[1]), right) == 0;
  }
  static int Process(jack_nframes_t n, void* self) {
    auto* s = static_cast<TConstantSource*>(self);
    for (int c = 0; c < 2; ++c) {
      auto* out = static_cast<float*>(jack_port_get_buffer(s->Ports[c], n));
      std::fill(out, out + n, s->Values[c]);
    }
    return 0;
  }
  jack_client_t* Client = nullptr;
  jack_port_t* Ports[2] = {};
  float Values[2];
};

class JackOutput : public OutputFixture {
 protected:
  void SetUp() override {
    if (!UseJackTestServer()) GTEST_SKIP() << "jackd is not installed";
    OutputFixture::SetUp();
    OutputSettings.ASIOMixInBufferSwitch = true;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    OutputFixture::TearDown();
    UseJackTestServer();
  }
  TTempDir Dir;
};

TEST_F(JackOutput, ASongRecordedFromOurPortsEqualsTheRender) {
  LoadSlot(0, 0, std::make_unique<TGainSlot>(0.0f));  // keeps the master processed
  MixerSlot(0, 0)->Plugin = std::make_unique<TFrameSignal>();
  Open(okMultiChannel, "JACK");
  ASSERT_EQ(OutputKind(), okMultiChannel) << (Box.Shown.empty() ? "" : Box.Shown[0]);
  ASSERT_EQ(ValidASIOOutputs.size(), 1u);  // the fixture's server has two playback ports
  EXPECT_EQ(EngineBlockFrames, 256);
  const int32_t start = SampleCounter;
  TRecorder rec(8192);
  ASSERT_TRUE(rec.Connect("Veldane:out_1", "Veldane:out_2"));
  ASSERT_TRUE(rec.Wait());
  CloseOutputDevice();

  // The same frames rendered in 256-frame calls.
  SampleCounter = start;
  ResetRenderClock();
  NextTickPos = PrevTickPos = start;
  std::vector<float> ref;
  for (int i = 0; i < 400; ++i) {
    Render(256);
    ref.insert(ref.end(), Out.begin(), Out.end());
  }
  // Every recorded cycle is a cycle of the render, and they follow each other in order. A
  // loaded machine makes the server miss a deadline now and then; the cycle it then passes
  // on is an old one or silence, so a few may stand apart.
  auto matches = [&](size_t cycle, size_t o) {
    const float* l = rec.Data[0].data() + cycle * 256;
    const float* r = rec.Data[1].data() + cycle * 256;
    for (size_t k = 0; k < 256; ++k)
      if (l[k] != ref[2 * (o + k)] || r[k] != ref[2 * (o + k) + 1]) return false;
    return true;
  };
  const size_t cycles = 8192 / 256;
  size_t next = SIZE_MAX;
  int32_t consecutive = 0, apart = 0;
  for (size_t cycle = 0; cycle < cycles; ++cycle) {
    if (next != SIZE_MAX && next + 256 <= ref.size() / 2 && matches(cycle, next)) {
      ++consecutive;
      next += 256;
      continue;
    }
    size_t o = 0;
    while (o + 256 <= ref.size() / 2 && !matches(cycle, o)) ++o;
    if (o + 256 > ref.size() / 2) {
      ++apart;
      continue;
    }
    next = o + 256;
  }
  EXPECT_GE(consecutive, static_cast<int32_t>(cycles) - 8);
  EXPECT_LE(apart, 4);
}

TEST_F(JackOutput, ThreePortsOfferOnePairAndOneIsNotEnough) {
  {
    TOwnJackServer server("kw24p3", 3, 2, Dir.File("p3.log"));
    server.Use();
    Open(okMultiChannel, "JACK");
    ASSERT_EQ(OutputKind(), okMultiChannel);
    EXPECT_EQ(ValidASIOOutputs.size(), 1u);
    EXPECT_EQ(ValidASIOInputs.size(), 3u);  // the pair and both mono channels
    CloseOutputDevice();
  }
  TOwnJackServer server("kw24p1", 1, 2, Dir.File("p1.log"));
  server.Use();
  Open(okMultiChannel, "JACK");
  EXPECT_EQ(OutputKind(), okClosed);
  ASSERT_EQ(Box.Shown.size(), 1u);
  EXPECT_EQ(Box.Shown[0], "Error|Not enough ASIO output channels available. At least 2 channels are needed.");
}

TEST_F(JackOutput, PairsReachTheirOwnPortsAndAnInputItsTrack) {
  TOwnJackServer server("kw24io", 4, 2, Dir.File("io.log"));
  server.Use();
  for (TFXTrack& t : FXTracks) t.OutputTarget = -1;
  FXTracks[0].OutputTarget = 0;
  FXTracks[1].OutputTarget = 1;
  LoadSlot(1, 0, std::make_unique<TGainSlot>(1.0f, 0.25f));
  FXTracks[5].InputSource = 0;  // the capture pair
  Open(okMultiChannel, "JACK");
  ASSERT_EQ(OutputKind(), okMultiChannel);
  ASSERT_EQ(ValidASIOOutputs.size(), 2u);
  TConstantSource source(0.125f, -0.125f);
  ASSERT_TRUE(source.Connect("Veldane:in_1", "Veldane:in_2"));
  TRecorder pair2(2048, "pair2"), pair1(2048, "pair1");
  ASSERT_TRUE(pair2.Connect("Veldane:out_3", "Veldane:out_4"));
  ASSERT_TRUE(pair1.Connect("Veldane:out_1", "Veldane:out_2"));
  ASSERT_TRUE(pair2.Wait());
  ASSERT_TRUE(pair1.Wait());
  // Track 1 alone on pair 2; the master sums track 1 and the input track by their sends.
  EXPECT_EQ(pair2.Data[0][2047], 0.25f);
  EXPECT_EQ(pair2.Data[1][2047], 0.25f);
  EXPECT_NEAR(pair1.Data[0][2047], 0.375f, 1e-6);
  EXPECT_NEAR(pair1.Data[1][2047], 0.125f, 1e-6);
}

TEST_F(JackOutput, AServerShutdownAsksForAReopenOnTheGUIThread) {
  TOwnJackServer server("kw24sd", 2, 2, Dir.File("sd.log"));
  server.Use();
  Open(okMultiChannel, "JACK");
  ASSERT_EQ(OutputKind(), okMultiChannel);
  Drain();
  EXPECT_FALSE(GUIUpdatePending(TRefresh::AudioOutput));
  server.Stop();
  for (int i = 0; i < 500 && !GUIUpdatePending(TRefresh::AudioOutput); ++i) usleep(10000);
  EXPECT_TRUE(GUIUpdatePending(TRefresh::AudioOutput));
}

}  // namespace
}  // namespace kw::test
