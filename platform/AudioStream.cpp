#include "platform/AudioStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/EventHandle.h"
#include "platform/PreciseSleep.h"

namespace kw {

TStreamBuffer::TStreamBuffer(int32_t bytes, int32_t blockAlign)
    : Data(static_cast<size_t>(std::max(bytes, 0)), 0), Align(std::max(blockAlign, 1)) {}

bool TStreamBuffer::SetNotifications(const int32_t* offsets, const intptr_t* events, int32_t count) {
  if (count < 0 || count > 8) return false;
  for (int32_t i = 0; i < count; ++i)
    if (offsets[i] < 0 || offsets[i] >= Bytes()) return false;
  NotifyCount = count;
  for (int32_t i = 0; i < count; ++i) {
    NotifyOffsets[i] = offsets[i];
    NotifyEvents[i] = events[i];
  }
  return true;
}

void TStreamBuffer::GetCursors(int32_t& play, int32_t& write) const {
  play = PlayPos.load();
  write = Bytes() > 0 ? (play + Lead.load()) % Bytes() : 0;
}

void TStreamBuffer::SetPlayCursor(int32_t offset) {
  if (Bytes() > 0) PlayPos = ((offset % Bytes()) + Bytes()) % Bytes();
}

void TStreamBuffer::Clear() { std::memset(Data.data(), 0, Data.size()); }

void TStreamBuffer::Play() {
  Playing = true;
  Poke();
}

void TStreamBuffer::Stop() {
  Playing = false;
  Poke();
}

void TStreamBuffer::Poke() {
  State.fetch_add(1);
  WakeWordWaiters(State);
}

bool TStreamBuffer::WaitForStateChange(uint32_t seen, int64_t deadlineNanos) const {
  return WaitOnWordUntil(State, seen, deadlineNanos);
}

int32_t TStreamBuffer::FramesToNextNotification() const {
  const int32_t size = Bytes();
  if (size <= 0) return 1;
  int32_t bytes = NotifyCount > 0 ? size : size / 2;
  const int32_t pos = PlayPos.load();
  for (int32_t i = 0; i < NotifyCount; ++i) {
    const int32_t d = ((NotifyOffsets[i] - pos) % size + size) % size;
    if (d > 0 && d < bytes) bytes = d;
  }
  return std::max(1, (bytes + Align - 1) / Align);
}

bool TStreamBuffer::Consume(uint8_t* out, int32_t bytes) {
  const int32_t size = Bytes();
  if (!Playing || size <= 0) {
    if (out) std::memset(out, 0, static_cast<size_t>(std::max(bytes, 0)));
    return false;
  }
  int32_t pos = PlayPos.load();
  while (bytes > 0) {
    // Up to the buffer's end or the next notification, whichever is first.
    int32_t n = std::min(bytes, size - pos);
    for (int32_t i = 0; i < NotifyCount; ++i)
      if (NotifyOffsets[i] > pos && NotifyOffsets[i] - pos < n) n = NotifyOffsets[i] - pos;
    if (out) {
      std::memcpy(out, Data.data() + pos, static_cast<size_t>(n));
      out += n;
    }
    bytes -= n;
    pos = (pos + n) % size;
    PlayPos = pos;
    for (int32_t i = 0; i < NotifyCount; ++i)
      if (NotifyOffsets[i] == pos) SetEventHandle(NotifyEvents[i]);
  }
  return true;
}

// ---- The null device ------------------------------------------------------------------------

namespace {

class TNullStreamDevice;

struct TNullDevices {
  std::mutex Lock;
  std::vector<TNullStreamDevice*> Started;
  bool Manual = false;
  int32_t Lead = 0;
  std::atomic<TNullStreamTap> Tap{nullptr};
  std::atomic<void*> TapContext{nullptr};
};

TNullDevices& NullDevices() {
  static TNullDevices d;
  return d;
}

class TNullStreamDevice : public TStreamDevice {
 public:
  explicit TNullStreamDevice(int32_t rate) : Rate(rate) {}
  ~TNullStreamDevice() override { Stop(); }

  bool Start(TStreamBuffer* buffer) override {
    Stop();
    Buffer = buffer;
    TNullDevices& d = NullDevices();
    std::lock_guard<std::mutex> lock(d.Lock);
    if (d.Manual) {
      buffer->SetLead(d.Lead);
      d.Started.push_back(this);
      return true;
    }
    buffer->SetLead(0);
    Running = true;
    Clock = std::thread([this] { Run(); });
    return true;
  }

  void Stop() override {
    {
      TNullDevices& d = NullDevices();
      std::lock_guard<std::mutex> lock(d.Lock);
      d.Started.erase(std::remove(d.Started.begin(), d.Started.end(), this), d.Started.end());
    }
    Running = false;
    if (Clock.joinable()) {
      Buffer->Poke();
      Clock.join();
    }
    Buffer = nullptr;
  }

  std::string Name() const override { return "Null device"; }

  void Play(int32_t frames) {
    if (!Buffer) return;
    const int32_t bytes = frames * Buffer->BlockAlign();
    const TNullStreamTap tap = NullDevices().Tap.load();
    if (!tap) {
      Buffer->Consume(nullptr, bytes);
      return;
    }
    const int64_t taken = MonotonicNanos();
    Tapped.resize(static_cast<size_t>(bytes));
    // A buffer stopped meanwhile played nothing.
    if (Buffer->Consume(Tapped.data(), bytes)) tap(Tapped.data(), bytes, taken, NullDevices().TapContext.load());
  }

 private:
  // One wait per block: a block (up to the next notification) plays when the monotonic clock
  // reaches its end on a grid counted in frames from where the buffer began to play, so late
  // wake-ups never add up. Blocks that fell due while the thread was held up play at once
  // (the stream sees an underrun, the clock loses no time), unless it fell so far behind that
  // the machine must have slept: then the grid starts again. A stopped buffer needs no clock:
  // the thread sleeps until it plays again and starts a new grid there.
  void Run() {
    constexpr int64_t kMaxCatchUpNanos = 1000000000;
    int64_t origin = MonotonicNanos();
    int64_t played = 0;  // frames since origin
    while (Running) {
      // Taken before the state is looked at, so a change after the look ends the wait.
      const uint32_t seen = Buffer->StateCount();
      if (!Running) break;
      if (!Buffer->IsPlaying()) {
        Buffer->WaitForStateChange(seen, -1);
        origin = MonotonicNanos();
        played = 0;
        continue;
      }
      const int32_t block = Buffer->FramesToNextNotification();
      const int64_t due = origin + FramesToNanos(played + block, Rate);
      const int64_t now = MonotonicNanos();
      if (now < due) {
        if (Buffer->WaitForStateChange(seen, due)) continue;
      } else if (now - due > kMaxCatchUpNanos) {
        origin = now - FramesToNanos(played + block, Rate);
      }
      Play(block);
      played += block;
    }
  }

  int32_t Rate;
  TStreamBuffer* Buffer = nullptr;
  std::atomic<bool> Running{false};
  std::thread Clock;
  std::vector<uint8_t> Tapped;  // the block a tap sees
};

}  // namespace

void UseManualStreamClock(bool manual) {
  std::lock_guard<std::mutex> lock(NullDevices().Lock);
  NullDevices().Manual = manual;
}

void AdvanceNullStreamClock(int32_t frames) {
  std::lock_guard<std::mutex> lock(NullDevices().Lock);
  for (TNullStreamDevice* d : NullDevices().Started) d->Play(frames);
}

void SetNullStreamLead(int32_t bytes) {
  std::lock_guard<std::mutex> lock(NullDevices().Lock);
  NullDevices().Lead = std::max(bytes, 0);
}

void SetNullStreamTap(TNullStreamTap tap, void* context) {
  NullDevices().TapContext = context;
  NullDevices().Tap = tap;
}

// RtAudio's part lives in AudioStreamRt.cpp.
std::vector<TStreamDeviceInfo> ListRtAudioDevices();
std::unique_ptr<TStreamDevice> OpenRtAudioDevice(int32_t id, bool isDefault, int32_t rate, bool float32,
                                                 std::string& error);

std::vector<TStreamDeviceInfo> ListStreamDevices() {
  // The default output comes first, as the system reports it without a number of its own.
  std::vector<TStreamDeviceInfo> list = {{"Default output device", sbDefault, 0}};
  for (TStreamDeviceInfo& d : ListRtAudioDevices()) list.push_back(std::move(d));
  list.push_back({"Null device", sbNull, 0});
  return list;
}

std::unique_ptr<TStreamDevice> OpenStreamDevice(int32_t backend, int32_t id, int32_t rate, bool float32,
                                                std::string& error) {
  if (rate <= 0) {
    error = "Invalid sample rate";
    return nullptr;
  }
  if (backend == sbNull) return std::make_unique<TNullStreamDevice>(rate);
  return OpenRtAudioDevice(id, backend == sbDefault, rate, float32, error);
}

}  // namespace kw
