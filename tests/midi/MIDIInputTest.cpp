/*
 * Tests the input port's ring between the thread that receives MIDI and the window that reads it.
 * Messages sent to a loopback port are stored as items and announced by a single posted wake-up,
 * and the reader then takes events until none are left. Long blocks travel in buffers from a fixed
 * pool that reading gives back. The input has to be opened and then started before anything
 * arrives. The last test puts a device on top and checks how its drain behaves while the main
 * window is busy.
 */
#include "midi/MIDIInput.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/SysTools.h"
#include "midi/MIDIInDevice.h"
#include "midi/MIDIOutDevice.h"
#include "platform/WinMessages.h"

namespace kw {
namespace {

// One loopback port "Loop": what the test sends to its output reaches the input under test.
class MIDIInputRing : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = SetMidiPorts(&Ports);
    Ports.AddPort("Loop");
    std::string error;
    Out = Ports.OpenOutput(0, error);
    ASSERT_NE(Out, nullptr);
  }
  // Closing the ends first stops new messages from being posted. The loop then empties the queue,
  // which outlives the fixture, so that no leftover wake-up or overflow message meets the next
  // test.
  void TearDown() override {
    Input.reset();
    Out.reset();
    TMsg msg;
    while (PeekMessage(msg, 0, WM_MIDIINPUTDATA, WM_MIDIINPUTOVERFLOW, PM_REMOVE)) {}
    SetMidiPorts(Previous);
  }
  // Open has to come before Start, and both return 0 on success. A failed ASSERT here leaves just
  // this helper, not the test that called it.
  void OpenInput() {
    Input = std::make_unique<TMIDIInput>();
    ASSERT_EQ(Input->Open(), 0);
    ASSERT_EQ(Input->Start(), 0);
  }
  // Takes every waiting message of the input's window of that number; how many there were.
  int TakePending(uint32_t message) {
    int n = 0;
    TMsg msg;
    while (PeekMessage(msg, Input->WindowHandle(), message, message, PM_REMOVE)) ++n;
    return n;
  }
  // Reads the ring directly, without waiting for or removing the posted wake-up.
  std::vector<TMIDIInEvent> Drain() {
    std::vector<TMIDIInEvent> events;
    TMIDIInEvent e;
    while (Input->ReadEvent(e)) events.push_back(e);
    return events;
  }
  // Fills the block with a rising 7-bit pattern, so no inner byte looks like a status, and then
  // puts the frame bytes over the first and last. The size must be at least 2 for both to fit.
  void SendSysEx(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((seed + i) & 0x7F);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    Out->SendLong(bytes.data(), bytes.size());
  }

  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* Previous = nullptr;
  std::unique_ptr<TMidiOutPort> Out;
  std::unique_ptr<TMIDIInput> Input;
};

// The ring has 1024 slots and holds 1023 items, so the two sends after the loop are both dropped
// and counted. They post one overflow message between them, and the 1023 stored events stay intact
// and in order.
TEST_F(MIDIInputRing, HoldsOneItemLessThanItsSizeAndReportsAnOverflowOnce) {
  OpenInput();
  const uint32_t before = TimeGetTime();
  for (uint32_t i = 0; i < 1023; ++i) Out->SendShort(0x90 | ((i % 128) << 8) | (100 << 16));
  EXPECT_EQ(Input->Dropped, 0u);
  Out->SendShort(0x903C90);  // the 1024th before any drain
  Out->SendShort(0x903D90);
  EXPECT_EQ(Input->Dropped, 2u);
  EXPECT_EQ(TakePending(WM_MIDIINPUTDATA), 1);  // one wake-up however many arrived
  EXPECT_EQ(TakePending(WM_MIDIINPUTOVERFLOW), 1);
  const std::vector<TMIDIInEvent> events = Drain();
  ASSERT_EQ(events.size(), 1023u);
  for (uint32_t i = 0; i < 1023; ++i) {
    EXPECT_EQ(events[i].Message, 0x90 | ((i % 128) << 8) | (100 << 16));
    EXPECT_TRUE(events[i].SysEx.empty());
    // Comparing unsigned differences from the start keeps this right even if the millisecond
    // counter wraps during the test.
    EXPECT_LE(events[i].Time - before, TimeGetTime() - before);
  }
}

TEST_F(MIDIInputRing, TimingClockAndActiveSensingNeverArriveOtherSystemBytesDo) {
  OpenInput();
  struct TCase {
    std::vector<uint8_t> Bytes;
    bool Arrives;
  };
  const TCase cases[] = {
      {{0xF8}, false}, {{0xFE}, false}, {{0xFA}, true}, {{0xFB}, true},
      {{0xFC}, true},  {{0xF1, 0x25}, true}, {{0xFF}, true}, {{0xB0, 0x07, 0x64}, true},
  };
  for (const TCase& c : cases) {
    Out->SendLong(c.Bytes.data(), c.Bytes.size());
    const std::vector<TMIDIInEvent> events = Drain();
    // Packs the bytes as the input does, first byte lowest: 0xF1, 0x25 becomes 0x25F1. Draining in
    // each round keeps a message from being counted for the next case.
    uint32_t packed = 0;
    for (size_t i = 0; i < c.Bytes.size(); ++i) packed |= uint32_t(c.Bytes[i]) << (8 * i);
    SCOPED_TRACE(packed);
    ASSERT_EQ(events.size(), c.Arrives ? 1u : 0u);
    if (c.Arrives) {
      EXPECT_EQ(events[0].Message, packed);
    }
  }
}

TEST_F(MIDIInputRing, NothingArrivesBeforeStartOrAfterStop) {
  Input = std::make_unique<TMIDIInput>();
  ASSERT_EQ(Input->Open(), 0);
  Out->SendShort(0x403C90);
  // A message that comes before Start is discarded, not held back: after Start just the second one
  // is read.
  EXPECT_TRUE(Drain().empty());
  Input->Start();
  Out->SendShort(0x403C90);
  EXPECT_EQ(Drain().size(), 1u);
  Input->Stop();
  Out->SendShort(0x403C90);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MIDIInputRing, ClosingTakesThePendingWakeUpAndAReopenedPortPostsAgain) {
  OpenInput();
  Out->SendShort(0x403C90);
  TMsg msg;
  // PM_NOREMOVE checks that the wake-up is there and leaves it for Close to take.
  ASSERT_TRUE(PeekMessage(msg, Input->WindowHandle(), WM_MIDIINPUTDATA, WM_MIDIINPUTDATA, PM_NOREMOVE));
  PostQuitMessage(3);  // a quit met on the way stays
  EXPECT_EQ(Input->Close(), 0);
  // What is left is the quit (which comes out whatever the filter), no wake-up.
  ASSERT_TRUE(PeekMessage(msg, Input->WindowHandle(), WM_MIDIINPUTDATA, WM_MIDIINPUTDATA, PM_REMOVE));
  EXPECT_EQ(msg.Message, WM_QUIT);
  EXPECT_EQ(msg.WParam, 3u);
  EXPECT_FALSE(PeekMessage(msg, Input->WindowHandle(), WM_MIDIINPUTDATA, WM_MIDIINPUTDATA, PM_NOREMOVE));
  EXPECT_EQ(Input->Close(), 1);  // already closed
  EXPECT_EQ(Input->Start(), 1);

  // Close took the wake-up out of the queue, so the port must also stop counting it as pending.
  // Otherwise the reopened port would store events and never announce them.
  ASSERT_EQ(Input->Open(), 0);
  Input->Start();
  Out->SendShort(0x403C90);
  EXPECT_EQ(TakePending(WM_MIDIINPUTDATA), 1);
}

// Buffers hold 1024 bytes, so 3000 splits into 1024 + 1024 + 952. Each part carries the message
// 0xF0, though just the first part begins with that byte; a reader has to join them in order.
TEST_F(MIDIInputRing, ALongBlockArrivesInBuffersThatJoinIntoIt) {
  OpenInput();
  SendSysEx(3000, 5);
  const std::vector<TMIDIInEvent> events = Drain();
  ASSERT_EQ(events.size(), 3u);
  std::vector<uint8_t> joined;
  std::vector<size_t> sizes;
  for (const TMIDIInEvent& e : events) {
    EXPECT_EQ(e.Message, 0xF0u);
    sizes.push_back(e.SysEx.size());
    joined.insert(joined.end(), e.SysEx.begin(), e.SysEx.end());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024, 952}));
  std::vector<uint8_t> sent(3000);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>((5 + i) & 0x7F);
  sent.front() = 0xF0;
  sent.back() = 0xF7;
  EXPECT_EQ(joined, sent);
}

// A block meeting a full ring is dropped and counted, and its buffer stays in the pool: all
// 32 buffers still serve afterwards.
TEST_F(MIDIInputRing, ABlockMeetingAFullRingIsCountedAndLosesNoBuffer) {
  OpenInput();
  for (int i = 0; i < 1023; ++i) Out->SendShort(0x403C90);
  SendSysEx(10, 1);
  EXPECT_EQ(Input->SysExDropped, 1u);
  EXPECT_EQ(Drain().size(), 1023u);
  // Nothing is read during this loop, so 32 blocks use up the pool and the last is dropped. Had
  // the block refused by the full ring kept its buffer, the drain would give 31.
  for (int i = 0; i < 33; ++i) SendSysEx(10, static_cast<uint8_t>(i));
  EXPECT_EQ(Input->SysExDropped, 2u);  // the 33rd found no buffer
  EXPECT_EQ(Drain().size(), 32u);
  for (int i = 0; i < 32; ++i) SendSysEx(10, static_cast<uint8_t>(i));  // all came back
  EXPECT_EQ(Drain().size(), 32u);
  EXPECT_EQ(Input->SysExDropped, 2u);
}

// A hook sees every stored item on the port's thread before the reader can take it.
TEST_F(MIDIInputRing, AnInputHookSeesEachItemBeforeTheReader) {
  // The hook tries to read during the call. The recorded false shows that the item is not yet open
  // to the reader, and the drain afterwards still finds it.
  class THook : public TMIDIInputHook {
   public:
    explicit THook(TMIDIInput& input) : Input(input) {}
    void MIDIInputItem(const TMIDIInItem& item) override {
      TMIDIInEvent e;
      Seen.push_back({item.Message, Input.ReadEvent(e)});
    }
    TMIDIInput& Input;
    std::vector<std::pair<uint32_t, bool>> Seen;
  };
  OpenInput();
  THook hook(*Input);
  Input->SetInputHook(&hook);
  Out->SendShort(0x403C90);
  EXPECT_EQ(Drain().size(), 1u);
  SendSysEx(5, 0);
  Input->SetInputHook(nullptr);
  Out->SendShort(0x403D90);
  EXPECT_EQ(hook.Seen, (std::vector<std::pair<uint32_t, bool>>{{0x403C90, false}, {0xF0, false}}));
}

// Removing a hook while the port's thread runs it waits for that call: its owner may go at once.
TEST_F(MIDIInputRing, RemovingAHookWaitsForTheCallInProgress) {
  // Inside is set before the pause and Done after it, so Done being true once SetInputHook returns
  // shows that the call had finished. Both are atomic because the hook may run on another thread.
  class TSlowHook : public TMIDIInputHook {
   public:
    void MIDIInputItem(const TMIDIInItem&) override {
      Inside = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      Done = true;
    }
    std::atomic<bool> Inside{false}, Done{false};
  };
  OpenInput();
  TSlowHook hook;
  Input->SetInputHook(&hook);
  Out->SendShort(0x403C90);
  for (int i = 0; i < 2000 && !hook.Inside; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(hook.Inside);
  Input->SetInputHook(nullptr);
  EXPECT_TRUE(hook.Done);
  Drain();
}

// Only IDs 0 and 1 are valid with two ports. A wrong ID throws, while an unknown name is ignored
// and keeps the old ID. Neither can change while the port is open.
TEST(MIDIInputSetters, MisuseRaisesTheComponentsTexts) {
  TLoopbackMidiPorts ports;
  TMidiPortEnumerator* previous = SetMidiPorts(&ports);
  ports.AddPort("One");
  ports.AddPort("Two");
  {
    // The inner scope ends the input before the previous ports are put back, as it works on the
    // local ones.
    TMIDIInput input;
    EXPECT_EQ(input.DeviceID(), 0);
    EXPECT_EQ(input.ProductName(), "One");
    input.SetProductName("Two");
    EXPECT_EQ(input.DeviceID(), 1);
    input.SetProductName("Three");  // no such port: nothing changes
    EXPECT_EQ(input.DeviceID(), 1);
    struct TCase {
      std::function<void()> Call;
      const char* Text;
    };
    const TCase inputCases[] = {
        {[&] { input.SetDeviceID(2); }, "Invalid device ID"},
        {[&] { input.SetDeviceID(-1); }, "Invalid device ID"},
    };
    for (const TCase& c : inputCases) {
      try {
        c.Call();
        ADD_FAILURE() << c.Text;
      } catch (const EMIDIInputError& e) {
        EXPECT_STREQ(e.what(), c.Text);
      }
    }
    ASSERT_EQ(input.Open(), 0);
    try {
      input.SetDeviceID(0);
      ADD_FAILURE();
    } catch (const EMIDIInputError& e) {
      EXPECT_STREQ(e.what(), "Change to DeviceID while device was open");
    }
    try {
      input.SetProductName("One");
      ADD_FAILURE();
    } catch (const EMIDIInputError& e) {
      EXPECT_STREQ(e.what(), "Change to ProductName while device was open");
    }
    input.Close();
    // A failed open returns an error code instead of throwing, keeps the port's text in ErrorText
    // and leaves the input closed.
    ports.SetOpenError(1, "The device is gone.");
    EXPECT_EQ(input.Open(), MMSYSERR_ERROR);
    EXPECT_EQ(input.ErrorText, "The device is gone.");
    EXPECT_TRUE(input.IsClosed());
  }
  {
    TMIDIOutDevice out;
    out.SetProductName("MIDI Mapper");
    EXPECT_EQ(out.DeviceID, MIDI_MAPPER);
    out.SetProductName("Two");
    EXPECT_EQ(out.DeviceID, 1);
    try {
      out.SetDeviceID(2);
      ADD_FAILURE();
    } catch (const EMIDIOutputError& e) {
      EXPECT_STREQ(e.what(), "Invalid device ID");
    }
    std::string error;
    ASSERT_TRUE(out.OpenPort(0, error));
    try {
      out.SetDeviceID(0);
      ADD_FAILURE();
    } catch (const EMIDIOutputError& e) {
      EXPECT_STREQ(e.what(), "Change to DeviceID while device was open");
    }
  }
  EXPECT_EQ(MIDIDriverErrorText(""), "Specified error number is out of range");
  EXPECT_EQ(MIDIDriverErrorText("No port."), "No port.");
  SetMidiPorts(previous);
}

// The drain of a port hands each event to its device with the port's flags; while the main
// window is busy it waits and loses nothing.
TEST_F(MIDIInputRing, ABusyMainWindowDefersTheDrainAndLosesNothing) {
  class TLoggingDevice : public TMIDIInDevice {
   public:
    void InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) override {
      Got.push_back({message, flags, MIDIEventTime});
    }
    std::vector<std::array<uint32_t, 3>> Got;
  };
  TLoggingDevice device;
  device.DeviceIndex = 0;
  device.Enabled = true;
  device.Open();
  ASSERT_TRUE(device.PortOpen);
  device.Start();
  Out->SendShort(0x403C90);
  Out->SendShort(0x003C80);
  TMsg msg;
  {
    TModalScope modal;
    // This takes the wake-up out of the queue, and dispatching it while busy hands over nothing.
    // The wake-up found after the scope must therefore be a new one, and its single dispatch
    // delivers the two waiting events and the one sent meanwhile, in order.
    ASSERT_TRUE(PeekMessage(msg, device.Input->WindowHandle(), WM_MIDIINPUTDATA, WM_MIDIINPUTDATA, PM_REMOVE));
    DispatchMessage(msg);
    EXPECT_TRUE(device.Got.empty());
    Out->SendShort(0x403E90);
  }
  ASSERT_TRUE(PeekMessage(msg, device.Input->WindowHandle(), WM_MIDIINPUTDATA, WM_MIDIINPUTDATA, PM_REMOVE));
  DispatchMessage(msg);
  ASSERT_EQ(device.Got.size(), 3u);
  EXPECT_EQ(device.Got[0][0], 0x403C90u);
  EXPECT_EQ(device.Got[1][0], 0x003C80u);
  EXPECT_EQ(device.Got[2][0], 0x403E90u);
  for (const auto& g : device.Got) {
    EXPECT_EQ(g[1], 0x2Bu);
    EXPECT_NE(g[2], 0u);  // the event's time while it is handled
  }
  // MIDIEventTime is a global that holds a time just during the callback and is 0 again after the
  // drain.
  EXPECT_EQ(MIDIEventTime, 0u);
  EXPECT_FALSE(PeekMessage(msg, device.Input->WindowHandle(), WM_MIDIINPUTDATA, WM_MIDIINPUTDATA, PM_NOREMOVE));

  // The ring is empty by now and takes 1023 of these, so the other 77 overflow it.
  for (int i = 0; i < 1100; ++i) Out->SendShort(0x403C90);
  ASSERT_TRUE(PeekMessage(msg, device.Input->WindowHandle(), WM_MIDIINPUTOVERFLOW, WM_MIDIINPUTOVERFLOW, PM_REMOVE));
  DispatchMessage(msg);
  EXPECT_EQ(HintBarText(), "^hMIDI input overflow detected");
  device.Close();
}

}  // namespace
}  // namespace kw
