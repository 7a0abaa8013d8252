// The controller devices: one object per MIDI input port, per client of the remote app and for
// the host's MIDI stream. The generic class turns raw MIDI into the program's actions: notes
// play channels, controllers and other continuous messages go to the remote-control links,
// program changes select channels, pitch bend can nudge the tempo, machine control and
// real-time bytes drive the transport. The surface classes override single operations to
// decode their surface and to send feedback through the linked output. Everything runs on
// the GUI thread but RefreshFeedback (the device's refresh thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/MIDIInput.h"
#include "platform/Geometry.h"

namespace kw {

class TMIDIOutDevice;
class TRefreshThread;
struct TLaunchMapItem;
using TLaunchMap = std::vector<TLaunchMapItem>;

// Controller types: -2 a remote-app client, -1 none, 0 the generic controller, 1..52 surfaces.
constexpr int32_t kInvalidControllerType = -1;
constexpr int32_t kGenericControllerType = 0;
constexpr int32_t kRemoteClientType = -2;
constexpr int32_t kLastControllerType = 52;

// Port kinds.
constexpr int32_t kDeviceKindHost = 0;    // the host's side (internal output, host input)
constexpr int32_t kDeviceKindRemote = 1;  // a remote-app client
constexpr int32_t kDeviceKindPort = 2;    // a MIDI port

// Flags of a message.
enum : uint8_t {
  cmLinkDispatch = 0x01,  // link values with dispatch mode word 1013
  cmCommands = 0x02,      // program changes, machine control and device buttons act
  cmWindows = 0x04,       // added when commands may act and the main window is free
  cmNotesToLinks = 0x08,  // notes go to the links first, then to the note input
  cmFromHost = 0x10,      // the host application's stream
  cmLive = 0x20,          // live from a port (not an auto-repeat)
};
// What the drain of a port, an auto-repeat and the host pass.
constexpr uint8_t kPortInputFlags = 0x2B;
constexpr uint8_t kRepeatFlags = 0x0B;
constexpr uint8_t kHostInputFlags = 0x10;

// Pseudo controller numbers.
constexpr int32_t kChannelPressureNumber = 253;
constexpr int32_t kPolyAftertouchNumber = 254;
constexpr int32_t kPitchBendNumber = 255;
constexpr int32_t kNoteNumberBase = 256;

// A decoded message as devices, links and mappings see it.
struct TControllerMsg {
  int32_t Result = 0;     // 0 not handled, 1 handled, 2 by a generic mapping, -1 swallowed
  int32_t ValueMode = 0;  // 0 absolute, 1 increment, 2 switch
  int32_t Value = 0;      // the raw value (7-bit, 14-bit or signed)
  int32_t Norm = 0;       // absolute 0..65536, or the increment
  float Step = 1.0f / 24;
  uint32_t Raw = 0;       // status, data 1, data 2 in bytes 0..2
  int32_t Status = 0;     // 0x80..0xF0, the channel cleared
  int32_t Channel = 0;
  int32_t PortKey = 0;    // (Port + 1) * 64 + Channel
  int32_t Data1 = 0;
  int32_t Data2 = 0;
  uint8_t Flags = 0;
  // The key of the links that take it.
  int32_t LinkKey() const { return (PortKey << 16) + Data1; }
};

// The port key of a port and MIDI channel.
inline int32_t PortKey(int32_t port, int32_t channel) { return (port + 1) * 64 + channel; }

// What inputs and outputs share.
class TMIDIDevice {
 public:
  TMIDIDevice() = default;
  virtual ~TMIDIDevice() = default;
  TMIDIDevice(const TMIDIDevice&) = delete;
  TMIDIDevice& operator=(const TMIDIDevice&) = delete;

  virtual void SetType(int32_t value) = 0;

  int32_t ControllerType = kGenericControllerType;
  int32_t PortKind = kDeviceKindPort;
  std::string PortName;
  int32_t Port = -1;  // the user's port number 0..255 pairing input and output; -1 none
  bool PortOpen = false;
};

class TMIDIInDevice : public TMIDIDevice {
 public:
  TMIDIInDevice();
  // Stops repeating and the refresh thread, unlinks the output and closes the port. A class
  // with a refresh thread stops it in its own destructor, before its feedback fields go.
  ~TMIDIInDevice() override;

  // ---- The operations, in slot order
  void SetType(int32_t value) override { ControllerType = value; }
  virtual void HandleMessage(TControllerMsg& msg);
  // On the linked output; nothing without one.
  virtual void SendShortMsg(uint32_t message);
  // Rebuilds and sends all feedback (the refresh thread). The generic device shows none.
  virtual void RefreshFeedback() {}
  virtual void Start();
  virtual void Stop();
  // Opens the port (a failure is shown and leaves the device closed); nothing when open.
  virtual void Open();
  virtual void Close();
  // Every raw message: packed short message (or 0xF0 with its bytes), with flags.
  virtual void InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags);
  virtual void OutputLinked();
  virtual void OutputUnlinked();
  // Values of a mixer track changed (-1 all).
  virtual void OnEventValue(int32_t track) {}
  // The accumulated change flags (see ControllerRefreshFlags).
  virtual void RefreshDirty(int32_t flags) {}
  // Blink phase: 1 on half-beat 0 of the bar, 2 on the other even half-beats, 0 on odd ones.
  virtual void OnTick(int32_t phase) {}
  // Playlist tracks first..last changed.
  virtual void OnTracksChanged(int32_t first, int32_t last) {}
  virtual void OnIdle() {}
  // Every main-window timer pass, after the change flags went out.
  virtual void AfterRefresh() {}
  // A text for the surface's display, shown for ms milliseconds.
  virtual void ShowText(const std::string& text, int32_t ms) {}
  // The play, stop or pause state changed.
  virtual void OnTransport() {}
  // The song position moved.
  virtual void OnSongPos() {}
  virtual void Reserved(int32_t value) {}

  // ---- What all device classes share
  // The hand-over to the detect hook, the links and the generic mapping.
  void ApplyControllerLinks(TControllerMsg& msg);
  void HandleNote(TControllerMsg& msg);
  // NRPN/RPN: -1 a number or MSB was taken, -2 not a parameter message, else the completed
  // parameter number (+ 65536 for an RPN) with Value set.
  int32_t DecodeParamNumber(TControllerMsg& msg, int32_t threshold);
  // Sends the message back unchanged (a button's LED follows the finger).
  void EchoMsg(const TControllerMsg& msg);
  // A second press of the key within 400 ms (a third one does not count again).
  bool IsDoubleTap(int32_t key);
  // Auto-repeat of a held button on the shared animation timer; false when there is none.
  bool StartRepeat(const TControllerMsg& msg, int32_t delayMs, int32_t periodMs);
  void StopRepeat();
  // The playlist outlines the area the surface controls, for ms milliseconds.
  void ShowHighlight(const TRect& rect, int32_t ms);
  // Kind 0 channels, 1 mixer tracks, 2 patterns: the one delta places away is selected, or
  // the first for kSelectionReset.
  void SelectionStep(int32_t kind, int32_t delta);
  // A display addressed by system exclusive: sends only the span that changed since cache.
  void SendDisplayText(const uint8_t header[6], int32_t offset, int32_t width, std::string& cache,
                       const std::string& text);
  std::string ControllerName() const;
  void ShowInputActivity(TControllerMsg& msg);
  void SetOutDevice(TMIDIOutDevice* out);
  // Opens when enabled and MIDI input is on, else closes.
  void OpenOrClose();
  // The settings of another device (a new class takes them over).
  void CopySettingsFrom(const TMIDIInDevice& other);

  // ---- The feedback thread (midi/RefreshThread)
  // A thread that runs RefreshFeedback whenever RequestRefresh wakes it; none: nothing.
  void StartRefreshThread();
  // Ends and frees the thread; no pass runs after it returns.
  void StopRefreshThread();
  // Wakes the thread; without one RefreshFeedback runs here.
  void RequestRefresh();

  // ---- Launch maps (midi/LaunchMap)
  // A press (value > 0), release or release-all (kReleaseAll) of cell index.
  void HandleMapItem(TControllerMsg& msg, TLaunchMap& map, int32_t value, int32_t index);
  // Among the cells of a group (kind x 65536 + number) the one nearest value lights.
  void SelectMapItem(TLaunchMap& map, int32_t key, double value);
  // Radio groups show their linked parameters' values.
  void RefreshMapValues(TLaunchMap& map);
  // Cells without a link show the device's default (-1); a change redraws.
  void UpdateMapLinks(TLaunchMap& map);
  // Lets go of every held note cell.
  void ReleaseHeldItems(TControllerMsg& msg, TLaunchMap& map);
  // The link key of a cell: notes (256 + number) for note cells, else the number.
  int32_t MapItemLinkKey(const TLaunchMapItem& item) const;

  // What a refresh pass reads of the device's feedback state is written under this lock.
  std::recursive_mutex DeviceLock;

  int32_t ParamKind = -1;  // -1 nothing selected, 0 NRPN, 1 RPN
  int32_t ParamNumber = 0;
  int32_t ParamMSB = 0;
  uint32_t RepeatMsg = 0xFF;  // low byte 0xFF: none
  int32_t RepeatCount = 0;
  int32_t RepeatPeriod = 0;
  int32_t HighlightCount = 0;
  TRefreshThread* RefreshThread = nullptr;  // see StartRefreshThread
  TMIDIOutDevice* OutDevice = nullptr;
  uint32_t TapTime = 0;
  int32_t TapKey = -1;
  bool Enabled = false;
  std::unique_ptr<TMIDIInput> Input;
  int32_t DeviceIndex = -1;  // the system port index, or the remote client's number
  uint32_t MessagesReceived = 0;  // calls of InputCallback

 private:
  static void AnimStep(void* self);
  void AnimTick();
  bool AnimRegistered = false;
};

constexpr int32_t kSelectionReset = 2147483647;
// The value of HandleMapItem that lets a cell go whatever it is.
constexpr int32_t kReleaseAll = -2147483647;

// The temporary tempo factor of a signed amount: 1 + 0.75 d / down below 0 (0.25 at -down),
// 1 + (10^(d / up) - 1) / 3 from 0 on (4 at +up).
double TempoNudgeOf(double d, double down, double up);
// The nudge of the small controllers' wheels: d clamped to -34..34.
double NudgeCurve(int32_t d);
// A relative controller value: 0..63 up, 64..127 down as v - 128.
inline int32_t RelativeDelta(int32_t v) { return v < 64 ? v : v - 128; }

// Makes the channel at index the only selected one.
void SelectChannelAlone(int32_t index);

// The display character set: Latin letters with marks lose them, other bytes from 128 blank.
uint8_t ToDisplayCharset(uint8_t c);

// The drain and overflow handlers every port's hidden window calls (the main window's).
void MIDIInputData(TMIDIInput& sender);
void MIDIInputOverflow(TMIDIInput& sender);
// The time stamp of the event being handled, 0 outside a drain.
extern uint32_t MIDIEventTime;
// The Settings option that logs every MIDI input to the debug log.
extern bool LogMIDIInput;

// The MIDI input LED of the main window: its state (1 not handled, 2 handled, 3 by a generic
// mapping) and the main timer passes it stays lit.
struct TMIDIInLEDState {
  int32_t Tag = 0;
  int32_t Countdown = 0;
};
extern TMIDIInLEDState MIDIInLED;

// The channel-rack index each MIDI channel plays: the engine instance's map when there is
// one, else one of the process's own.
uint8_t* MIDIChannelMap();

}  // namespace kw
