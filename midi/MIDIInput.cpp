#include "midi/MIDIInput.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/SysTools.h"
#include "platform/WinMessages.h"

namespace kw {

std::string MIDIDriverErrorText(const std::string& driverText) {
  return driverText.empty() ? std::string(kMIDIErrorOutOfRange) : driverText.substr(0, 255);
}

TMIDIInput::TMIDIInput() {
  NumDevs = MidiPorts().InputCount();
  if (NumDevs > 0) SetDeviceID(0);
  Window = CreateWindowHandle([this](const TMsg& msg) { return WindowProc(msg); });
}

TMIDIInput::~TMIDIInput() {
  if (!Closed) Close();
  DestroyWindowHandle(Window);
}

void TMIDIInput::SetDeviceID(int32_t id) {
  if (!Closed) throw EMIDIInputError("Change to DeviceID while device was open");
  if (id < 0 || id >= NumDevs) throw EMIDIInputError("Invalid device ID");
  DeviceIndex = id;
  std::string name;
  Product = MidiPorts().InputName(id, name) ? name.substr(0, 31) : std::string();
}

void TMIDIInput::SetProductName(const std::string& name) {
  if (!Closed) throw EMIDIInputError("Change to ProductName while device was open");
  for (int32_t i = 0; i < NumDevs; ++i) {
    std::string s;
    if (MidiPorts().InputName(i, s) && s.substr(0, 31) == name) {
      SetDeviceID(i);
      return;
    }
  }
}

int32_t TMIDIInput::Open() {
  try {
    Close();
    std::string error;
    std::unique_ptr<TMidiInPort> port =
        MidiPorts().OpenInput(DeviceIndex, [this](const uint8_t* data, size_t size, double) { PortInput(data, size); },
                              error);
    if (!port) {
      LastError = MMSYSERR_ERROR;
      ErrorText = MIDIDriverErrorText(error);
      return LastError;
    }
    // The buffers exist before the first message can arrive: input flows only after Start.
    AllocBuffers();
    Port = std::move(port);
    Closed = false;
    LastError = MMSYSERR_NOERROR;
    return 0;
  } catch (...) {
    return 1;
  }
}

int32_t TMIDIInput::Close() {
  try {
    if (Closed || !Port) {
      Port.reset();
      return 1;
    }
    Closed = true;
    Started = false;
    Port.reset();  // no call of PortInput after this
    FreeBuffers();
    // A wake-up already posted would drain a closed port. Every pending one goes (and the
    // flags with them, or a reopened port would never post again); a quit met is kept.
    TMsg msg;
    while (PeekMessage(msg, Window, WM_MIDIINPUTDATA, WM_MIDIINPUTOVERFLOW, PM_REMOVE)) {
      if (msg.Message == WM_QUIT) {
        PostQuitMessage(static_cast<int32_t>(msg.WParam));
        break;
      }
    }
    DataPosted = false;
    OverflowPosted = false;
    return 0;
  } catch (...) {
    Port.reset();
    return 1;
  }
}

int32_t TMIDIInput::Start() {
  if (Closed) return 1;
  Started.store(true, std::memory_order_release);
  return 0;
}

int32_t TMIDIInput::Stop() {
  if (Closed) return 1;
  Started.store(false, std::memory_order_release);
  return 0;
}

void TMIDIInput::AllocBuffers() {
  FreeBuffers();
  Ring.assign(static_cast<size_t>(RingSize), TMIDIInItem{});
  ReadIndex = 0;
  WriteIndex = 0;
  Buffers.resize(static_cast<size_t>(SysExBufferCount));
  for (TMIDISysExBuffer& b : Buffers) {
    b.Recorded = 0;
    b.Data = std::make_unique<uint8_t[]>(static_cast<size_t>(SysExBufferSize));
  }
  FreeList.assign(Buffers.size() + 1, nullptr);
  FreeTake = 0;
  FreeGive = 0;
  for (TMIDISysExBuffer& b : Buffers) GiveBuffer(&b);
}

void TMIDIInput::FreeBuffers() {
  Ring.clear();
  Buffers.clear();
  FreeList.clear();
  ReadIndex = 0;
  WriteIndex = 0;
}

TMIDISysExBuffer* TMIDIInput::TakeBuffer() {
  const uint32_t take = FreeTake.load(std::memory_order_relaxed);
  if (take == FreeGive.load(std::memory_order_acquire)) return nullptr;
  TMIDISysExBuffer* b = FreeList[take];
  FreeTake.store((take + 1) % static_cast<uint32_t>(FreeList.size()), std::memory_order_release);
  return b;
}

void TMIDIInput::GiveBuffer(TMIDISysExBuffer* buffer) {
  const uint32_t give = FreeGive.load(std::memory_order_relaxed);
  FreeList[give] = buffer;
  FreeGive.store((give + 1) % static_cast<uint32_t>(FreeList.size()), std::memory_order_release);
}

void TMIDIInput::Overflowed() {
  if (!OverflowPosted.load(std::memory_order_relaxed) && !OverflowPosted.exchange(true))
    PostMessage(Window, WM_MIDIINPUTOVERFLOW, 0, 0);
}

namespace {
// The port's thread is the counters' only writer: no locked increment needed.
void Count(std::atomic<uint32_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
}  // namespace

bool TMIDIInput::Store(uint32_t time, uint32_t message, const uint8_t* sysEx, size_t size) {
  const uint32_t write = WriteIndex.load(std::memory_order_relaxed);
  const uint32_t next = write + 1 == Ring.size() ? 0 : write + 1;
  if (next == ReadIndex.load(std::memory_order_acquire)) {
    Count(Dropped);
    if (sysEx) Count(SysExDropped);
    Overflowed();
    return false;
  }
  TMIDISysExBuffer* buffer = nullptr;
  if (sysEx) {
    // Only a block that has its ring slot takes a buffer, so none is lost to a full ring.
    buffer = TakeBuffer();
    if (!buffer) {
      Count(SysExDropped);
      Overflowed();
      return false;
    }
    std::memcpy(buffer->Data.get(), sysEx, size);
    buffer->Recorded = static_cast<uint32_t>(size);
  }
  TMIDIInItem& item = Ring[write];
  item.Time = time;
  item.Message = message;
  item.SysEx = buffer;
  // Counted before the hook is read, so that a removal that saw no call in progress is never
  // followed by a call of the removed hook.
  HookCalls.fetch_add(1);
  if (TMIDIInputHook* hook = Hook.load()) hook->MIDIInputItem(item);
  HookCalls.fetch_sub(1);
  WriteIndex.store(next, std::memory_order_release);
  // Read first: while a wake-up is pending the flag stays set and costs no locked exchange.
  if (!DataPosted.load(std::memory_order_relaxed) && !DataPosted.exchange(true))
    PostMessage(Window, WM_MIDIINPUTDATA, 0, 0);
  return true;
}

void TMIDIInput::SetInputHook(TMIDIInputHook* hook) {
  Hook.store(hook);
  // A call that read the old hook before the store is still counted: wait it out.
  while (HookCalls.load() != 0) std::this_thread::yield();
}

void TMIDIInput::PortInput(const uint8_t* data, size_t size) {
  if (!data || size == 0 || !Started.load(std::memory_order_acquire)) return;
  const uint32_t time = TimeGetTime();
  if (data[0] != 0xF0 && size <= 3) {
    // Timing clock and active sensing come many times a second and mean nothing here.
    if (size == 1 && (data[0] == 0xF8 || data[0] == 0xFE)) return;
    uint32_t packed = 0;
    for (size_t i = 0; i < size; ++i) packed |= uint32_t(data[i]) << (8 * i);
    Store(time, packed, nullptr, 0);
    return;
  }
  // A long block arrives in buffers of SysExBufferSize bytes, the way a driver fills them.
  const size_t chunk = static_cast<size_t>(SysExBufferSize);
  for (size_t at = 0; at < size; at += chunk)
    if (!Store(time, 0xF0, data + at, std::min(chunk, size - at))) return;
}

bool TMIDIInput::ReadEvent(TMIDIInEvent& event) {
  const uint32_t read = ReadIndex.load(std::memory_order_relaxed);
  if (Ring.empty() || read == WriteIndex.load(std::memory_order_acquire)) return false;
  TMIDIInItem& item = Ring[read];
  event.Time = item.Time;
  event.Message = item.Message;
  if (item.SysEx) {
    event.SysEx.assign(item.SysEx->Data.get(), item.SysEx->Data.get() + item.SysEx->Recorded);
    item.SysEx->Recorded = 0;
    GiveBuffer(item.SysEx);
    item.SysEx = nullptr;
  } else {
    event.SysEx.clear();
  }
  ReadIndex.store(read + 1 == Ring.size() ? 0 : read + 1, std::memory_order_release);
  return true;
}

void TMIDIInput::PostDataAgain() {
  DataPosted = true;
  PostMessage(Window, WM_MIDIINPUTDATA, 0, 0);
}

intptr_t TMIDIInput::WindowProc(const TMsg& msg) {
  switch (msg.Message) {
    case WM_MIDIINPUTDATA:
      // Cleared before the drain: a message stored after the drain's last read then posts
      // a new wake-up instead of waiting in the ring for the next one.
      DataPosted = false;
      if (OnMIDIInput) OnMIDIInput(*this);
      return 0;
    case WM_MIDIINPUTOVERFLOW:
      if (OnMIDIOverflow) OnMIDIOverflow(*this);
      OverflowPosted = false;
      return 0;
    default:
      return 0;
  }
}

}  // namespace kw
