// The stand-in for the system's streaming sound buffer and the devices that play it. A
// TStreamBuffer is a looping buffer with a play cursor the device moves as it plays, a write
// cursor just ahead of it (what the device has taken but not yet played) and position
// notifications: events signalled as the play cursor passes their offsets. A device consumes
// the buffer at the play cursor: a real one (RtAudio over ALSA or PulseAudio) from its
// callback, the null device from a clock thread that plays one block (up to the next
// notification) per wait, or, with the manual clock, from the calls of a test.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>


namespace kw {

class TStreamBuffer {
 public:
  TStreamBuffer(int32_t bytes, int32_t blockAlign);
  int32_t Bytes() const { return static_cast<int32_t>(Data.size()); }
  int32_t BlockAlign() const { return Align; }
  // The memory a writer fills; the device reads it only at the play cursor.
  uint8_t* Memory() { return Data.data(); }
  // Events signalled when the play cursor reaches each offset (at most 8); false for an
  // offset outside the buffer.
  bool SetNotifications(const int32_t* offsets, const intptr_t* events, int32_t count);
  void GetCursors(int32_t& play, int32_t& write) const;
  void SetPlayCursor(int32_t offset);
  // Starting and stopping wake a device's clock that waits for them (no lock: the stream
  // thread may call them).
  void Play();
  void Stop();
  bool IsPlaying() const { return Playing; }
  // The count of play-state changes and pokes; a device's clock waits for it to move, until
  // a deadline of the monotonic clock (negative: none). True when it moved or a wake came.
  uint32_t StateCount() const { return State.load(); }
  bool WaitForStateChange(uint32_t seen, int64_t deadlineNanos) const;
  // Wakes the clocks waiting on the buffer (a device being stopped).
  void Poke();
  // Frames from the play cursor up to the next notification, rounded up to whole frames;
  // half the buffer when it has none.
  int32_t FramesToNextNotification() const;
  void Clear();
  // Device side: copies bytes from the play cursor into out, moves the play cursor on and
  // signals every notification passed; false while stopped (silence, nothing moved). lead is
  // the bytes the device holds beyond the play cursor (the write cursor's distance).
  bool Consume(uint8_t* out, int32_t bytes);
  void SetLead(int32_t bytes) { Lead = bytes; }

 private:
  std::vector<uint8_t> Data;
  int32_t Align;
  std::atomic<int32_t> PlayPos{0};
  std::atomic<bool> Playing{false};
  std::atomic<int32_t> Lead{0};
  std::atomic<uint32_t> State{0};
  int32_t NotifyCount = 0;
  int32_t NotifyOffsets[8] = {};
  intptr_t NotifyEvents[8] = {};  // event handles (platform/EventHandle)
};

// Backends of the stream devices.
enum : int32_t { sbDefault = 0, sbNull = 1, sbRtAudio = 2 };

struct TStreamDeviceInfo {
  std::string Name;  // as the backend names it
  int32_t Backend = sbDefault;
  int32_t Id = 0;    // the backend's device number
};

// The devices that can play a stream: the system's default output, its output devices
// through RtAudio (probed anew at each call), then the null device.
std::vector<TStreamDeviceInfo> ListStreamDevices();

// An open device, not playing until started.
class TStreamDevice {
 public:
  virtual ~TStreamDevice() = default;
  // Plays buffer (which must outlive the playing) from its play cursor.
  virtual bool Start(TStreamBuffer* buffer) = 0;
  virtual void Stop() = 0;
  virtual std::string Name() const = 0;
};

// Opens a device for two channels at rate, 32-bit float or 16-bit; sbDefault is the
// system's default output. Null with the backend's error text when it fails.
std::unique_ptr<TStreamDevice> OpenStreamDevice(int32_t backend, int32_t id, int32_t rate, bool float32,
                                                std::string& error);

// The null device's clock: the monotonic clock (a thread plays a block at each block's
// deadline, counted from where the buffer began to play, so the blocks keep an exact grid;
// while the buffer is stopped the thread sleeps), or the manual clock of tests, which moves
// only by AdvanceNullStreamClock.
void UseManualStreamClock(bool manual);
// Plays frames on every started null device (manual clock only), on the calling thread.
void AdvanceNullStreamClock(int32_t frames);
// The bytes a null device holds ahead of its play cursor (manual clock: 0 unless set).
void SetNullStreamLead(int32_t bytes);
// For tests: every block a null device plays is handed to tap as the device took it from the
// buffer, with the monotonic time (platform/PreciseSleep) just before it took it (on the
// device's clock thread, or on the caller of AdvanceNullStreamClock); null for none. Set
// while no null device plays.
using TNullStreamTap = void (*)(const uint8_t* data, int32_t bytes, int64_t nanos, void* context);
void SetNullStreamTap(TNullStreamTap tap, void* context);

}  // namespace kw
