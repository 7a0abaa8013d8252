// The MIDI device lists: one device object per input port, per client of the remote app and
// per output port, built from the system's ports and the stored settings, opened and closed
// as the Settings dialog asks, each input linked with the output of its port number (so a
// control surface gets feedback), stored back, and rescanned when ports come and go. All on
// the GUI thread; the MIDI output and clock threads read the three active lists under
// MIDIDeviceLock taken for reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "midi/MIDIInDevice.h"
#include "midi/MIDIOutDevice.h"

namespace kw {

// Input ports in system order, then the remote-app clients.
extern std::vector<std::unique_ptr<TMIDIInDevice>> MIDIInDevices;
// Index 0 the MIDI mapper's place (system ID -1), index i the output port with system ID
// i - 1, and in the plugin version a last entry for the host's MIDI output.
extern std::vector<std::unique_ptr<TMIDIOutDevice>> MIDIOutDevices;
// The active lists the MIDI threads read; changed only under MIDIDeviceLock for writing.
extern std::vector<TMIDIInDevice*> FeedbackInDevices;
extern std::vector<TMIDIOutDevice*> ActiveOutDevices;
extern std::vector<TMIDIOutDevice*> SyncOutDevices;
extern TMultiReadLock MIDIDeviceLock;

// The Settings dialog's switches.
extern bool MIDIInputOn;
extern bool MIDIOutputOn;
extern int32_t SendClockMode;  // 1: the engine sends MIDI clock
// The port of the host's MIDI output in the plugin version (-1 none).
extern int32_t HostMIDIOutPort;

// The name of a port whose name cannot be read.
inline constexpr const char* kFailedDeviceName = "Failed accessing device";
// The name of the mapper's place (output 0).
inline constexpr const char* kMIDIMapperName = "MIDI Mapper";

// Builds both lists from the system's ports and the stored settings (wait cursor meanwhile),
// and lets port changes schedule a check.
void ListMIDIDevices();
// Reopens the inputs; the device at editedRow first takes the Settings dialog's values (-1:
// none).
void OpenMIDIInputs(int32_t editedRow);
// Stops the transport and reopens the outputs; the device at editedRow first takes the
// Settings dialog's values (-1: none). A driver error closes the device and is shown.
void OpenMIDIOutputs(int32_t editedRow);
// Links inputs and outputs of one port number and rebuilds the active lists.
void LinkMIDIDevices();
// Empties the active lists (feedback ends first).
void ClearMIDIDevices();
// Stores every device's settings, then frees all devices.
void SaveMIDIDevices();
// Stores, lists and reopens everything (input off meanwhile).
void RescanMIDIDevices();
// Rescans when the lists no longer match the system's ports; true when they did not.
bool CheckMIDIDevicesChanged();

// Ports came or went (any thread): the next three runs of the MIDI refresh timer check.
void ScheduleMIDICheck();
// The MIDI refresh timer's handler (GUI thread): nothing unless the main window is free and
// the program is not closing; one check, and the timer stays on while checks remain.
void MIDIRefreshTimerTimer();
bool MIDIRefreshTimerEnabled();
// The main window's tick: runs the timer's handler once per interval while it is enabled.
void MIDIRefreshTimerPoll(uint32_t nowMs);
constexpr uint32_t kMIDIRefreshIntervalMs = 1000;
// Rescans made since the program started.
int32_t MIDIRescanCount();

// Start-up: the lists are built and the devices opened; shutdown: stored and freed.
void StartMIDIDevices();
void StopMIDIDevices();

}  // namespace kw
