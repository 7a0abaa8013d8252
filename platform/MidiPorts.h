// MIDI ports: the stand-in for the system's MIDI port interface. An enumerator lists the
// input and output ports by index, names them, opens them, and tells a handler when ports
// appear or go. The installed enumerator is the system's (RtMidi over the ALSA sequencer,
// or over JACK when ALSA cannot be opened); tests install an in-process one whose outputs
// loop back into the inputs of the same name (TLoopbackMidiPorts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kw {

// Technology codes of output ports, as the system numbers them (0 "None" .. 7).
enum : int32_t { MOD_MIDIPORT = 1, MOD_SYNTH = 2, MOD_SQSYNTH = 3, MOD_FMSYNTH = 4, MOD_MAPPER = 5,
                 MOD_WAVETABLE = 6, MOD_SWSYNTH = 7 };
// The system ID of the MIDI mapper output, which has no port here.
constexpr int32_t MIDI_MAPPER = -1;

// One message from an input port (short messages and system exclusive alike) with its time
// in seconds; on the port's own thread.
using TMidiInputProc = std::function<void(const uint8_t* data, size_t size, double time)>;

// An open input port; it closes when destroyed (no call of its handler after that).
class TMidiInPort {
 public:
  virtual ~TMidiInPort() = default;
};

// An open output port; it closes when destroyed.
class TMidiOutPort {
 public:
  virtual ~TMidiOutPort() = default;
  // A short message: status in the low byte, then the data bytes.
  virtual bool SendShort(uint32_t message) = 0;
  virtual bool SendLong(const uint8_t* data, size_t size) = 0;
};

class TMidiPortEnumerator {
 public:
  virtual ~TMidiPortEnumerator() = default;

  virtual int32_t InputCount() = 0;
  virtual int32_t OutputCount() = 0;
  // The port's product name; false when it cannot be queried.
  virtual bool InputName(int32_t index, std::string& name) = 0;
  virtual bool OutputName(int32_t index, std::string& name) = 0;
  virtual int32_t OutputTechnology(int32_t index) { return MOD_MIDIPORT; }
  // Opens a port; null with the driver's text in error when it cannot. OpenOutput takes the
  // system ID: MIDI_MAPPER or a port index.
  virtual std::unique_ptr<TMidiInPort> OpenInput(int32_t index, TMidiInputProc proc, std::string& error) = 0;
  virtual std::unique_ptr<TMidiOutPort> OpenOutput(int32_t systemId, std::string& error) = 0;

  // Called on any thread when ports appear or go (null: nobody is told).
  void SetPortsChangedHandler(std::function<void()> handler);

 protected:
  void PortsChanged();

 private:
  std::mutex HandlerLock;
  std::function<void()> Handler;
};

// The MIDI system the system enumerator speaks to.
enum class TMidiApi { Alsa, Jack };

// The system's ports over one API. The API failing to open is no error: it lists no ports.
std::unique_ptr<TMidiPortEnumerator> CreateSystemMidiPorts(TMidiApi api);
// The installed enumerator: the system's, made on first use (ALSA, or JACK without ALSA).
TMidiPortEnumerator& MidiPorts();
// Installs an enumerator (null: the system's again); returns the one installed before, null
// when that was the system's. The caller keeps ownership.
TMidiPortEnumerator* SetMidiPorts(TMidiPortEnumerator* ports);
// Drops the system enumerator (it is made again on next use).
void FreeSystemMidiPorts();

// Bytes of a short MIDI message by its status byte (1 for a status that takes no data).
size_t ShortMessageSize(uint8_t status);

// "Midi Through:Midi Through Port-0 14:0" -> "Midi Through:Midi Through Port-0": ALSA's
// numbers change when a device is plugged in again, the names stay.
std::string StripAlsaPortNumbers(const std::string& name);

// In-process ports for tests: each added port is an input and an output of one name; what is
// sent to the output arrives at the input. Ports can be made unreadable or unopenable, and
// added or removed while running (the change handler is told).
class TLoopbackMidiPorts : public TMidiPortEnumerator {
 public:
  TLoopbackMidiPorts();
  ~TLoopbackMidiPorts() override;

  // Adds a port (at the end, or before index at); its index.
  int32_t AddPort(const std::string& name, int32_t at = -1);
  void RemovePort(int32_t index);
  // The port's name cannot be queried.
  void SetUnreadable(int32_t index, bool on);
  // Opening the port fails with this driver text (empty: it opens).
  void SetOpenError(int32_t index, const std::string& text);
  int32_t OpenInputs(int32_t index);
  int32_t OpenOutputs(int32_t index);

  int32_t InputCount() override;
  int32_t OutputCount() override;
  bool InputName(int32_t index, std::string& name) override;
  bool OutputName(int32_t index, std::string& name) override;
  std::unique_ptr<TMidiInPort> OpenInput(int32_t index, TMidiInputProc proc, std::string& error) override;
  std::unique_ptr<TMidiOutPort> OpenOutput(int32_t systemId, std::string& error) override;

 private:
  struct TState;
  std::shared_ptr<TState> State;
};

}  // namespace kw
