/*
 * Feeds hand-made messages into a MIDI input device and checks where each one ends up: the
 * transport, a channel, the controller links, the tempo nudge, the LED or the debug log. The
 * fixture puts recorders for the transport, the model hooks and the controller family into
 * globals, so a test reads what the device called. A message enters through InputCallback as a
 * packed number with flags, which decide whether it may command the transport and whether the
 * links see it before the channels. Later tests go the other way, through an output device to a
 * loopback port, and check the caches that hold back unchanged data.
 */
#include "midi/MIDIInDevice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/DebugLog.h"
#include "core/EngineState.h"
#include "core/VorirArevUdaruLibrary.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/DSPPlugin.h"
#include "engine/ExPlugin.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "midi/MIDIOutDevice.h"
#include "midi/MMCDecode.h"
#include "platform/WinClock.h"
#include "platform/WinMessages.h"
#include "platform/shared/VorirArevUdaru/AnimTimerApi.h"

namespace kw {
namespace {

// A recognised command returns its own number and the 0x7E inquiry returns 128. Blocks of another
// shape give -1: no closing 0xF7, too few bytes, another manufacturer. Command bytes 0x00 and 0x0B
// give -4, while -3 covers a sub-ID other than 6 and a command short of its data, such as 0x08
// with nothing after it; with three data bytes the same command returns 8.
TEST(MMCDecode, ClassifiesUniversalMessages) {
  struct TCase {
    std::vector<uint8_t> Bytes;
    int32_t Result, Device;
  };
  const TCase cases[] = {
      {{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, 2, 127},
      {{0xF0, 0x7F, 0x10, 0x06, 0x44, 0x06, 0x01, 0x01, 0x02, 0x03, 0x04, 0x00, 0xF7}, 68, 16},
      {{0xF0, 0x7F, 0x10, 0x06, 0x44, 0x06, 0x01, 0x01, 0x02, 0x03, 0x04, 0xF7}, -3, 16},
      {{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, 128, 0},
      {{0xF0, 0x7E, 0x05, 0x06, 0x02, 0xF7}, -1, 5},
      {{0xF0, 0x7F, 0x00, 0x07, 0x01, 0xF7}, -3, 0},
      {{0xF0, 0x7F, 0x00, 0x06, 0x0B, 0xF7}, -4, 0},
      {{0xF0, 0x7F, 0x00, 0x06, 0x00, 0xF7}, -4, 0},
      {{0xF0, 0x7F, 0x00, 0x06, 0x40, 0xF7}, 64, 0},
      {{0xF0, 0x7F, 0x00, 0x06, 0x08, 0xF7}, -3, 0},
      {{0xF0, 0x7F, 0x00, 0x06, 0x08, 0x00, 0x00, 0x00, 0xF7}, 8, 0},
      {{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0x00}, -1, 127},
      {{0xF0, 0x7F, 0x06, 0x02, 0xF7}, -1, 127},
      {{0xF0, 0x43, 0x10, 0x06, 0x02, 0xF7}, -1, 127},
  };
  for (const TCase& c : cases) {
    // Both outputs start at -5, which no row expects, so a row passes only if MMCDecode writes
    // them on failure too. The 0x43 row shows the fallback: its third byte is 0x10, yet the device
    // comes back as 127, not 16.
    int32_t device = -5, extra = -5;
    EXPECT_EQ(MMCDecode(c.Bytes, device, extra), c.Result) << testing::PrintToString(c.Bytes);
    EXPECT_EQ(device, c.Device);
    EXPECT_EQ(extra, 0);
  }
}

// The transport commands the windows would get, taken by an "open pop-up menu".
class TRecordingTransport : public TTransportHooks {
 public:
  // Returning 1 claims the command, so it stops here as a pair of command and value instead of
  // going on to a window.
  int32_t PopupMenuTransport(uint32_t command, int32_t value) override {
    Commands.push_back({int32_t(command), value});
    return 1;
  }
  void SetTempoNudge(double factor) override { Nudges.push_back(factor); }
  void SelectChannelRelative(int32_t delta) override { ChannelSteps.push_back(delta); }
  std::vector<std::pair<int32_t, int32_t>> Commands;
  std::vector<double> Nudges;
  std::vector<int32_t> ChannelSteps;
};

class TDeviceHooks : public test::TLiveHooks {
 public:
  void RepaintMIDIInLED() override { ++LEDRepaints; }
  int LEDRepaints = 0;
};

// A family whose links and mapping are scripted.
class TScriptedLinks : public TMIDIControllerFamily {
 public:
  // The message is copied before Result changes, so Seen holds it as the device passed it in. A
  // nonzero Result marks it as taken: the device then skips ApplyGenericMapping, and a note does
  // not reach the note input.
  void ApplyLinks(TMIDIInDevice&, TControllerMsg& msg) override {
    Seen.push_back(msg);
    if (LinkTakes) msg.Result = 1;
  }
  void ApplyGenericMapping(TMIDIInDevice&, TControllerMsg& msg) override {
    ++MappingCalls;
    if (MappingTakes) msg.Result = 2;
  }
  std::vector<TControllerMsg> Seen;
  bool LinkTakes = false, MappingTakes = false;
  int MappingCalls = 0;
};

// The recorders are members, so they live just as long as one test. The globals that point to them
// must be set again for each test and cleared before the fixture goes.
class MIDIInDevices : public test::LiveFixture {
 protected:
  // The base sets up first, as the hooks installed after it have to be the ones in force. Channel
  // map entries 0 and 2 are pinned because the map is global and one test leaves entry 2 at 9; a
  // test that changes another entry has to put it back itself. Port 3 gives the port keys their
  // base of (3 + 1) * 64 = 256.
  void SetUp() override {
    LiveFixture::SetUp();
    SetModelHooks(&DeviceHooks);
    SetTransportHooks(&Transport);
    SetMIDIControllers(&Links);
    ClearDebugLog();
    LogMIDIInput = false;
    HoldPedalSupport = false;
    MIDIChannelMap()[0] = 0;
    MIDIChannelMap()[2] = 2;
    Device.Port = 3;
  }
  void TearDown() override {
    SetMIDIControllers(nullptr);
    SetTransportHooks(nullptr);
    LogMIDIInput = false;
    LiveFixture::TearDown();
  }
  // A short message through the device's entry as the drain of its port gives it.
  void Input(uint32_t message, uint8_t flags = kPortInputFlags) { Device.InputCallback(message, {}, flags); }
  // The packed message is just the status 0xF0; the block itself, with its 0xF0 and 0xF7, travels
  // in the byte vector.
  void InputSysEx(const std::vector<uint8_t>& bytes, uint8_t flags = kPortInputFlags) {
    Device.InputCallback(0xF0, bytes, flags);
  }

  TDeviceHooks DeviceHooks;
  TRecordingTransport Transport;
  TScriptedLinks Links;
  TMIDIInDevice Device;
};

// Each input is sent twice, first with flags 0x20, which lack bits 0, 1 and 3 of the port's usual
// 0x2B, and then with the usual flags. The first pass must change nothing, so what the second pass
// records comes from it alone.
TEST_F(MIDIInDevices, MachineControlAndRealTimeBytesDriveTheTransportOnlyWithCommandsAllowed) {
  using TCommands = std::vector<std::pair<int32_t, int32_t>>;
  struct TCase {
    uint8_t Command;
    TCommands Commands;
  };
  // Values are the machine-control command and the transport calls it leads to: commands 2 and 3
  // both give 10, and an empty list means no call. Command 8 is sent here without the data it
  // needs, which MMCDecode answers with -3.
  const TCase cases[] = {{1, {{11, 1}}}, {2, {{10, 1}}}, {3, {{10, 1}}}, {6, {{12, 1}}}, {8, {}}, {10, {}}};
  for (const TCase& c : cases) {
    Transport.Commands.clear();
    InputSysEx({0xF0, 0x7F, 0x7F, 0x06, c.Command, 0xF7}, 0x20);  // commands not allowed
    EXPECT_TRUE(Transport.Commands.empty());
    InputSysEx({0xF0, 0x7F, 0x7F, 0x06, c.Command, 0xF7});
    EXPECT_EQ(Transport.Commands, c.Commands) << int(c.Command);
  }
  // Fast forward and rewind move the song position one step each way.
  InputSysEx({0xF0, 0x7F, 0x7F, 0x06, 0x04, 0xF7});
  // The size of a step is left open; the test asks for a move forward from 0 and then an equal
  // move back.
  EXPECT_GT(StoredSongPos, 0);
  InputSysEx({0xF0, 0x7F, 0x7F, 0x06, 0x05, 0xF7});
  EXPECT_EQ(StoredSongPos, 0);
  InputSysEx({0xF0, 0x7F, 0x7F, 0x06, 0x07, 0xF7});
  EXPECT_EQ(DeviceHooks.Disarms, 1);

  // The real-time bytes and the machine-control pause drive the transport itself.
  struct TByte {
    std::vector<uint8_t> Bytes;
    int32_t State;  // the play state after it
  };
  // The rows form one run, each starting from the state the row before left: 0xFA starts, 0xFC
  // stops, 0xFB starts again, the pause stops. 0xF1 and 0xFF come while playing and must leave the
  // state at 1. Reordering the rows changes what they prove, and the last one leaves the transport
  // stopped.
  const TByte bytes[] = {{{0xFA}, 1}, {{0xFC}, 0}, {{0xFB}, 1}, {{0xF0, 0x7F, 0x7F, 0x06, 0x09, 0xF7}, 0},
                         {{0xFB}, 1}, {{0xF1}, 1}, {{0xFF}, 1}, {{0xFC}, 0}};
  for (const TByte& b : bytes) {
    const int32_t before = PlayState;
    if (b.Bytes.size() > 1) InputSysEx(b.Bytes, 0x20);
    else Input(b.Bytes[0], 0x20);
    EXPECT_EQ(PlayState, before) << int(b.Bytes[0]);  // commands not allowed
    if (b.Bytes.size() > 1) InputSysEx(b.Bytes);
    else Input(b.Bytes[0]);
    EXPECT_EQ(PlayState, b.State) << int(b.Bytes[0]);
  }
}

// A start waiting for input plays with the next note-on; a note-off does not start it.
TEST_F(MIDIInDevices, ANotePlayedStartsATransportWaitingForInput) {
  SetGUIThread();
  AddChannels(1);
  // With StartOnInput set, asking for state 1 arms the transport instead of starting it:
  // WaitingForInput turns true and PlayState stays 0. The notes below carry flags 0x20, so the
  // start does not depend on commands being allowed.
  StartOnInput = true;
  SetTransportState(1, 0);
  ASSERT_TRUE(WaitingForInput);
  Input(0x403C80, 0x20);
  EXPECT_EQ(PlayState, 0);
  Input(0x403C90, 0x20);
  EXPECT_EQ(PlayState, 1);
  EXPECT_FALSE(WaitingForInput);
  SetTransportState(0, 0);
  StartOnInput = false;
}

// The packed form has the status in the low byte, then the note, then the velocity: 0x223D80 is a
// note-off for note 61 with velocity 0x22. Flags 0x20 take the route through the channel map, the
// default flags the one through the links.
TEST_F(MIDIInDevices, NotesGoToTheMappedChannelOrThroughTheLinksToTheNoteInput) {
  AddChannels(3);
  Channels[0]->Selected = 1;
  // Without bit 3 the channel map decides: a note-on of velocity 0 is a note-off with 64.
  Input(0x003C90, 0x20);
  Input(0x223D80, 0x20);
  EXPECT_EQ(Channels[0]->NoteOffs, (std::vector<std::pair<int32_t, int32_t>>{{60, 64}, {61, 0x22}}));
  Input(0x003C92, 0x20);  // MIDI channel 2 maps to channel 2
  EXPECT_EQ(Channels[2]->NoteOffs.size(), 1u);
  MIDIChannelMap()[2] = 9;  // beyond the list: ignored
  Input(0x003C92, 0x20);
  EXPECT_EQ(Channels[2]->NoteOffs.size(), 1u);

  // With bit 3 the links see note 256 + n first; what they leave reaches the note input.
  Input(0x003C90);
  Input(0x7F3E90);
  ASSERT_EQ(Links.Seen.size(), 2u);
  // Link numbers for notes start at 256, above the controllers and the values 253 to 255 used for
  // pressure and bend, so note 60 becomes 316. Norm scales velocity 0 to 127 onto 0 to 65536.
  EXPECT_EQ(Links.Seen[0].Data1, 256 + 60);
  EXPECT_EQ(Links.Seen[0].Norm, 0);
  EXPECT_EQ(Links.Seen[1].Norm, 65536);
  // The note input tells a release by its sign: the note-on with velocity 0 arrives as -64, the
  // played note as its plain velocity 127.
  EXPECT_EQ(Channels[0]->Notes, (std::vector<std::pair<int32_t, int32_t>>{{60, -64}, {62, 127}}));
  Links.LinkTakes = true;
  Input(0x403F90);
  EXPECT_EQ(Channels[0]->Notes.size(), 2u);
}

// Norm runs from 0 to 65536 whatever the source, with integer division: 64 * 65536 / 127 = 33026.
// Pitch bend joins two 7-bit halves and subtracts 8192, so 0x7F7F gives 16383 - 8192 = 8191. In
// mode 1 Norm is a signed step instead of a position, and the parameter number comes from the data
// byte.
TEST_F(MIDIInDevices, ContinuousMessagesAreDecodedForTheLinks) {
  struct TCase {
    uint32_t Message;
    int32_t Data1, Value, Norm, Mode;
  };
  const TCase cases[] = {
      {0x7F07B3, 7, 127, 65536, 0},            // controller
      {0x4007B3, 7, 64, 64 * 65536 / 127, 0},
      {0x0560B3, 5, 0, 1, 1},                  // data increment steps parameter 5 up
      {0x0561B3, 5, 0, -1, 1},                 // and down
      {0x7F3CA3, 254, 127, 65536, 0},          // polyphonic aftertouch
      {0x0040D3, 253, 64, 64 * 65536 / 127, 0}, // channel pressure
      {0x7F7FE3, 255, 8191, 65536, 0},         // pitch bend
      {0x0000E3, 255, -8192, 0, 0},
  };
  for (const TCase& c : cases) {
    Links.Seen.clear();
    Input(c.Message);
    ASSERT_EQ(Links.Seen.size(), 1u) << c.Message;
    const TControllerMsg& m = Links.Seen[0];
    EXPECT_EQ(m.Data1, c.Data1) << c.Message;
    EXPECT_EQ(m.Value, c.Value) << c.Message;
    EXPECT_EQ(m.Norm, c.Norm) << c.Message;
    EXPECT_EQ(m.ValueMode, c.Mode) << c.Message;
    EXPECT_EQ(m.Channel, 3);
    // The port key is (port + 1) * 64 + channel, here 259 for port 3 and channel 3. The link key
    // puts it above the lower 16 bits, which hold Data1: controller 7 gives 259 * 65536 + 7 =
    // 16973831.
    EXPECT_EQ(m.PortKey, 4 * 64 + 3);
    EXPECT_EQ(m.LinkKey(), ((4 * 64 + 3) << 16) + c.Data1);
    EXPECT_EQ(m.Flags, 0x2F);  // the main window is free: bit 2 joins
  }
  EXPECT_EQ(PortKey(3, 2), 258);
}

// The factor is 2 to the power of bend / 65536, so the wheel's lower end gives 2^(-8192 / 65536) =
// 2^-0.125. Offsets up to 256 either way count as centre: 0x4200 is 8448 - 8192 = 256 and still
// gives 1.0, 0x4201 is 257 and does not. The centre is sent as well, which brings the tempo back
// when the wheel returns, and the links see none of these messages.
TEST_F(MIDIInDevices, PitchBendNudgesTheTempoWhileTheTapperIsOpen) {
  DeviceHooks.TapperFocused = true;
  struct TCase {
    uint32_t Message;
    double Factor;
  };
  const TCase cases[] = {
      {0x4000E0, 1.0},                           // centre
      {0x4100E0, 1.0},                           // +128
      {0x4200E0, 1.0},                           // +256
      {0x3E00E0, 1.0},                           // -256
      {0x4201E0, std::pow(2.0, 257 / 65536.0)},  // just outside
      {0x0000E0, std::pow(2.0, -0.125)},
      {0x7F7FE0, std::pow(2.0, 8191 / 65536.0)},
  };
  for (const TCase& c : cases) {
    Transport.Nudges.clear();
    Input(c.Message);
    ASSERT_EQ(Transport.Nudges.size(), 1u);
    EXPECT_DOUBLE_EQ(Transport.Nudges[0], c.Factor) << c.Message;
  }
  EXPECT_TRUE(Links.Seen.empty());
}

// The steps share the device's parameter state, so their order matters. Result -1 means the
// message was taken as part of an unfinished sequence, -2 that it belongs to none, and a value
// from 0 up is the completed number, with 65536 added for an RPN. Controllers 99 = 1 and 98 = 2
// select 1 * 128 + 2 = 130. Completing a value uses up the selection, so the next 6 and 38 give
// -2.
TEST_F(MIDIInDevices, ParameterNumbersCompleteWithTheirValue) {
  struct TStep {
    int32_t Controller, Data, Result, Value;
  };
  const TStep steps[] = {
      {101, 0, -1, 0}, {100, 7, -1, 0}, {6, 3, -1, 0}, {38, 5, 65536 + 7, 3 * 128 + 5},  // RPN 7
      {6, 3, -2, 0}, {38, 5, -2, 0},                                                   // no select
      {99, 1, -1, 0}, {98, 2, -1, 0}, {38, 9, 130, 9},                                  // NRPN 130
      {99, 0, -1, 0}, {98, 5, -1, 0}, {6, 4, 5, 4 * 0 + 4},                             // below threshold
      {7, 1, -2, 0},
  };
  // Starts with no parameter selected.
  Device.ParamKind = -1;
  for (const TStep& s : steps) {
    TControllerMsg msg;
    msg.Status = 0xB0;
    msg.Data1 = s.Controller;
    msg.Data2 = s.Data;
    // The threshold is 100 for the one row that sends data 4 on controller 6. Parameter 5 lies
    // below it, so the coarse byte alone completes the value as 4; with threshold 0 the earlier
    // coarse byte waits for controller 38.
    const int32_t threshold = s.Controller == 6 && s.Data == 4 ? 100 : 0;
    EXPECT_EQ(Device.DecodeParamNumber(msg, threshold), s.Result) << s.Controller << " " << s.Data;
    if (s.Result >= 0) {
      EXPECT_EQ(msg.Value, s.Value);
    } else if (s.Result == -1) {
      EXPECT_EQ(msg.Result, -1);
    }
  }
}

TEST_F(MIDIInDevices, ThreeTapsWithin400MsCountOneDoubleTap) {
  UseFakeClock(true);
  struct TTap {
    int32_t Key, AfterMs;
    bool Double;
  };
  // The third tap of a quick run does not count again; the fourth pairs with it.
  const TTap taps[] = {{1, 0, false},   {1, 150, true},  {1, 150, false}, {1, 150, true},
                       {1, 401, false}, {2, 100, false}, {1, 100, false}, {1, 400, true}};
  for (const TTap& t : taps) {
    AdvanceFakeClockMs(t.AfterMs);
    EXPECT_EQ(Device.IsDoubleTap(t.Key), t.Double) << t.Key << " +" << t.AfterMs;
  }
  UseFakeClock(false);
}

// A held button repeats on the shared animation timer: after the delay, then every period,
// as an auto-repeat (flags 0x0B), until it is released.
TEST_F(MIDIInDevices, AHeldButtonRepeatsOnTheAnimationTimerUntilReleased) {
  ASSERT_TRUE(LoadVorirArevUdaru());
  auto* timer = static_cast<TSharedAnimTimer*>(AcquireSharedAnimTimer());
  ASSERT_NE(timer, nullptr);
  // With automatic ticking off, time moves just when RunSteps is called, so the repeats fall on
  // exact ticks.
  timer->SetAutoTick(false);
  const int32_t interval = timer->GetInterval();
  TControllerMsg press;
  press.Raw = 0x7F10B0;
  press.Status = 0xB0;
  press.Data1 = 0x10;
  press.Data2 = 0x7F;
  // A delay of 4 intervals and a period of 2 give repeats at ticks 4, 6 and 8 of the 9 run below.
  // Had the second call with 1 and 1 replaced the schedule, they would start earlier and come more
  // often.
  ASSERT_TRUE(Device.StartRepeat(press, 4 * interval, 2 * interval));
  EXPECT_TRUE(Device.StartRepeat(press, 1, 1));  // already repeating: nothing changes
  std::vector<int> repeatedAt;
  for (int tick = 1; tick <= 9; ++tick) {
    const size_t before = Links.Seen.size();
    timer->RunSteps();
    if (Links.Seen.size() > before) {
      repeatedAt.push_back(tick);
      EXPECT_EQ(Links.Seen.back().Raw, 0x7F10B0u);
      EXPECT_EQ(Links.Seen.back().Flags, 0x0F);  // 0x0B, and the main window is free
    }
  }
  EXPECT_EQ(repeatedAt, (std::vector<int>{4, 6, 8}));
  // A release is the same controller with data 0. It ends the repeat and sets the low byte of
  // RepeatMsg, where the status sits, to 0xFF, the mark for nothing held.
  TControllerMsg release = press;
  release.Raw = 0x0010B0;
  release.Data2 = 0;
  Device.StartRepeat(release, 0, 0);
  EXPECT_EQ(Device.RepeatMsg & 0xFF, 0xFFu);
  const size_t seen = Links.Seen.size();
  for (int tick = 0; tick < 5; ++tick) timer->RunSteps();
  EXPECT_EQ(Links.Seen.size(), seen);
  // The timer is shared beyond this test, so its own ticking has to be turned on again.
  timer->SetAutoTick(true);
}

// The first argument picks what moves: 0 the channels, through the transport hook, and 2 the
// pattern, directly. A step of 0 on the channels makes no call, and kSelectionReset goes back to
// the first entry instead of counting as a distance.
TEST_F(MIDIInDevices, SelectionStepsMoveChannelsPatternsAndMixerTracks) {
  AddChannels(3);
  Channels[1]->Selected = 1;
  Device.SelectionStep(0, 0);
  EXPECT_TRUE(Transport.ChannelSteps.empty());
  Device.SelectionStep(0, -2);
  EXPECT_EQ(Transport.ChannelSteps, (std::vector<int32_t>{-2}));
  Device.SelectionStep(0, kSelectionReset);
  EXPECT_EQ(Channels[0]->Selected, 1);
  EXPECT_EQ(Channels[1]->Selected, 0);
  CurrentPattern = 4;
  Device.SelectionStep(2, 3);
  EXPECT_EQ(CurrentPattern, 7);
  Device.SelectionStep(2, kSelectionReset);
  EXPECT_EQ(CurrentPattern, 0);
}

// Two channels start out selected to show that the program change replaces the selection instead
// of adding to it. Program 5 is beyond the three channels and still ends on one of them, channel
// 2.
TEST_F(MIDIInDevices, AProgramChangeSelectsOneChannelWhenCommandsAreAllowed) {
  AddChannels(3);
  Channels[0]->Selected = Channels[1]->Selected = 1;
  Input(0x05C0, 0x20);
  EXPECT_EQ(Channels[0]->Selected, 1);
  Input(0x05C0);
  EXPECT_EQ(Channels[0]->Selected + Channels[1]->Selected, 0);
  EXPECT_EQ(Channels[2]->Selected, 1);
  ChanList().Clear();
  Input(0x05C0);  // no channels: nothing
}

TEST_F(MIDIInDevices, ActivityShowsOnTheLEDAndTheDebugLog) {
  LogMIDIInput = true;
  struct TCase {
    bool Link, Mapping;
    int32_t Tag;
    const char* Line;
  };
  const TCase cases[] = {
      {false, false, 1, "Not handled  Absolute 50.4%"},
      {true, false, 2, "Handled (first chance)  Absolute 50.4%"},
      {false, true, 3, "Handled (last chance)  Absolute 50.4%"},
  };
  for (const TCase& c : cases) {
    ClearDebugLog();
    Links.LinkTakes = c.Link;
    Links.MappingTakes = c.Mapping;
    Input(0x4007B0);
    EXPECT_EQ(MIDIInLED.Tag, c.Tag);
    EXPECT_EQ(MIDIInLED.Countdown, 144 / 16);
    const std::vector<std::string> lines = DebugLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\xEE\x96\xA0(generic controller):  \xEE\x97\xBF" + MIDIMessageText(0x4007B0));
    EXPECT_EQ(lines[1], c.Line);
  }
  ClearDebugLog();
  Links.LinkTakes = Links.MappingTakes = false;
  Input(0x0260B0);
  Input(0x0261B0);
  EXPECT_EQ(DebugLogLines()[1], "Not handled  Increment +1");
  EXPECT_EQ(DebugLogLines()[3], "Not handled  Decrement -1");
  // Of the five messages, the one a link took skips the mapping: two calls from the table and two
  // from the steps.
  EXPECT_EQ(Links.MappingCalls, 4);  // only what no link took
}

// A plugin that asked for MIDI input rewrites or takes what a numbered port receives.
class TMidiInPlugin : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
  // The plugin answers by changing the message in place, and -1 means it kept it. Got stores the
  // value before that, as it was offered.
  void MidiIn(int32_t& message) override {
    Got.push_back(message);
    if (message == 0x4001B0) message = 0x4002B0;  // a rewrite
    else if (message == 0x4009B0) message = -1;   // taken
  }
  std::vector<int32_t> Got;
};

TEST_F(MIDIInDevices, ListeningPluginsRewriteOrSwallowMessagesOfNumberedPorts) {
  TExPlugin holder;
  auto plugin = std::make_unique<TMidiInPlugin>();
  // Ownership moves to the holder on the next line; this pointer stays valid as long as the holder
  // keeps the plugin.
  TMidiInPlugin* p = plugin.get();
  holder.Plugin = std::move(plugin);
  holder.SetWantsMidiInput(true);
  Input(0x4001B0);
  ASSERT_EQ(Links.Seen.size(), 1u);
  EXPECT_EQ(Links.Seen[0].Data1, 2);  // the rewritten message goes on
  // Set to 0 so that an LED update by the swallowed message would show.
  MIDIInLED.Tag = 0;
  Input(0x4009B0);
  EXPECT_EQ(Links.Seen.size(), 1u);  // swallowed: nothing more, no activity
  EXPECT_EQ(MIDIInLED.Tag, 0);
  Device.Port = -1;  // the host's stream is not offered
  Input(0x4009B0);
  EXPECT_EQ(p->Got.size(), 2u);
  holder.SetWantsMidiInput(false);
}

// With support on, the pedals go past the links to the channel. A value of 64 or more is down:
// 0x3F releases controller 0x40, while 0x40 presses controller 0x42. The channel is told 1 for the
// first pedal, 2 for the second and 0 for a release.
TEST_F(MIDIInDevices, HoldAndSostenutoPedalsGoToTheChannelWhenSupported) {
  AddChannels(1);
  Channels[0]->Selected = 1;
  Input(0x7F40B0);
  EXPECT_TRUE(Channels[0]->Pedals.empty());  // not supported: a controller for the links
  EXPECT_EQ(Links.Seen.size(), 1u);
  HoldPedalSupport = true;
  const std::pair<uint32_t, int32_t> cases[] = {{0x7F40B0, 1}, {0x3F40B0, 0}, {0x4042B0, 2}, {0x0042B0, 0}};
  for (auto [message, state] : cases) Input(message);
  EXPECT_EQ(Channels[0]->Pedals, (std::vector<int32_t>{1, 0, 2, 0}));
  EXPECT_EQ(Links.Seen.size(), 1u);
  EXPECT_EQ(MIDIInLED.Tag, 2);
}

TEST_F(MIDIInDevices, EditorKnobsReachTheLinksWhileTheMainWindowIsFree) {
  TMIDIInDevice_Plugin host;
  // The value is already on the 0 to 65536 scale, so Value and Norm both stay 32768, half way. The
  // host's port is -1, which makes its port key (-1 + 1) * 64 + 2 = 2.
  host.PluginController(2, 7, 0x2B, 32768);
  ASSERT_EQ(Links.Seen.size(), 1u);
  const TControllerMsg& m = Links.Seen[0];
  EXPECT_EQ(m.Status, 0xB0);
  EXPECT_EQ(m.Channel, 2);
  EXPECT_EQ(m.PortKey, 2);
  EXPECT_EQ(m.Data1, 7);
  EXPECT_EQ(m.Value, 32768);
  EXPECT_EQ(m.Norm, 32768);
  EXPECT_EQ(m.Flags, 0x2F);
  // While this scope lives the main window counts as busy, and the knob does not reach the links.
  TModalScope modal;
  host.PluginController(2, 7, 0x2B, 0);
  EXPECT_EQ(Links.Seen.size(), 1u);
}

TEST_F(MIDIInDevices, TheHostsNotesFollowTheChannelMapAndItsProgramChangeWritesIt) {
  AddChannels(3);
  TMIDIInDevice_Plugin host;
  EXPECT_EQ(host.Port, -1);
  EXPECT_EQ(host.PortKind, kDeviceKindHost);
  host.InputCallback(0x003C91, {}, kHostInputFlags);  // MIDI channel 1 -> channel 1
  EXPECT_EQ(Channels[1]->NoteOffs.size(), 1u);
  // The same message from a numbered port selects a channel; from the host it rewrites the channel
  // map, so the next identical note-off lands on channel 2.
  host.InputCallback(0x02C1, {}, kHostInputFlags);  // MIDI channel 1 now plays channel 2
  EXPECT_EQ(MIDIChannelMap()[1], 2);
  host.InputCallback(0x003C91, {}, kHostInputFlags);
  EXPECT_EQ(Channels[2]->NoteOffs.size(), 1u);
  EXPECT_EQ(MIDIInLED.Tag, 2);
  // The fixture's SetUp does not reset entry 1, and this test itself expects it to be 1 at the
  // start.
  MIDIChannelMap()[1] = 1;
}

// Codes up to 127 pass unchanged. Above that, accented letters fall back to their base letter, as
// 197 to A, and some signs to a look-alike, as 223 to b. Codes without one, such as 215 and 247,
// become blanks.
TEST(MIDIDisplay, TheCharacterTableKeepsLettersAndBlanksTheRest) {
  const std::pair<int, char> cases[] = {{65, 'A'},  {127, 127}, {128, ' '}, {138, 'S'}, {192, 'A'},
                                        {197, 'A'}, {198, 'A'}, {199, 'C'}, {215, ' '}, {216, 'O'},
                                        {223, 'b'}, {224, 'a'}, {247, ' '}, {252, 'u'}, {254, ' '},
                                        {255, 'y'}};
  for (auto [in, out] : cases) EXPECT_EQ(ToDisplayCharset(uint8_t(in)), uint8_t(out)) << in;
}

// Loopback output that keeps what the surface's display is sent.
class MIDIOutput : public ::testing::Test {
 protected:
  // In listens on the same loopback port that Out opens, so whatever Out sends comes back as one
  // entry in Sent.
  void SetUp() override {
    Previous = SetMidiPorts(&Ports);
    Ports.AddPort("Surface");
    std::string error;
    ASSERT_TRUE(Out.OpenPort(0, error));
    In = Ports.OpenInput(0, [this](const uint8_t* d, size_t n, double) { Sent.emplace_back(d, d + n); }, error);
  }
  // The listener goes first because its callback writes to Sent, and the previous ports return
  // once both ends are closed.
  void TearDown() override {
    In.reset();
    Out.CloseOutput();
    SetMidiPorts(Previous);
  }
  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* Previous = nullptr;
  TMIDIOutDevice Out;
  std::unique_ptr<TMidiInPort> In;
  std::vector<std::vector<uint8_t>> Sent;
};

// The text is converted, then padded or cut to width + 1 = 8 characters, and compared with the
// cache. One message carries the start position and the characters from the first difference to
// the last, including equal ones between. From "aXc" to "AXcde" that is positions 0 to 4; from
// there to "AXcdefgh" it is 5 to 7, so the position byte is 0x10 + 5. The cache is updated even
// without an output, which is why the first row sends nothing.
TEST_F(MIDIOutput, DisplayTextSendsOnlyTheSpanThatChanged) {
  TMIDIInDevice surface;
  const uint8_t header[6] = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x11};
  std::string cache;
  surface.SendDisplayText(header, 0x10, 7, cache, "abc");  // no output: nothing sent
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(cache, "abc     ");
  surface.SetOutDevice(&Out);
  struct TCase {
    std::string Text;
    std::vector<uint8_t> Bytes;  // after the header; empty: nothing sent
  };
  const TCase cases[] = {
      {"abc", {}},
      {"aXc", {0x11, 'X', 0xF7}},
      {"\xC5" "Xcde", {0x10, 'A', 'X', 'c', 'd', 'e', 0xF7}},
      {"AXcde", {}},
      {"AXcdefghij", {0x15, 'f', 'g', 'h', 0xF7}},  // cut to width + 1
  };
  for (const TCase& c : cases) {
    Sent.clear();
    surface.SendDisplayText(header, 0x10, 7, cache, c.Text);
    if (c.Bytes.empty()) {
      EXPECT_TRUE(Sent.empty()) << c.Text;
      continue;
    }
    ASSERT_EQ(Sent.size(), 1u) << c.Text;
    std::vector<uint8_t> expected(header, header + 6);
    expected.insert(expected.end(), c.Bytes.begin(), c.Bytes.end());
    EXPECT_EQ(Sent[0], expected) << c.Text;
  }
  // The output belongs to the fixture and outlives the local surface, so the link is cut from both
  // sides before the surface goes.
  surface.SetOutDevice(nullptr);
  Out.SetLinkedInput(nullptr);
}

// The second argument is the cache slot. The repeat in slot 5 is held back but still returns true,
// so the result does not tell whether anything went out; slot 130 is refused with false. The three
// sends are the first in slot 5, the first in slot 6 and the changed value in slot 5.
TEST_F(MIDIOutput, CachedSendsGoOutOnlyWhenChanged) {
  EXPECT_TRUE(Out.SendCached(0x7F3090, 5));
  EXPECT_TRUE(Out.SendCached(0x7F3090, 5));
  EXPECT_TRUE(Out.SendCached(0x7F3090, 6));
  EXPECT_TRUE(Out.SendCached(0x003090, 5));
  EXPECT_FALSE(Out.SendCached(0x003090, 130));
  EXPECT_EQ(Sent.size(), 3u);
  Out.ClearCache();
  Out.SendCached(0x003090, 5);
  EXPECT_EQ(Sent.size(), 4u);
  // Linking an output to a surface clears the cache and gives it the surface's type.
  TMIDIInDevice surface;
  surface.SetType(26);
  surface.SetOutDevice(&Out);
  EXPECT_EQ(Out.ControllerType, 26);
  surface.OutputLinked();
  Out.SendCached(0x003090, 5);
  EXPECT_EQ(Sent.size(), 5u);
  Out.SetLinkedInput(nullptr);
  EXPECT_EQ(Out.ControllerType, -1);
}

// Types outside the table take the name at its edge: -5 reads like -2, and 60 like 52. -1 and 0
// have names of their own.
TEST(ControllerNames, ComeFromTheNameTable) {
  const std::pair<int32_t, const char*> cases[] = {
      {-5, "QmRemote controller"}, {-2, "QmRemote controller"}, {-1, "(invalid controller)"},
      {0, "(generic controller)"}, {26, "Novation Launchpad"},  {52, "Numark Orbit"},
      {60, "Numark Orbit"}};
  for (auto [type, name] : cases) {
    TMIDIInDevice d;
    d.SetType(type);
    EXPECT_EQ(d.ControllerName(), name);
  }
}

}  // namespace
}  // namespace kw
