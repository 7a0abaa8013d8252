// One MIDI input port as the controller devices read it. The port's thread only time-stamps
// what arrives and stores it in a fixed ring (system exclusive data in buffers made when the
// port opens), then wakes the GUI thread with one message to a hidden window; the GUI thread
// drains the ring later. The port's thread allocates nothing, takes no lock and never waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MidiPorts.h"
#include "platform/WinTypes.h"

namespace kw {

class TMIDIInDevice;

// Window messages of the hidden window: data is waiting in the ring; the ring overflowed.
constexpr uint32_t WM_MIDIINPUTDATA = 1357;
constexpr uint32_t WM_MIDIINPUTOVERFLOW = 1358;

// Result codes of the port calls, as the system's multimedia calls number them.
constexpr int32_t MMSYSERR_NOERROR = 0;
constexpr int32_t MMSYSERR_ERROR = 1;
constexpr int32_t MMSYSERR_BADDEVICEID = 2;

// The text of a driver's error; the driver gave none.
inline constexpr const char* kMIDIErrorOutOfRange = "Specified error number is out of range";
std::string MIDIDriverErrorText(const std::string& driverText);

// A setter used wrongly (the texts say how).
class EMIDIInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EMIDIOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One system exclusive buffer: the bytes the port put in it.
struct TMIDISysExBuffer {
  uint32_t Recorded = 0;
  std::unique_ptr<uint8_t[]> Data;
};

// One ring item: time stamp (ms of TimeGetTime), the packed short message (status in the low
// byte) or 0xF0 with its buffer.
struct TMIDIInItem {
  uint32_t Time = 0;
  uint32_t Message = 0;
  TMIDISysExBuffer* SysEx = nullptr;
};

// One event as the reader takes it; SysEx is empty for a short message.
struct TMIDIInEvent {
  uint32_t Time = 0;
  uint32_t Message = 0;
  std::vector<uint8_t> SysEx;
};

// Called on the port's thread for every stored item before the reader can see it (a surface
// that must answer faster than the GUI thread can).
class TMIDIInputHook {
 public:
  virtual ~TMIDIInputHook() = default;
  virtual void MIDIInputItem(const TMIDIInItem& item) = 0;
};

class TMIDIInput {
 public:
  using TNotifyEvent = std::function<void(TMIDIInput& sender)>;

  // Closed, port 0 selected when there is one, its hidden window made on the calling thread
  // (the GUI thread).
  TMIDIInput();
  ~TMIDIInput();
  TMIDIInput(const TMIDIInput&) = delete;
  TMIDIInput& operator=(const TMIDIInput&) = delete;

  int32_t DeviceID() const { return DeviceIndex; }
  // Selects a port by index; EMIDIInputError on an open port or an index out of range.
  void SetDeviceID(int32_t id);
  const std::string& ProductName() const { return Product; }
  // Selects the first port of that name (none of that name: nothing changes).
  void SetProductName(const std::string& name);

  // Opens the selected port: 0, or the error code with ErrorText set.
  int32_t Open();
  // Closes: the ring, its buffers and a pending wake-up message go. 1 when already closed.
  int32_t Close();
  // Input flows (or stops) on an open port; 1 on a closed one.
  int32_t Start();
  int32_t Stop();
  bool IsClosed() const { return Closed; }

  // GUI thread: the oldest waiting event; false when none waits.
  bool ReadEvent(TMIDIInEvent& event);
  // The drain could not run now: the wake-up is posted again.
  void PostDataAgain();

  // The port's thread: one message as the port delivers it (short or system exclusive).
  void PortInput(const uint8_t* data, size_t size);

  // Installs or removes the hook; returns only when no call of the previous hook is still
  // running on the port's thread, so its owner may go at once.
  void SetInputHook(TMIDIInputHook* hook);
  HWND WindowHandle() const { return Window; }
  int32_t PortCount() const { return NumDevs; }

  TNotifyEvent OnMIDIInput;     // message 1357
  TNotifyEvent OnMIDIOverflow;  // message 1358
  TMIDIInDevice* Tag = nullptr; // the device that owns the port
  std::string ErrorText;        // of the last failed open
  int32_t LastError = MMSYSERR_NOERROR;
  // Messages lost on a full ring, and system exclusive blocks lost for want of a buffer.
  std::atomic<uint32_t> Dropped{0};
  std::atomic<uint32_t> SysExDropped{0};

  const int32_t RingSize = 1024;
  const int32_t SysExBufferCount = 32;
  const int32_t SysExBufferSize = 1024;

 private:
  intptr_t WindowProc(const TMsg& msg);
  void AllocBuffers();
  void FreeBuffers();
  bool Store(uint32_t time, uint32_t message, const uint8_t* sysEx, size_t size);
  void Overflowed();
  TMIDISysExBuffer* TakeBuffer();
  void GiveBuffer(TMIDISysExBuffer* buffer);

  HWND Window = 0;
  int32_t DeviceIndex = 0;
  int32_t NumDevs = 0;
  std::unique_ptr<TMidiInPort> Port;
  bool Closed = true;
  std::string Product;
  std::vector<TMIDIInItem> Ring;
  // Each index on a cache line of its own: the port's thread and the reader write one each.
  alignas(64) std::atomic<uint32_t> ReadIndex{0};
  alignas(64) std::atomic<uint32_t> WriteIndex{0};
  alignas(64) std::atomic<bool> DataPosted{false};
  std::atomic<bool> OverflowPosted{false};
  std::atomic<bool> Started{false};
  std::atomic<TMIDIInputHook*> Hook{nullptr};
  std::atomic<int32_t> HookCalls{0};  // calls of the hook in progress
  // The buffers, and those free for the port: a single-producer ring of FreeCount slots that
  // the reader fills (gives back) and the port's thread empties (takes).
  std::vector<TMIDISysExBuffer> Buffers;
  std::vector<TMIDISysExBuffer*> FreeList;
  std::atomic<uint32_t> FreeTake{0};
  std::atomic<uint32_t> FreeGive{0};
};

}  // namespace kw
