/*
 * Chooses which MIDI port enumerator the program uses and implements the in-process loopback one.
 * An installed enumerator wins over the system's, which is made on first request and owned here.
 * In the loopback, a list of ports sits behind one lock, and each port has a bus of its own that
 * carries what an open output sends straight to the handlers of the open inputs, on the sender's
 * thread. Open ports share ownership of their bus, so they outlive the port's removal from the
 * list.
 */
#include "platform/MidiPorts.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <vector>

namespace kw {

// ---- The enumerator base

void TMidiPortEnumerator::SetPortsChangedHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(HandlerLock);
  Handler = std::move(handler);
}

void TMidiPortEnumerator::PortsChanged() {
  // The handler is called on a copy, outside the lock, so it may itself set another handler
  // without a deadlock. A handler just replaced can therefore still run once more.
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(HandlerLock);
    handler = Handler;
  }
  if (handler) handler();
}

// ---- The installed enumerator

namespace {

// Guards both pointers below; gInstalled is only borrowed, gSystem is owned.
std::mutex gPortsLock;
std::unique_ptr<TMidiPortEnumerator> gSystem;
TMidiPortEnumerator* gInstalled = nullptr;

std::unique_ptr<TMidiPortEnumerator> CreateDefaultSystemPorts();

}  // namespace

TMidiPortEnumerator& MidiPorts() {
  std::lock_guard<std::mutex> lock(gPortsLock);
  if (gInstalled) return *gInstalled;
  // Made under the lock, so two first callers cannot each create one. The reference returned is
  // good until FreeSystemMidiPorts.
  if (!gSystem) gSystem = CreateDefaultSystemPorts();
  return *gSystem;
}

TMidiPortEnumerator* SetMidiPorts(TMidiPortEnumerator* ports) {
  std::lock_guard<std::mutex> lock(gPortsLock);
  TMidiPortEnumerator* previous = gInstalled;
  gInstalled = ports;
  return previous;
}

void FreeSystemMidiPorts() {
  // Declared outside the locked block so that the enumerator is destroyed after the lock is
  // released: its destructor may wait for a watcher thread whose handler is just calling
  // MidiPorts.
  std::unique_ptr<TMidiPortEnumerator> old;
  {
    std::lock_guard<std::mutex> lock(gPortsLock);
    old = std::move(gSystem);
  }
}

std::string StripAlsaPortNumbers(const std::string& name) {
  // Anchored at the end, so only a last " 14:0" goes and digits inside the name stay; a name
  // without such an ending comes back unchanged.
  static const std::regex suffix(R"( [0-9]+:[0-9]+$)");
  return std::regex_replace(name, suffix, "");
}

namespace {

std::unique_ptr<TMidiPortEnumerator> CreateDefaultSystemPorts() {
  // A system without the ALSA sequencer may still run a JACK server.
  std::unique_ptr<TMidiPortEnumerator> alsa = CreateSystemMidiPorts(TMidiApi::Alsa);
  // JACK is also tried when ALSA opens but lists no ports; if neither has any, the ALSA one is
  // kept.
  if (alsa->InputCount() > 0 || alsa->OutputCount() > 0) return alsa;
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  if (jack->InputCount() > 0 || jack->OutputCount() > 0) return jack;
  return alsa;
}

}  // namespace

size_t ShortMessageSize(uint8_t status) {
  // Channel messages carry their channel in the low four bits, so whole ranges share a size: 0xC5,
  // a program change, takes 2 bytes in all.
  if (status >= 0x80 && status < 0xC0) return 3;
  if (status >= 0xC0 && status < 0xE0) return 2;
  if (status >= 0xE0 && status < 0xF0) return 3;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF2) return 3;
  return 1;
}

// ---- In-process loopback ports

namespace {

// The listeners of one port's input side.
struct TLoopbackBus {
  // Guards Inputs and NextId; OutputsOpen is atomic because outputs close without taking this
  // lock.
  std::mutex Lock;
  std::map<int, TMidiInputProc> Inputs;
  int NextId = 1;
  std::atomic<int32_t> OutputsOpen{0};

  void Deliver(const uint8_t* data, size_t size) {
    // Held during the handlers, so closing an input waits for a running one and none is called
    // afterwards. A handler must not open, close or send on the same port, as this lock cannot be
    // taken twice.
    std::lock_guard<std::mutex> lock(Lock);
    for (auto& [id, proc] : Inputs) proc(data, size, 0.0);
  }
};

class TLoopbackInPort : public TMidiInPort {
 public:
  TLoopbackInPort(std::shared_ptr<TLoopbackBus> bus, int id) : Bus(std::move(bus)), Id(id) {}
  ~TLoopbackInPort() override {
    std::lock_guard<std::mutex> lock(Bus->Lock);
    Bus->Inputs.erase(Id);
  }

 private:
  std::shared_ptr<TLoopbackBus> Bus;
  int Id;
};

class TLoopbackOutPort : public TMidiOutPort {
 public:
  explicit TLoopbackOutPort(std::shared_ptr<TLoopbackBus> bus) : Bus(std::move(bus)) { Bus->OutputsOpen++; }
  ~TLoopbackOutPort() override { Bus->OutputsOpen--; }
  bool SendShort(uint32_t message) override {
    // The status is the lowest byte: 0x643C90 becomes 90 3C 64, and a status that takes fewer data
    // bytes sends only the front of the array.
    uint8_t bytes[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    Bus->Deliver(bytes, ShortMessageSize(bytes[0]));
    return true;
  }
  bool SendLong(const uint8_t* data, size_t size) override {
    Bus->Deliver(data, size);
    return true;
  }

 private:
  std::shared_ptr<TLoopbackBus> Bus;
};

}  // namespace

struct TLoopbackMidiPorts::TState {
  struct TPort {
    std::string Name;
    bool Unreadable = false;
    std::string OpenError;
    // Shared with the open ports, which hold the bus and never point into Ports, whose entries
    // move on insert and erase.
    std::shared_ptr<TLoopbackBus> Bus = std::make_shared<TLoopbackBus>();
  };
  std::mutex Lock;
  std::vector<TPort> Ports;
};

TLoopbackMidiPorts::TLoopbackMidiPorts() : State(std::make_shared<TState>()) {}
TLoopbackMidiPorts::~TLoopbackMidiPorts() = default;

int32_t TLoopbackMidiPorts::AddPort(const std::string& name, int32_t at) {
  int32_t index;
  {
    std::lock_guard<std::mutex> lock(State->Lock);
    const auto count = static_cast<int32_t>(State->Ports.size());
    // With three ports, -1 and 5 both give 3, the end; 0 to 3 are taken as they are.
    index = at < 0 || at > count ? count : at;
    TState::TPort port;
    port.Name = name;
    State->Ports.insert(State->Ports.begin() + index, std::move(port));
  }
  // Told only after the lock is released, since a handler that lists the ports takes it again.
  PortsChanged();
  return index;
}

void TLoopbackMidiPorts::RemovePort(int32_t index) {
  {
    std::lock_guard<std::mutex> lock(State->Lock);
    if (index < 0 || index >= static_cast<int32_t>(State->Ports.size())) return;
    State->Ports.erase(State->Ports.begin() + index);
  }
  PortsChanged();
}

void TLoopbackMidiPorts::SetUnreadable(int32_t index, bool on) {
  std::lock_guard<std::mutex> lock(State->Lock);
  // Only the name query fails from now on; the port still counts and can still be opened.
  if (index >= 0 && index < static_cast<int32_t>(State->Ports.size())) State->Ports[index].Unreadable = on;
}

void TLoopbackMidiPorts::SetOpenError(int32_t index, const std::string& text) {
  std::lock_guard<std::mutex> lock(State->Lock);
  if (index >= 0 && index < static_cast<int32_t>(State->Ports.size())) State->Ports[index].OpenError = text;
}

int32_t TLoopbackMidiPorts::OpenInputs(int32_t index) {
  std::lock_guard<std::mutex> lock(State->Lock);
  if (index < 0 || index >= static_cast<int32_t>(State->Ports.size())) return 0;
  // The state's lock is taken before the bus's, here as in OpenInput; keep that order, or two
  // threads can block each other.
  std::lock_guard<std::mutex> bus(State->Ports[index].Bus->Lock);
  return static_cast<int32_t>(State->Ports[index].Bus->Inputs.size());
}

int32_t TLoopbackMidiPorts::OpenOutputs(int32_t index) {
  std::lock_guard<std::mutex> lock(State->Lock);
  if (index < 0 || index >= static_cast<int32_t>(State->Ports.size())) return 0;
  return State->Ports[index].Bus->OutputsOpen.load();
}

int32_t TLoopbackMidiPorts::InputCount() {
  std::lock_guard<std::mutex> lock(State->Lock);
  return static_cast<int32_t>(State->Ports.size());
}

int32_t TLoopbackMidiPorts::OutputCount() { return InputCount(); }

bool TLoopbackMidiPorts::InputName(int32_t index, std::string& name) {
  std::lock_guard<std::mutex> lock(State->Lock);
  if (index < 0 || index >= static_cast<int32_t>(State->Ports.size())) return false;
  if (State->Ports[index].Unreadable) return false;
  name = State->Ports[index].Name;
  return true;
}

bool TLoopbackMidiPorts::OutputName(int32_t index, std::string& name) { return InputName(index, name); }

std::unique_ptr<TMidiInPort> TLoopbackMidiPorts::OpenInput(int32_t index, TMidiInputProc proc, std::string& error) {
  std::lock_guard<std::mutex> lock(State->Lock);
  if (index < 0 || index >= static_cast<int32_t>(State->Ports.size())) {
    error = "The port does not exist.";
    return nullptr;
  }
  const TState::TPort& p = State->Ports[index];
  if (!p.OpenError.empty()) {
    error = p.OpenError;
    return nullptr;
  }
  std::lock_guard<std::mutex> bus(p.Bus->Lock);
  // Ids are not reused, so a closing input erases its own handler and no later one's.
  const int id = p.Bus->NextId++;
  p.Bus->Inputs[id] = std::move(proc);
  return std::make_unique<TLoopbackInPort>(p.Bus, id);
}

std::unique_ptr<TMidiOutPort> TLoopbackMidiPorts::OpenOutput(int32_t systemId, std::string& error) {
  std::lock_guard<std::mutex> lock(State->Lock);
  // Tested before the range, since MIDI_MAPPER is -1 and would otherwise be reported as a missing
  // port.
  if (systemId == MIDI_MAPPER) {
    error = "There is no MIDI mapper on this system.";
    return nullptr;
  }
  if (systemId < 0 || systemId >= static_cast<int32_t>(State->Ports.size())) {
    error = "The port does not exist.";
    return nullptr;
  }
  const TState::TPort& p = State->Ports[systemId];
  if (!p.OpenError.empty()) {
    error = p.OpenError;
    return nullptr;
  }
  return std::make_unique<TLoopbackOutPort>(p.Bus);
}

}  // namespace kw
