// The multi-channel driver on a fake driver: channel lists, track mapping and sums, sample
// type conversions, time-outs and the three pacing paths.
#include "engine/ASIOOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/ASIOConvert.h"
#include "engine/OutputFixture.h"
#include "engine/TrackRecording.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

// Each test describes a driver in a TFakeDriverSetup, opens it with OpenFake and then calls Tick
// to run one buffer at a time. SetUp makes the buffer switch do the mixing, so samples can be read
// as soon as Tick returns; tests of the render thread turn that off before they open the driver.
class MultiChannel : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    OutputSettings.ASIOMixInBufferSwitch = true;
  }
  // Opens a fake driver with those channels.
  TFakeDriver* OpenFake(TFakeDriverSetup setup) {
    // The reset must come first: the assignment alone would build the new scope while the old one
    // still existed, and the two would overlap.
    Scope.reset();
    Scope = std::make_unique<TFakeDriverScope>("Fake driver", setup);
    Open(okMultiChannel, "Fake driver");
    return TFakeDriver::Last;
  }
  // Inputs and outputs share one list, and the driver's memory is indexed by the position in it,
  // not by channel number. A missing channel fails the test but still returns 0, so the caller
  // goes on with the first entry.
  static size_t Entry(const TFakeDriver& d, bool input, int32_t channel) {
    for (size_t i = 0; i < d.Infos.size(); ++i)
      if ((d.Infos[i].IsInput != 0) == input && d.Infos[i].Channel == channel) return i;
    ADD_FAILURE() << "no entry for channel " << channel;
    return 0;
  }
  // The offset of 4 bytes per frame holds only for stFloat32LSB outputs.
  static float OutSample(TFakeDriver& d, int32_t channel, int32_t frame) {
    float v;
    std::memcpy(&v, d.LastHalf(Entry(d, false, channel)) + 4 * frame, 4);
    return v;
  }
  // The device is closed while the fake driver still exists; only then may the scope go, and the
  // base fixture last.
  void TearDown() override {
    CloseOutputDevice();
    Scope.reset();
    OutputFixture::TearDown();
  }
  std::unique_ptr<TFakeDriverScope> Scope;
};

TEST_F(MultiChannel, OneOutputIsNotEnough) {
  TFakeDriverSetup s;
  s.OutputTypes = {stFloat32LSB};
  OpenFake(s);
  EXPECT_EQ(OutputKind(), okClosed);
  ASSERT_EQ(Box.Shown.size(), 1u);
  EXPECT_EQ(Box.Shown[0], "Error|Not enough ASIO output channels available. At least 2 channels are needed.");
}

TEST_F(MultiChannel, AnOddCountOffersNoLastPairAndTheMasterTakesTheFirst) {
  // With every track unrouted, the target checked on track 0 below can only have been assigned by
  // the open.
  for (TFXTrack& t : FXTracks) t.OutputTarget = -1;
  TFakeDriverSetup s;
  // Outputs 1 and 2 form a pair; the third has no partner and is not offered.
  s.OutputTypes = {stInt24LSB, stInt24LSB, stInt24LSB};
  // The third type can be written but not read, so of three inputs one pair and two mono entries
  // remain.
  s.InputTypes = {stInt16LSB, stInt16LSB, stInt24MSB};
  TFakeDriver* d = OpenFake(s);
  ASSERT_EQ(OutputKind(), okMultiChannel);
  ASSERT_EQ(ValidASIOOutputs.size(), 1u);
  ASSERT_GE(MixOutItems.size(), 2u);
  EXPECT_EQ(MixOutItems[0].Text, "-Fake driver - stereo");
  EXPECT_EQ(MixOutItems[1].Text, "Out 1 - Out 2");
  EXPECT_EQ(MixOutItems[1].Hint, "^^Int24LSB format^ASIO - Channel group 0");
  EXPECT_EQ(MixOutItems.back().Text, "(none)");
  // Inputs: the pair 1-2 and the two supported mono channels.
  EXPECT_EQ(ValidASIOInputs.size(), 3u);
  EXPECT_EQ(FXTracks[0].OutputTarget, 0);
  // Buffers exist just for the master's pair: neither the third output nor the unused inputs get
  // an entry.
  ASSERT_EQ(d->Infos.size(), 2u);
  EXPECT_EQ(d->Infos[0].Channel, 0);
  EXPECT_EQ(d->Infos[1].Channel, 1);
  EXPECT_EQ(EngineBlockFrames, 256);
}

TEST_F(MultiChannel, TracksSharingAPairSumWithTheMasterRampOnce) {
  // With the volume away from unity, a pair that got it twice, or not at all, would differ from
  // the master's pair.
  ProcessEventValue(kMainVolumeID, 10000, REC_Apply);
  for (TFXTrack& t : FXTracks) t.OutputTarget = -1;
  // The master plays on pair 0. Tracks 1 and 2 share pair 1, driver channels 2 and 3, where their
  // constant 0.1 and 0.2 must add up to 0.3 before the volume.
  FXTracks[0].OutputTarget = 0;
  FXTracks[1].OutputTarget = FXTracks[2].OutputTarget = 1;
  LoadSlot(1, 0, std::make_unique<TGainSlot>(1.0f, 0.1f));
  LoadSlot(2, 0, std::make_unique<TGainSlot>(1.0f, 0.2f));
  TFakeDriverSetup s;
  s.OutputTypes = {stFloat32LSB, stFloat32LSB, stFloat32LSB, stFloat32LSB};
  TFakeDriver* d = OpenFake(s);
  ASSERT_EQ(d->Infos.size(), 4u);
  d->Tick();
  d->Tick();
  EXPECT_EQ(d->Ready, 2);
  const float master = OutSample(*d, 0, 100);
  EXPECT_GT(std::fabs(master - 0.3f), 0.01f);  // the main volume is not unity
  EXPECT_NEAR(OutSample(*d, 2, 100), master, 1e-6);
  EXPECT_NEAR(OutSample(*d, 3, 100), master, 1e-6);
}

TEST_F(MultiChannel, AnInputReachesTheTrackThatTakesIt) {
  TFakeDriverSetup s;
  s.OutputTypes = {stFloat32LSB, stFloat32LSB};
  s.InputTypes = {stInt16LSB, stInt16LSB};
  FXTracks[5].InputSource = 0;  // the stereo pair
  TFakeDriver* d = OpenFake(s);
  ASSERT_EQ(ASIOInputTracks, std::vector<int32_t>{5});
  // Writes a constant into the half that the next Tick reads, so it has to be called before that
  // Tick.
  auto fill = [&](int32_t channel, int16_t v) {
    auto* p = reinterpret_cast<int16_t*>(d->NextHalf(Entry(*d, true, channel)));
    std::fill(p, p + 256, v);
  };
  fill(0, 16384);
  fill(1, -8192);
  d->Tick();
  // 16384 / 32768 is 0.5 and -8192 / 32768 is -0.25; the input is heard in the same Tick that
  // delivers it.
  EXPECT_NEAR(OutSample(*d, 0, 10), 0.5f, 1e-6);
  EXPECT_NEAR(OutSample(*d, 1, 10), -0.25f, 1e-6);
  CloseOutputDevice();

  // The list holds the pair first and then the mono channels, so index 2 is driver channel 1. Only
  // that channel is filled, and both sides must show its value.
  FXTracks[5].InputSource = 2;  // mono channel 2 feeds both sides
  d = OpenFake(s);
  fill(1, -8192);
  d->Tick();
  EXPECT_NEAR(OutSample(*d, 0, 10), -0.25f, 1e-6);
  EXPECT_NEAR(OutSample(*d, 1, 10), -0.25f, 1e-6);
}

TEST_F(MultiChannel, TimeOutsAndLatenciesFollowTheBuffering) {
  TFakeDriverSetup s;
  s.OutputTypes = {stFloat32LSB, stFloat32LSB};
  OpenFake(s);
  EXPECT_EQ(ASIOTimeout, 10);  // 256 frames at 48 kHz
  // The latencies are the fake driver's own figures, in frames.
  EXPECT_EQ(DeviceOutputLatency, 20);
  EXPECT_EQ(ASIOInputLatency, 10);
  CloseOutputDevice();
  // Changed while the device is closed, so that the next open sets up the third buffer.
  OutputSettings.ASIOTripleBufferSetting = true;
  OpenFake(s);
  EXPECT_EQ(ASIOTimeout, 12);
  EXPECT_EQ(DeviceOutputLatency, 20 + 256);  // one buffer more
}

// The recording latency a recording's start takes from the open device: the driver's input
// and output latency as it reports them at that moment (a triple buffer adds its block), the
// stream device's buffer, nothing with "&Latency compensation" off; each armed track drops
// that many frames first.
TEST_F(MultiChannel, ARecordingStartTakesTheDevicesRoundTripAsItsLatency) {
  TTempDir dir;
  struct TCase {
    int32_t Kind;
    bool Triple, On;
    int32_t Latency;
  } const cases[] = {{okMultiChannel, false, true, 30 + 45},
                     {okMultiChannel, true, true, 30 + 45 + 256},
                     {okMultiChannel, false, false, 0},
                     {okOwnDevice, false, true, 512}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + (c.Triple ? " triple" : "") + (c.On ? "" : " off"));
    CloseOutputDevice();
    OutputSettings.ASIOTripleBufferSetting = c.Triple;
    // This size is the stream device's. The fake driver keeps its 256 frames, which is why the
    // triple buffer case expects 30 + 45 + 256 = 331.
    OutputSettings.BufferFrames = 512;
    if (c.Kind == okMultiChannel) {
      TFakeDriverSetup s;
      s.OutputTypes = {stFloat32LSB, stFloat32LSB};
      ASSERT_NE(OpenFake(s), nullptr);
      // The graph changed after the open: the start asks again.
      TFakeDriver::Last->Setup.InputLatency = 30;
      // The open saw the defaults of 10 and 20, so a total of 75 shows that the latencies were
      // queried again.
      TFakeDriver::Last->Setup.OutputLatency = 45;
    } else {
      Open(okOwnDevice, "Null device");
    }
    ASSERT_EQ(OutputKind(), c.Kind);
    RecordingLatencyOn = c.On;
    // Armed, the file name and the recording state have to be in place before
    // StartTrackRecordings, which opens the stream for the armed track.
    FXTracks[3].Armed = 1;
    FXTracks[3].ArmedFileName = dir.File("take.wav");
    TrackRecordingState = 2;
    StartTrackRecordings();
    EXPECT_EQ(RecordingLatency, c.Latency);
    ASSERT_NE(FXTracks[3].RecStream, nullptr);
    EXPECT_EQ(FXTracks[3].RecSkip, c.Latency);
    // Closes the stream and disarms the track, so that the next case starts a new take.
    CloseTrackRecordingData(3, true);
    TrackRecordingState = 0;
    FXTracks[3].Armed = 0;
    FXTracks[3].ArmedFileName.clear();
  }
  // These are globals that outlive the test, so they are put back for the tests that follow.
  RecordingLatencyOn = true;
  RecordingLatency = 0;
}

TEST_F(MultiChannel, AMissedTimeOutPlaysSilenceAndSendsNoOutputReady) {
  OutputSettings.ASIOMixInBufferSwitch = false;  // the render thread renders
  TFakeDriverSetup s;
  s.OutputTypes = {stFloat32LSB, stFloat32LSB};
  TFakeDriver* d = OpenFake(s);
  // The computed time-out is kept and restored after the first Tick, so the deliberate miss below
  // does not wait 5000.
  const int32_t timeout = ASIOTimeout;
  ASIOTimeout = 5000;  // the thread's first render may start slowly on a loaded machine
  d->Tick();
  EXPECT_EQ(d->Ready, 1);
  ASIOTimeout = timeout;
  // A non-zero pattern in all the memory proves that zeros found later were written by the missed
  // buffer.
  for (auto& m : d->Memory) std::fill(m.begin(), m.end(), 0x55);
  {
    // Rendering needs the mixer lock. The test holds it across the Tick, and the end of the scope
    // lets the render thread go on.
    TMixerLockScope lock;  // the render thread cannot render this buffer in time
    d->Tick();
  }
  EXPECT_EQ(d->Ready, 1);
  EXPECT_EQ(UnderrunCount, 1);
  EXPECT_TRUE(GUIUpdatePending(TRefresh::UnderrunLabel));
  EXPECT_EQ(d->LastHalf(0)[0], 0);
  // Silence also reaches the other half: byte 255 * 4 = 1020 is where the last of its 256 frames
  // starts.
  EXPECT_EQ(d->NextHalf(1)[255 * 4], 0);
}

TEST_F(MultiChannel, TripleBufferingPlaysTheBufferRenderedBefore) {
  OutputSettings.ASIOMixInBufferSwitch = false;
  OutputSettings.ASIOTripleBufferSetting = true;
  FXTracks[0].OutputTarget = 0;
  LoadSlot(1, 0, std::make_unique<TGainSlot>(1.0f, 0.25f));
  TFakeDriverSetup s;
  s.OutputTypes = {stFloat32LSB, stFloat32LSB};
  TFakeDriver* d = OpenFake(s);
  ASIOTimeout = 5000;  // renders are waited for here, however loaded the machine
  d->Tick();  // the silent buffer made ready at the start
  EXPECT_EQ(OutSample(*d, 0, 0), 0.0f);
  d->Tick();  // the first render
  d->Tick();
  EXPECT_NEAR(OutSample(*d, 0, 0), 0.25f, 1e-6);
  // The count includes the silent first buffer: each of the three Ticks reports output ready.
  EXPECT_EQ(d->Ready, 3);
}

struct TConvertCase {
  int32_t Type;
  double Scale;  // integer full scale written (0: float)
};

TEST(ASIOConvert, OutputsByType) {
  const TConvertCase cases[] = {{stInt16LSB, 32767},     {stInt24LSB, 8388607},  {stInt24MSB, 8388607},
                                {stInt32LSB, 2147483547}, {stInt32LSB16, 32767},  {stInt32LSB18, 131071},
                                {stInt32LSB20, 524287},  {stInt32LSB24, 8388607}, {stFloat32LSB, 0},
                                {stFloat64LSB, 0}};
  // Interleaved frames: the left side gets 0.5 and 1.0, the right side -0.25 and -1.0.
  const float in[4] = {0.5f, -0.25f, 1.0f, -1.0f};
  for (const TConvertCase& c : cases) {
    SCOPED_TRACE(SampleTypeName(c.Type));
    const int32_t bytes = SampleTypeBytes(c.Type);
    // Room for two frames of the widest type, 8 bytes each.
    uint8_t left[16] = {}, right[16] = {};
    WriteSampleType(in, left, right, 2, c.Type);
    auto value = [&](const uint8_t* p) -> double {
      if (c.Type == stFloat32LSB) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
      }
      if (c.Type == stFloat64LSB) {
        double f;
        std::memcpy(&f, p, 8);
        return f;
      }
      if (bytes == 2) return static_cast<int16_t>(p[0] | (p[1] << 8));
      if (bytes == 3) {
        const bool msb = c.Type == stInt24MSB;
        const uint32_t u = msb ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[2] << 16 | p[1] << 8 | p[0]);
        // Moves bit 23 into the sign bit and shifts back to extend the sign: 0xE00000 becomes
        // 0xE0000000 and then -2097152, the 24-bit value of -0.25.
        return static_cast<int32_t>(u << 8) >> 8;
      }
      // The types with 16 to 24 valid bits keep them in the low end of the word with the sign
      // extended, so a plain 32-bit read gives their value.
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    };
    // Integers rounded to nearest; floats as they are.
    auto expected = [&](double v) { return c.Scale == 0 ? v : std::nearbyint(v * c.Scale); };
    // With stInt16LSB, 0.5 * 32767 is 16383.5, a tie that goes to the even 16384.
    EXPECT_EQ(value(left), expected(0.5));
    EXPECT_EQ(value(right), expected(-0.25));
    EXPECT_EQ(value(left + bytes), expected(1.0));
    EXPECT_EQ(value(right + bytes), expected(-1.0));
  }
}

TEST(ASIOConvert, InputsByType) {
  struct TIn {
    int32_t Type;
    int32_t Raw;
    double Factor;
  };
  // Reading divides by a power of two, 32768 for 16 bits, whereas writing multiplies by 32767.
  const TIn cases[] = {{stInt16LSB, 12345, 1.0 / 32768},      {stInt24LSB, -1234567, 1.0 / 8388608},
                       {stInt32LSB, 123456789, 1.0 / 2147483648.0}, {stInt32LSB16, -321, 1.0 / 32768},
                       {stInt32LSB18, 70000, 1.0 / 131072},   {stInt32LSB20, -300000, 1.0 / 524288},
                       {stInt32LSB24, 4000000, 1.0 / 8388608}};
  for (const TIn& c : cases) {
    SCOPED_TRACE(SampleTypeName(c.Type));
    uint8_t raw[4];
    // The 16-bit and 24-bit types use just the first two or three bytes, so for -1234567 the
    // reader has to rebuild the sign from bit 23.
    std::memcpy(raw, &c.Raw, 4);  // little-endian: the low bytes first
    float out = 0;
    ReadSampleType(raw, &out, 1, c.Type);
    EXPECT_FLOAT_EQ(out, static_cast<float>(c.Raw * c.Factor));
  }
  const double d = 0.375;
  float out = 0;
  ReadSampleType(&d, &out, 1, stFloat64LSB);
  EXPECT_EQ(out, 0.375f);
}

TEST(ASIOConvert, ExactlyFullScaleIsNotClippedAndNaNIsFullScaleWithItsSign) {
  float s[8] = {1.0f, -1.0f, 1.0001f, 0.0f, 0.0f, -std::numeric_limits<float>::quiet_NaN(),
                std::numeric_limits<float>::quiet_NaN(), 0.0f};
  // The result is a mask of clipped sides, 1 for left and 2 for right. The last call covers two
  // frames with a NaN on the right of the first and on the left of the second, hence 3.
  EXPECT_EQ(ClipInterleaved(s, 1), 0);
  EXPECT_EQ(ClipInterleaved(s + 2, 1), 1);
  EXPECT_EQ(s[2], 1.0f);
  EXPECT_EQ(ClipInterleaved(s + 4, 2), 3);
  EXPECT_EQ(s[5], -1.0f);
  EXPECT_EQ(s[6], 1.0f);
}

TEST(ASIOConvert, NamesSizesAndSupportedSets) {
  EXPECT_EQ(SampleTypeName(stInt32LSB20), "Int32LSB20");
  // A number without a known type gives an empty name, and below a size of 0, instead of an error.
  EXPECT_EQ(SampleTypeName(5), "");
  EXPECT_EQ(SampleTypeBytes(stInt24MSB), 3);
  EXPECT_EQ(SampleTypeBytes(stFloat64LSB), 8);
  EXPECT_EQ(SampleTypeBytes(7), 0);
  EXPECT_TRUE(OutputTypeSupported(stInt24MSB));
  EXPECT_FALSE(InputTypeSupported(stInt24MSB));
  EXPECT_FALSE(OutputTypeSupported(stInt16MSB));
}

}  // namespace
}  // namespace kw::test
