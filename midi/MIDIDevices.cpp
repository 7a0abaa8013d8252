/*
 * Keeps the MIDI device lists matched to the system's ports and takes each device through listing,
 * opening, linking, storing and freeing. Inputs are listed before outputs, because an output takes
 * its default port number from the input it matches. Opening ends in LinkMIDIDevices, which pairs
 * devices by port number and refills the three active lists. Those hold plain pointers into the
 * owning lists, so ClearMIDIDevices has to run before a device is replaced or freed. A port change
 * starts a short countdown that the refresh timer works off, and a check that finds a difference
 * rescans by way of the stored settings.
 */
#include "midi/MIDIDevices.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "core/DebugLog.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "engine/SongTransport.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevice_QmRemote.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "song/ModelHooks.h"

namespace kw {

std::vector<std::unique_ptr<TMIDIInDevice>> MIDIInDevices;
std::vector<std::unique_ptr<TMIDIOutDevice>> MIDIOutDevices;
std::vector<TMIDIInDevice*> FeedbackInDevices;
std::vector<TMIDIOutDevice*> ActiveOutDevices;
std::vector<TMIDIOutDevice*> SyncOutDevices;
TMultiReadLock MIDIDeviceLock;

bool MIDIInputOn = true;
bool MIDIOutputOn = false;
int32_t SendClockMode = 0;
int32_t HostMIDIOutPort = -1;

namespace {

constexpr int32_t kRemoteSlots = 15;
constexpr int32_t kHostOutputPort = 10;

// Atomic, like the flag below, because ScheduleMIDICheck may set both from any thread while the
// timer reads them on the GUI thread.
std::atomic<int32_t> gChecksLeft{0};
std::atomic<bool> gTimerEnabled{false};
uint32_t gTimerLastRun = 0;
std::atomic<int32_t> gRescans{0};

// A device's settings section: the device name is an opaque key, so "\", "/" or ".." in it
// never lead to another section.
std::string DeviceSection(const char* list, const std::string& name) {
  // Settings are keyed by list and port name, not by index, so they stay with a device whose place
  // changes; devices of one name in the same list share a section.
  std::string s = ModelHooks().DeviceSettingsPath();
  if (!s.empty()) s += '\\';
  return s + list + '\\' + RegKeyComponent(name);
}

// A missing store and a failed read both give the caller's default, so listing devices goes on
// without settings; ReadBool does the same.
int32_t ReadInt(const std::string& section, const char* ident, int32_t def) {
  if (!SettingsStore) return def;
  try {
    return SettingsStore->ReadInteger(section, ident, def);
  } catch (const std::exception&) {
    return def;
  }
}

bool ReadBool(const std::string& section, const char* ident, bool def) {
  if (!SettingsStore) return def;
  try {
    return SettingsStore->ReadBool(section, ident, def);
  } catch (const std::exception&) {
    return def;
  }
}

std::string InputPortName(TMidiPortEnumerator& ports, int32_t index) {
  std::string name;
  return ports.InputName(index, name) ? name : kFailedDeviceName;
}

std::string OutputPortName(TMidiPortEnumerator& ports, int32_t systemId) {
  if (systemId == MIDI_MAPPER) return kMIDIMapperName;
  std::string name;
  return ports.OutputName(systemId, name) ? name : kFailedDeviceName;
}

void ListRemoteClients() {
  TMIDIControllerFamily& family = MIDIControllers();
  try {
    if (!family.RemoteServerExists()) return;
    if (!family.RemoteServerRunning()) {
      family.DestroyRemoteServer();
      return;
    }
    // Slots count from 1, and the slot number becomes the device index. Slots in a state other
    // than 1 get no device.
    for (int32_t slot = 1; slot <= kRemoteSlots; ++slot) {
      int32_t state = 0;
      std::string client, device;
      if (!family.RemoteClient(slot, state, client, device) || state != 1) continue;
      auto d = std::make_unique<TMIDIInDevice_QmRemote>();
      d->PortName = client + " (" + device + ")";
      d->SetType(kRemoteClientType);
      d->DeviceIndex = slot;
      // A peer on the network: it stays off until the user enables it (the stored setting).
      d->Enabled = false;
      MIDIInDevices.push_back(std::move(d));
    }
  } catch (...) {
    // The failure is only logged: the port devices listed before this call stay in the list.
    AddDebugLogLine("\xEE\x91\x86" "Error listing Quillmark Remote clients" "\xEE\x93\xBF");
  }
}

void ListInputs(TMidiPortEnumerator& ports) {
  const int32_t count = ports.InputCount();
  for (int32_t i = 0; i < count; ++i) {
    auto d = std::make_unique<TMIDIInDevice>();
    d->DeviceIndex = i;
    d->PortName = InputPortName(ports, i);
    d->SetType(ControllerTypeFromPortName(d->PortName));
    MIDIInDevices.push_back(std::move(d));
  }
  ListRemoteClients();
  std::vector<std::string> names;
  // One pass does both defaults and stored values, so the devices before i already have their
  // final type and port when device i looks at them.
  for (size_t i = 0; i < MIDIInDevices.size(); ++i) {
    TMIDIInDevice& d = *MIDIInDevices[i];
    int32_t port = DefaultPortOfType(d.ControllerType);
    if (port >= 0 && d.ControllerType != 0) {
      // Spreads devices of one type over successive ports: the last earlier one of the type
      // decides. With an earlier device stored on port 20, this one defaults to 21, whatever the
      // type's own default is.
      for (size_t j = 0; j < i; ++j)
        if (MIDIInDevices[j]->ControllerType == d.ControllerType) port = MIDIInDevices[j]->Port + 1;
    }
    d.Port = port;
    const std::string section = DeviceSection("MIDI input", d.PortName);
    if (d.ControllerType >= 0) d.SetType(ReadInt(section, "Type", d.ControllerType));
    // Only the upper end is limited; a negative port passes through and keeps the device out of
    // linking.
    d.Port = std::min(ReadInt(section, "Port", d.Port), 255);
    d.Enabled = ReadBool(section, "Enabled", d.Enabled);
    names.push_back(d.PortName);
  }
  ModelHooks().SetMIDIInputRows(names);
}

void ListOutputs(TMidiPortEnumerator& ports) {
  const int32_t count = ports.OutputCount();
  // Runs one past the port count because entry 0 is the mapper: with 2 system outputs, i goes 0,
  // 1, 2 for the IDs -1, 0, 1.
  for (int32_t i = 0; i <= count; ++i) {
    auto d = std::make_unique<TMIDIOutDevice>();
    d->DeviceID = i - 1;
    d->PortName = OutputPortName(ports, i - 1);
    d->Technology = MIDIOutTechnologyText(i == 0 ? MOD_MAPPER : ports.OutputTechnology(i - 1));
    // The first matching input gives its port number, so that the two are paired in
    // LinkMIDIDevices unless a stored port says otherwise.
    for (const auto& in : MIDIInDevices) {
      if (MatchOutputPort(*in, *d)) {
        d->Port = in->Port;
        break;
      }
    }
    MIDIOutDevices.push_back(std::move(d));
  }
  // The host's entry has to come last: OpenMIDIOutputs takes it off the end, and the other entries
  // keep the rule that the system ID is the index minus 1.
  if (PluginVersion) {
    auto host = std::make_unique<TMIDIOutDevice>();
    host->Port = kHostOutputPort;
    host->PortName = HostRecord && HostRecord->MIDIOutName ? HostRecord->MIDIOutName : "";
    host->Technology = "Internal";
    host->PortKind = kDeviceKindHost;
    MIDIOutDevices.push_back(std::move(host));
  }
  std::vector<std::string> names, technologies;
  for (const auto& d : MIDIOutDevices) {
    const std::string section = DeviceSection("MIDI output", d->PortName);
    d->Port = ReadInt(section, "Port", d->Port);
    d->Sync = ReadBool(section, "Sync", d->Sync);
    names.push_back(d->PortName);
    technologies.push_back(d->Technology);
  }
  ModelHooks().SetMIDIOutputRows(names, technologies);
}

void FreeDevices() {
  ClearMIDIDevices();
  MIDIInDevices.clear();
  MIDIOutDevices.clear();
}

}  // namespace

void ListMIDIDevices() {
  TWaitCursorScope wait;
  if (!MIDIInDevices.empty() || !MIDIOutDevices.empty()) FreeDevices();
  TMidiPortEnumerator& ports = MidiPorts();
  ports.SetPortsChangedHandler(ScheduleMIDICheck);
  ListInputs(ports);
  ListOutputs(ports);
}

void OpenMIDIInputs(int32_t editedRow) {
  AddDebugLogLine("Opening MIDI input devices");
  TWaitCursorScope wait;
  for (const auto& d : MIDIInDevices) d->Stop();
  // The active lists must be empty before the loop, as ReclassMIDIDevice takes over each device
  // and may hand back a different object.
  ClearMIDIDevices();
  for (size_t i = 0; i < MIDIInDevices.size(); ++i) {
    std::unique_ptr<TMIDIInDevice>& d = MIDIInDevices[i];
    TMIDIInputEdit edit;
    if (static_cast<int32_t>(i) == editedRow && ModelHooks().EditedMIDIInput(editedRow, edit)) {
      d->Port = edit.Port;
      d->Enabled = edit.Enabled;
      if (edit.TypeShown && edit.Type >= -1) d->SetType(edit.Type);
    }
    d = ReclassMIDIDevice(std::move(d));
    d->OpenOrClose();
  }
  // Links are rebuilt before the devices start, so a starting input already has its output.
  LinkMIDIDevices();
  for (const auto& d : MIDIInDevices) d->Start();
  GenericMappingsReload();
}

void OpenMIDIOutputs(int32_t editedRow) {
  TModelHooks& hooks = ModelHooks();
  SetTransportState(0, 0);
  AddDebugLogLine("Opening MIDI output devices");
  ClearMIDIDevices();
  TWaitCursorScope wait;
  size_t count = MIDIOutDevices.size();
  // The host's output has no system port to open: its port number alone decides whether it counts
  // as open. Lowering count keeps it out of the loop below.
  if (PluginVersion && count > 0) {
    TMIDIOutDevice& host = *MIDIOutDevices[--count];
    HostMIDIOutPort = host.Port;
    host.PortOpen = host.Port >= 0;
  }
  for (size_t i = 0; i < count; ++i) {
    TMIDIOutDevice& d = *MIDIOutDevices[i];
    TMIDIOutputEdit edit;
    if (static_cast<int32_t>(i) == editedRow && hooks.EditedMIDIOutput(editedRow, edit)) {
      d.Port = edit.Port;
      d.Sync = edit.Sync;
    }
    // A port stays open for either of two reasons: output is on and the port number is not
    // negative, or clock is sent and the device has Sync. So a Sync device with port -1 is still
    // opened in clock mode 1, even with output off.
    if ((!MIDIOutputOn || d.Port < 0) && !(SendClockMode == 1 && d.Sync)) {
      d.CloseOutput();
      continue;
    }
    try {
      std::string error;
      // A port that is already open is kept as it is; only a missing one is opened. The driver's
      // message is shown only while the main window is visible.
      if (!d.PortObject() && !d.OpenPort(static_cast<int32_t>(i) - 1, error)) {
        d.CloseOutput();
        if (hooks.MainWindowVisible()) {
          if (!Hosted) hooks.ShowMIDISettingsPage();
          MsgBox("Error from MIDI driver|" + error, MB_ICONHAND);
        }
      }
    } catch (...) {
      d.CloseOutput();
    }
    d.PortOpen = d.PortObject() != nullptr;
  }
  LinkMIDIDevices();
}

void LinkMIDIDevices() {
  for (const auto& in : MIDIInDevices) in->OutDevice = nullptr;
  for (const auto& out : MIDIOutDevices) out->SetLinkedInput(nullptr);
  // Pairs one to one in list order: each open output takes the first open input of its port number
  // that has no output yet. Two outputs and two inputs on port 3 give two pairs; a third output
  // there stays unlinked.
  for (const auto& out : MIDIOutDevices) {
    if (!out->PortOpen || out->PortKind <= kDeviceKindRemote || out->Port < 0) continue;
    for (const auto& in : MIDIInDevices) {
      if (!in->PortOpen || in->PortKind <= kDeviceKindRemote || in->Port != out->Port || in->OutDevice) continue;
      in->SetOutDevice(out.get());
      break;
    }
  }
  WriteLockBegin(MIDIDeviceLock);
  FeedbackInDevices.clear();
  ActiveOutDevices.clear();
  SyncOutDevices.clear();
  // Open remote clients get feedback without a linked output, and even while MIDI output is
  // switched off.
  for (const auto& in : MIDIInDevices)
    if (in->PortOpen && in->PortKind == kDeviceKindRemote) FeedbackInDevices.push_back(in.get());
  for (const auto& out : MIDIOutDevices) {
    if (!out->PortOpen || out->PortKind <= kDeviceKindRemote) continue;
    if (MIDIOutputOn) {
      ActiveOutDevices.push_back(out.get());
      if (out->LinkedIn) FeedbackInDevices.push_back(out->LinkedIn);
    }
    // Does not depend on MIDIOutputOn, so an output can be in the sync list alone or in both
    // lists.
    if (SendClockMode == 1 && out->Sync) SyncOutDevices.push_back(out.get());
  }
  WriteLockEnd(MIDIDeviceLock);
  // Called after the lock is released, so the MIDI threads are not held up while devices send
  // their first feedback.
  for (TMIDIInDevice* d : FeedbackInDevices) d->OutputLinked();
  ModelHooks().RefreshMIDIGrids(false);
}

void ClearMIDIDevices() {
  // Devices are told while the lists are still filled and before the lock is taken. A second call
  // finds no devices to tell, so repeating it during shutdown does no harm.
  for (TMIDIInDevice* d : FeedbackInDevices) d->OutputUnlinked();
  ClearIdleRefresh();
  WriteLockBegin(MIDIDeviceLock);
  FeedbackInDevices.clear();
  ActiveOutDevices.clear();
  SyncOutDevices.clear();
  WriteLockEnd(MIDIDeviceLock);
  EngineStateFlags.fetch_and(~kEngineStateMIDIDevices);
}

void SaveMIDIDevices() {
  ClearMIDIDevices();
  if (SettingsStore) {
    // One try covers both loops: the first failed write skips the remaining ones.
    try {
      for (const auto& d : MIDIInDevices) {
        const std::string section = DeviceSection("MIDI input", d->PortName);
        SettingsStore->WriteInteger(section, "Port", d->Port);
        SettingsStore->WriteInteger(section, "Type", d->ControllerType);
        SettingsStore->WriteBool(section, "Enabled", d->Enabled);
      }
      for (const auto& d : MIDIOutDevices) {
        const std::string section = DeviceSection("MIDI output", d->PortName);
        SettingsStore->WriteInteger(section, "Port", d->Port);
        SettingsStore->WriteBool(section, "Sync", d->Sync);
      }
    } catch (const std::exception& e) {
      AddDebugLogLine(e.what());  // the settings could not be written: the devices still go
    }
  }
  FreeDevices();
}

void RescanMIDIDevices() {
  // Counted before the work starts, so a rescan that fails counts too.
  gRescans.fetch_add(1);
  try {
    TWaitCursorScope wait;
    const bool inputOn = MIDIInputOn;
    // With input switched off, this first reopening is meant to close the ports before their
    // devices are stored and freed; the user's switch comes back once the new lists exist.
    MIDIInputOn = false;
    OpenMIDIInputs(-1);
    SaveMIDIDevices();
    ListMIDIDevices();
    MIDIInputOn = inputOn;
    OpenMIDIInputs(-1);
    ModelHooks().RefreshMIDIGrids(true);
  } catch (...) {
    MsgBox("Error|An error occurred while rescanning MIDI devices.", MB_ICONHAND);
  }
}

bool CheckMIDIDevicesChanged() {
  try {
    TMidiPortEnumerator& ports = MidiPorts();
    bool changed = false;
    // Only port devices are compared with the ports: remote-app clients follow them.
    std::vector<const TMIDIInDevice*> portDevices;
    for (const auto& d : MIDIInDevices)
      if (d->PortKind == kDeviceKindPort) portDevices.push_back(d.get());
    const int32_t inputs = ports.InputCount();
    changed = static_cast<int32_t>(portDevices.size()) != inputs;
    // Equal counts are what keep the index in range here. Names are compared by position, so a
    // changed order counts as a change as well.
    for (int32_t i = 0; !changed && i < inputs; ++i) changed = portDevices[i]->PortName != InputPortName(ports, i);
    const int32_t outputs = ports.OutputCount();
    // Expects the system's outputs plus the mapper, plus the host's entry in the plugin version: 3
    // system outputs make 4 entries, or 5 as a plugin.
    changed = changed || static_cast<int32_t>(MIDIOutDevices.size()) != outputs + 1 + (PluginVersion ? 1 : 0);
    for (size_t i = 0; !changed && i < MIDIOutDevices.size(); ++i) {
      const TMIDIOutDevice& d = *MIDIOutDevices[i];
      changed = d.PortKind == kDeviceKindPort && d.PortName != OutputPortName(ports, static_cast<int32_t>(i) - 1);
    }
    if (changed) {
      ShowHintBarText("MIDI devices have changed... refreshing...");
      RescanMIDIDevices();
    }
    return changed;
  } catch (...) {
    MsgBox("Error|An error occurred while checking if MIDI devices have changed.", MB_ICONHAND);
    return false;
  }
}

void ScheduleMIDICheck() {
  // Set before the flag, so a timer run that sees the flag also finds the count. A further port
  // change restarts the count at 3 instead of adding to it.
  gChecksLeft = 3;
  gTimerEnabled = true;
  WakeRefreshTick();
}

void MIDIRefreshTimerTimer() {
  // Returns with the timer still enabled and the count untouched, so a busy main window delays a
  // check but does not use it up.
  if (!IsMainWindowFree() || ShuttingDown) return;
  // Off during the check, so a poll arriving while a message box is open does not start a second
  // one.
  gTimerEnabled = false;
  CheckMIDIDevicesChanged();
  // fetch_sub gives the old value, hence the extra - 1: from 3, the runs leave 2, 1 and 0, and the
  // last leaves the timer off. A change reported during the check sets 3 again and so keeps it on.
  if (gChecksLeft.fetch_sub(1) - 1 > 0) gTimerEnabled = true;
}

bool MIDIRefreshTimerEnabled() { return gTimerEnabled; }

void MIDIRefreshTimerPoll(uint32_t nowMs) {
  // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 5
  // it is 21.
  if (!gTimerEnabled || nowMs - gTimerLastRun < kMIDIRefreshIntervalMs) return;
  gTimerLastRun = nowMs;
  MIDIRefreshTimerTimer();
}

int32_t MIDIRescanCount() { return gRescans; }

void StartMIDIDevices() {
  // The server starts before the listing, which asks it for its clients.
  StartRemoteServer();
  ListMIDIDevices();
  OpenMIDIInputs(-1);
  OpenMIDIOutputs(-1);
}

void StopMIDIDevices() {
  // Removed first, so port changes no longer schedule checks while the devices are stored and
  // freed. The remote server stops last, after its client devices are gone.
  MidiPorts().SetPortsChangedHandler(nullptr);
  for (const auto& d : MIDIInDevices) d->Stop();
  SaveMIDIDevices();
  StopRemoteServer();
}

}  // namespace kw
