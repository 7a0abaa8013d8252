/*
 * Checks the MIDI device lists over in-process loopback ports: how listing fills them from ports
 * and stored settings, how opening links and closes the entries, and how the refresh timer rescans
 * after a port change. A test usually adds ports and settings first, calls ListMIDIDevices, then
 * opens inputs or outputs. SaveMIDIDevices writes the entries back and empties the lists. In(0) is
 * the first port, but Out(0) is the MIDI mapper, so port n is Out(n + 1).
 */
#include "midi/MIDIDevices.h"

#include <gtest/gtest.h>

#include "core/EngineState.h"
#include "engine/EngineServices.h"
#include "engine/SongTransport.h"
#include "song/SongClock.h"
#include "midi/MIDIFixture.h"
#include "platform/WinMessages.h"

namespace kw {
namespace {

using Fixture = test::MIDIDeviceFixture;

class MIDIDevices : public Fixture {};

// The count runs over inputs of the same type only: Pad A gets 100, Keys in between gets -1 and
// does not use up a number, Pad B gets 101. Pad C's stored 5 wins over the count.
TEST_F(MIDIDevices, InputsOfATypeWithADefaultPortCountUpFromIt) {
  Ports.AddPort("Pad A");
  Ports.AddPort("Keys");
  Ports.AddPort("Pad B");
  Ports.AddPort("Pad C");
  Store("MIDI input\\Pad C", "Port", 5);  // the settings say otherwise
  ListMIDIDevices();
  ASSERT_EQ(MIDIInDevices.size(), 4u);
  EXPECT_EQ(In(0).ControllerType, test::kPadType);
  EXPECT_EQ(In(0).Port, 100);
  EXPECT_EQ(In(1).ControllerType, kGenericControllerType);
  EXPECT_EQ(In(1).Port, -1);
  EXPECT_EQ(In(2).Port, 101);
  EXPECT_EQ(In(3).Port, 5);
  // The index is the port's place among all ports, not its rank among the pads.
  EXPECT_EQ(In(2).DeviceIndex, 2);
  EXPECT_EQ(Hooks.InputRows, (std::vector<std::string>{"Pad A", "Keys", "Pad B", "Pad C"}));
}

// The substitute name serves as the settings key as well, so 42 is read from that section and the
// changed 43 is written back to it.
TEST_F(MIDIDevices, AnUnreadablePortIsListedAsFailedAndKeepsItsSettingsUnderThatName) {
  Ports.AddPort("Keys");
  Ports.SetUnreadable(0, true);
  Store("MIDI input\\Failed accessing device", "Port", 42);
  Store("MIDI input\\Failed accessing device", "Enabled", 1);
  ListMIDIDevices();
  ASSERT_EQ(MIDIInDevices.size(), 1u);
  EXPECT_EQ(In(0).PortName, "Failed accessing device");
  EXPECT_EQ(In(0).Port, 42);
  EXPECT_TRUE(In(0).Enabled);
  EXPECT_EQ(Out(1).PortName, "Failed accessing device");
  In(0).Port = 43;
  SaveMIDIDevices();
  EXPECT_TRUE(MIDIInDevices.empty());
  EXPECT_EQ(SettingsStore->ReadInteger("MIDI input\\Failed accessing device", "Port", 0), 43);
}

TEST_F(MIDIDevices, OutputsBeginWithTheMapperAndNameTheirTechnology) {
  Ports.AddPort("Synth");
  Store("MIDI input\\Synth", "Port", 3);
  ListMIDIDevices();
  ASSERT_EQ(MIDIOutDevices.size(), 2u);
  EXPECT_EQ(Out(0).DeviceID, MIDI_MAPPER);
  EXPECT_EQ(Out(0).PortName, "MIDI Mapper");
  EXPECT_EQ(Out(1).DeviceID, 0);
  EXPECT_EQ(Hooks.Technologies, (std::vector<std::string>{"Microsoft MIDI Mapper", "MIDI hardware port"}));
  // An output takes the port of the input it belongs to, until it has a setting of its own.
  EXPECT_EQ(Out(0).Port, -1);
  EXPECT_EQ(Out(1).Port, 3);
  Out(1).Port = 4;
  SaveMIDIDevices();
  ListMIDIDevices();
  EXPECT_EQ(Out(1).Port, 4);
}

// B is the sync output. With output off it alone opens in clock mode 1, and it goes into
// SyncOutDevices rather than ActiveOutDevices. Mode 0 closes it again, and switching output on
// opens A and B in list order.
TEST_F(MIDIDevices, WithClockModeOneASyncOutputStaysOpenWhileOutputIsOff) {
  Ports.AddPort("A");
  Ports.AddPort("B");
  Store("MIDI output\\B", "Sync", 1);
  Store("MIDI output\\B", "Port", 3);
  Store("MIDI output\\A", "Port", 2);
  ListMIDIDevices();
  MIDIOutputOn = false;
  SendClockMode = 1;
  // The transport is started only so that opening the outputs has something to stop.
  SetTransportState(1, 0);
  ASSERT_NE(PlayState, 0);
  OpenMIDIOutputs(-1);
  EXPECT_EQ(PlayState, 0);  // the transport stops first
  EXPECT_FALSE(Out(1).PortOpen);
  EXPECT_TRUE(Out(2).PortOpen);
  // The loopback ports count without the mapper, so port 1 is B, the same device as Out(2).
  EXPECT_EQ(Ports.OpenOutputs(1), 1);
  EXPECT_EQ(SyncOutDevices, (std::vector<TMIDIOutDevice*>{&Out(2)}));
  EXPECT_TRUE(ActiveOutDevices.empty());

  SendClockMode = 0;
  OpenMIDIOutputs(-1);
  EXPECT_FALSE(Out(2).PortOpen);
  EXPECT_EQ(Ports.OpenOutputs(1), 0);
  EXPECT_TRUE(SyncOutDevices.empty());

  MIDIOutputOn = true;
  OpenMIDIOutputs(-1);
  EXPECT_TRUE(Out(1).PortOpen && Out(2).PortOpen);
  EXPECT_EQ(ActiveOutDevices, (std::vector<TMIDIOutDevice*>{&Out(1), &Out(2)}));
  // The mapper has no stored port and stays at -1, so it is not tried; with a port number it would
  // fail here with a box, as the driver error test shows.
  EXPECT_TRUE(Boxes.Shown.empty());
}

struct THostRecordStub : THostRecord {
  int32_t Notify(int32_t, int32_t, int32_t) override { return 0; }
  void MIDIOut(uint32_t, int32_t) override {}
};

// The list holds the mapper, A and the host's entry, which comes last and takes port 10 without a
// stored setting.
TEST_F(MIDIDevices, ThePluginVersionListsTheHostsOutputLastOnPortTen) {
  THostRecordStub host;
  host.MIDIOutName = "Host MIDI out";
  THostRecord* previousRecord = HostRecord;
  HostRecord = &host;
  PluginVersion = true;
  Ports.AddPort("A");
  ListMIDIDevices();
  ASSERT_EQ(MIDIOutDevices.size(), 3u);
  TMIDIOutDevice& h = Out(2);
  EXPECT_EQ(h.PortName, "Host MIDI out");
  EXPECT_EQ(h.Port, 10);
  EXPECT_EQ(h.Technology, "Internal");
  EXPECT_EQ(h.PortKind, kDeviceKindHost);
  MIDIOutputOn = true;
  OpenMIDIOutputs(-1);
  EXPECT_EQ(HostMIDIOutPort, 10);
  EXPECT_TRUE(h.PortOpen);
  EXPECT_FALSE(CheckMIDIDevicesChanged());  // the host's entry is not a port
  // The lists are emptied before HostRecord is put back, because host is a local object that ends
  // with this test.
  SaveMIDIDevices();
  PluginVersion = false;
  HostRecord = previousRecord;
}

TEST_F(MIDIDevices, ADriverErrorClosesTheOutputAndShowsTheDriversText) {
  Ports.AddPort("A");
  Ports.SetOpenError(0, "Device is busy");
  // Both outputs need a port number to be tried at all. 0 counts as one; -1 would leave the output
  // out.
  Store("MIDI output\\A", "Port", 0);
  Store("MIDI output\\MIDI Mapper", "Port", 1);
  ListMIDIDevices();
  MIDIOutputOn = true;
  OpenMIDIOutputs(-1);
  EXPECT_FALSE(Out(0).PortOpen);
  EXPECT_FALSE(Out(1).PortOpen);
  // One box for each failed output, in list order, so the mapper's comes before that of A. A
  // recorded box is its title and text joined by a bar.
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0], "Error from MIDI driver|There is no MIDI mapper on this system.");
  EXPECT_EQ(Boxes.Shown[1], "Error from MIDI driver|Device is busy");
  EXPECT_EQ(Hooks.SettingsShown, 2);  // standalone: the Settings dialog first
  // Without a visible main window nothing is shown; the output stays closed.
  Hooks.Visible = false;
  OpenMIDIOutputs(-1);
  EXPECT_EQ(Boxes.Shown.size(), 2u);
}

TEST_F(MIDIDevices, AnInputThatCannotOpenStaysClosedAndShowsTheDriversText) {
  Ports.AddPort("Keys");
  Ports.SetOpenError(0, "Device is busy");
  Store("MIDI input\\Keys", "Enabled", 1);
  ListMIDIDevices();
  OpenMIDIInputs(-1);
  EXPECT_FALSE(In(0).PortOpen);
  EXPECT_EQ(In(0).Input, nullptr);
  EXPECT_EQ(Boxes.Shown, (std::vector<std::string>{"Error|Device is busy"}));
  EXPECT_EQ(Hooks.SettingsShown, 1);
  Ports.SetOpenError(0, "");
  // A failed open leaves the entry enabled, so the next call tries the port again.
  OpenMIDIInputs(-1);
  EXPECT_TRUE(In(0).PortOpen);
  EXPECT_EQ(Ports.OpenInputs(0), 1);
  // Input switched off in the Settings closes every port.
  MIDIInputOn = false;
  OpenMIDIInputs(-1);
  EXPECT_FALSE(In(0).PortOpen);
  EXPECT_EQ(Ports.OpenInputs(0), 0);
}

// A backslash separates levels in a settings path, so the one in a port name is stored as %5C and
// the name stays a single section. Dots and slashes are kept as they are, and a name with a
// percent sign must come back unchanged too.
TEST_F(MIDIDevices, NamesWithBackslashesAndDotsAreOpaqueKeysThatRoundTrip) {
  Ports.AddPort("Desk\\Keys");
  Ports.AddPort("../../Other");
  Ports.AddPort("50% off");
  ListMIDIDevices();
  In(0).Port = 7;
  In(1).Port = 8;
  In(2).Port = 9;
  In(0).Enabled = true;
  SaveMIDIDevices();
  EXPECT_EQ(SettingsStore->ReadInteger("MIDI input\\Desk%5CKeys", "Port", 0), 7);
  // The default of -5 was never stored, so getting it back proves the section does not exist.
  EXPECT_EQ(SettingsStore->ReadInteger("MIDI input\\Desk", "Port", -5), -5);  // no level of its own
  EXPECT_EQ(SettingsStore->ReadInteger("MIDI input\\../../Other", "Port", 0), 8);
  EXPECT_EQ(SettingsStore->ReadInteger("Other", "Port", -5), -5);
  ListMIDIDevices();
  EXPECT_EQ(In(0).Port, 7);
  EXPECT_TRUE(In(0).Enabled);
  EXPECT_EQ(In(1).Port, 8);
  EXPECT_EQ(In(2).Port, 9);
}

TEST_F(MIDIDevices, OpenInputsAreLinkedWithTheOutputOfTheirPortNumber) {
  Ports.AddPort("Pad A");
  Ports.AddPort("Keys");
  Store("MIDI input\\Pad A", "Enabled", 1);
  Store("MIDI input\\Keys", "Enabled", 1);
  ListMIDIDevices();
  OpenMIDIInputs(-1);
  // The pad became its type's class and opened its port.
  auto* pad = dynamic_cast<test::TCountingDevice*>(&In(0));
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->PortOpen);
  EXPECT_EQ(pad->Starts, 1);
  EXPECT_EQ(Ports.OpenInputs(0), 1);
  EXPECT_EQ(Controllers.MappingReloads, 1);
  MIDIOutputOn = true;
  OpenMIDIOutputs(-1);  // the pad's output took port 100 from its input
  EXPECT_EQ(Out(1).Port, 100);
  // The link is made by equal port numbers, here 100 on both sides, and is recorded at both ends.
  // The output also takes over the input's controller type.
  EXPECT_EQ(In(0).OutDevice, &Out(1));
  EXPECT_EQ(Out(1).LinkedIn, &In(0));
  EXPECT_EQ(Out(1).ControllerType, test::kPadType);
  // Keys is open for input as well, but its port is -1 and it gets no place in this list.
  EXPECT_EQ(FeedbackInDevices, (std::vector<TMIDIInDevice*>{&In(0)}));
  EXPECT_EQ(pad->Linked, 1);
  // What the linked output sends loops back into the pad's port and reaches the device
  // when the GUI thread handles its messages.
  const uint32_t before = pad->MessagesReceived;
  ASSERT_NE(Out(1).PortObject(), nullptr);
  // A short message is packed with the status in the lowest byte: 0x90 is a note-on on the first
  // channel, 0x30 is note 48 and 0x7F is velocity 127.
  Out(1).PortObject()->SendShort(0x7F3090);
  ProcessMessages();
  EXPECT_EQ(pad->MessagesReceived, before + 1);
  // This unlinks the devices and empties the active lists but keeps the entries: pad is still read
  // below, and In(1) is edited without a new listing.
  ClearMIDIDevices();
  EXPECT_EQ(pad->Unlinked, 1);
  EXPECT_TRUE(FeedbackInDevices.empty() && ActiveOutDevices.empty());
  EXPECT_EQ(EngineStateFlags.load() & kEngineStateMIDIDevices, 0u);

  // The edited row takes the Settings dialog's values.
  TMIDIInputEdit edit;
  edit.Port = 12;
  edit.Enabled = false;
  edit.Type = 3;
  edit.TypeShown = true;
  Hooks.InputEdit = &edit;
  // The argument is the row being edited; the other calls pass -1 for none. Enabled is false in
  // the edit, so the row's open port is closed.
  OpenMIDIInputs(1);
  EXPECT_EQ(In(1).Port, 12);
  EXPECT_EQ(In(1).ControllerType, 3);
  EXPECT_FALSE(In(1).PortOpen);
  EXPECT_EQ(Ports.OpenInputs(1), 0);
}

TEST_F(MIDIDevices, RemoteClientsAreListedOffUntilTheUserEnablesThem) {
  Ports.AddPort("Keys");
  Controllers.Remote = true;
  Controllers.Clients[2] = {"Tablet", "Studio"};
  ListMIDIDevices();
  ASSERT_EQ(MIDIInDevices.size(), 2u);
  TMIDIInDevice& r = In(1);
  EXPECT_EQ(r.PortName, "Tablet (Studio)");
  EXPECT_EQ(r.PortKind, kDeviceKindRemote);
  EXPECT_EQ(r.ControllerType, kRemoteClientType);
  EXPECT_EQ(r.Port, 250);
  // This is the client's slot, 2 in the fake family's map, not its position in the list, which is
  // 1.
  EXPECT_EQ(r.DeviceIndex, 2);
  EXPECT_FALSE(r.Enabled);
  // The clients follow the ports: they never make the lists look out of date.
  EXPECT_FALSE(CheckMIDIDevicesChanged());
  r.Enabled = true;  // the user's approval, stored with the device
  SaveMIDIDevices();
  ListMIDIDevices();
  EXPECT_TRUE(In(1).Enabled);
  // The family's server is only listed: with no server library loaded the client does not
  // open (the stand-in library's tests open it).
  OpenMIDIInputs(-1);
  EXPECT_FALSE(In(1).PortOpen);
  EXPECT_TRUE(FeedbackInDevices.empty());
}

TEST_F(MIDIDevices, APortThatComesOrGoesMakesOneCheckRescan) {
  Ports.AddPort("A");
  ListMIDIDevices();
  OpenMIDIInputs(-1);
  EXPECT_FALSE(MIDIRefreshTimerEnabled());
  EXPECT_FALSE(CheckMIDIDevicesChanged());
  const int32_t rescans = MIDIRescanCount();
  Ports.AddPort("B");  // the port change is told: the timer checks three times
  EXPECT_TRUE(MIDIRefreshTimerEnabled());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(MIDIRefreshTimerEnabled()) << i;
    MIDIRefreshTimerTimer();
  }
  EXPECT_FALSE(MIDIRefreshTimerEnabled());
  // Three checks ran, but once the lists match the ports again a check changes nothing, so the
  // count rises by one.
  EXPECT_EQ(MIDIRescanCount(), rescans + 1);
  ASSERT_EQ(MIDIInDevices.size(), 2u);
  EXPECT_EQ(In(1).PortName, "B");
  EXPECT_EQ(MIDIOutDevices.size(), 3u);
  // A port renamed in place is a change too.
  Ports.RemovePort(0);
  Ports.AddPort("C", 0);
  EXPECT_TRUE(CheckMIDIDevicesChanged());
  EXPECT_EQ(In(0).PortName, "C");
  EXPECT_EQ(MIDIRescanCount(), rescans + 2);
}

// A tick while ModalLevel is above zero neither rescans nor switches the timer off, so the change
// is picked up later. The polls at 5000, 6000 and 7000 are the three checks; the one at 5100 comes
// too soon after the first to count.
TEST_F(MIDIDevices, TheRefreshTimerWaitsWhileTheMainWindowIsBusy) {
  Ports.AddPort("A");
  ListMIDIDevices();
  const int32_t rescans = MIDIRescanCount();
  Ports.AddPort("B");
  ModalLevel++;
  MIDIRefreshTimerTimer();
  EXPECT_TRUE(MIDIRefreshTimerEnabled());
  EXPECT_EQ(MIDIRescanCount(), rescans);
  ModalLevel--;
  MIDIRefreshTimerPoll(5000);
  EXPECT_EQ(MIDIRescanCount(), rescans + 1);
  MIDIRefreshTimerPoll(5100);  // within the interval: nothing
  MIDIRefreshTimerPoll(6000);
  MIDIRefreshTimerPoll(7000);
  EXPECT_FALSE(MIDIRefreshTimerEnabled());
  EXPECT_EQ(MIDIRescanCount(), rescans + 1);
}

}  // namespace
}  // namespace kw
