// The multi-channel driver over a JACK server: the server is the driver, its physical ports
// the channels (32-bit float); creating buffers registers and connects a port of ours per
// streamed channel; every process cycle is a buffer switch. Buffer size, rate and latencies
// are the server's; its change, latency, overrun and shutdown notices reach the host through
// the driver messages.
#include <jack/jack.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/JackServer.h"
#include "platform/MultiChannelDriver.h"

namespace kw {

namespace {

// Runs a JACK client behind the driver interface and, further down, keeps the list of named
// drivers from which the program creates one. Init opens the client and lists the ports,
// CreateBuffers turns the chosen channels into Streams, and Start activates the client and
// connects them. From then on OnProcess moves audio between the server's port buffers and
// whichever half of each stream's memory has its turn. JACK reaches the object through static
// callbacks that take it as their self pointer. They read the Streams, Frames and Callbacks that
// CreateBuffers set, and Streams changes only while the client is inactive.
class TJackDriver : public TMultiChannelDriver {
 public:
  ~TJackDriver() override {
    // The ports are unregistered through the client, so this must come before the client is
    // closed.
    DisposeBuffers();
    if (Client) jack_client_close(Client);
  }

  int32_t Init() override {
    if (!JackServerAnswers()) return dcNotPresent;
    jack_status_t status;
    // The server lists the driver's ports under the program's name.
    Client = jack_client_open("Veldane", JackNoStartServer, &status);
    if (!Client) return dcNotPresent;
    // The directions look swapped because JACK names them from the port's side: a physical
    // playback port takes audio in, so it is an output channel here.
    Outputs = PortNames(JackPortIsPhysical | JackPortIsInput);
    Inputs = PortNames(JackPortIsPhysical | JackPortIsOutput);
    // JACK accepts these callbacks only while the client is inactive, so they are all set here,
    // before Start can activate it.
    jack_on_shutdown(Client, &OnShutdown, this);
    jack_set_buffer_size_callback(Client, &OnBufferSize, this);
    jack_set_sample_rate_callback(Client, &OnSampleRate, this);
    jack_set_latency_callback(Client, &OnLatency, this);
    jack_set_xrun_callback(Client, &OnXrun, this);
    jack_set_process_callback(Client, &OnProcess, this);
    return dcOK;
  }

  std::string DriverName() override { return "JACK"; }
  int32_t DriverVersion() override { return 1; }

  int32_t GetChannels(int32_t& inputs, int32_t& outputs) override {
    inputs = static_cast<int32_t>(Inputs.size());
    outputs = static_cast<int32_t>(Outputs.size());
    return Client ? dcOK : dcNotPresent;
  }

  int32_t GetChannelInfo(TDriverChannelInfo& info) override {
    const auto& list = info.IsInput ? Inputs : Outputs;
    if (info.Channel < 0 || info.Channel >= static_cast<int32_t>(list.size())) return dcInvalidMode;
    info.IsActive = 0;
    info.Group = 0;
    info.Type = stFloat32LSB;
    const std::string& full = list[static_cast<size_t>(info.Channel)];
    // Drops the client part of the name: "system:playback_1" becomes "playback_1". Without a
    // colon, find gives npos, npos + 1 wraps to 0, and the whole name is kept.
    const std::string shortName = full.substr(full.find(':') + 1);
    std::strncpy(info.Name, shortName.c_str(), sizeof(info.Name) - 1);
    return dcOK;
  }

  int32_t GetClockSources(TDriverClockSource* sources, int32_t& count) override {
    if (count < 1) return dcInvalidMode;
    sources[0] = TDriverClockSource();
    sources[0].IsCurrent = 1;
    std::strncpy(sources[0].Name, "JACK server", sizeof(sources[0].Name) - 1);
    count = 1;
    return dcOK;
  }
  int32_t SetClockSource(int32_t index) override { return index == 0 ? dcOK : dcInvalidMode; }

  int32_t CanSampleRate(double rate) override {
    // Only the rate the server already runs at passes, compared exactly. SetSampleRate therefore
    // changes nothing: it accepts the current rate and refuses the others.
    return Client && rate == jack_get_sample_rate(Client) ? dcOK : dcNoClock;
  }
  int32_t SetSampleRate(double rate) override { return CanSampleRate(rate); }
  int32_t GetSampleRate(double& rate) override {
    if (!Client) return dcNotPresent;
    rate = jack_get_sample_rate(Client);
    return dcOK;
  }

  int32_t GetBufferSize(int32_t& minimum, int32_t& maximum, int32_t& preferred, int32_t& granularity) override {
    if (!Client) return dcNotPresent;
    // The server's cycle length is the one size on offer, so all three values are equal and there
    // is no step between sizes.
    minimum = maximum = preferred = static_cast<int32_t>(jack_get_buffer_size(Client));
    granularity = 0;
    return dcOK;
  }

  // Builds one stream per entry of infos and writes the addresses of its two halves back into that
  // entry. Any failure part-way disposes the streams made so far. Another frames value than the
  // server's cycle length is accepted, but OnProcess then plays silence.
  int32_t CreateBuffers(TDriverBufferInfo* infos, int32_t count, int32_t frames,
                        const TDriverCallbacks* callbacks) override {
    if (!Client || count <= 0 || frames <= 0) return dcInvalidMode;
    // Stops the client and drops the earlier streams first, so that OnProcess cannot run while
    // Frames, Callbacks and Streams are replaced.
    DisposeBuffers();
    Frames = frames;
    Callbacks = *callbacks;
    for (int32_t i = 0; i < count; ++i) {
      TDriverBufferInfo& b = infos[i];
      const auto& list = b.IsInput ? Inputs : Outputs;
      if (b.Channel < 0 || b.Channel >= static_cast<int32_t>(list.size())) {
        DisposeBuffers();
        return dcInvalidMode;
      }
      // Channel 0 becomes "in_1" or "out_1". Port names must be unique within a client, so the
      // same channel listed twice in one direction fails to register.
      const std::string name = (b.IsInput ? "in_" : "out_") + std::to_string(b.Channel + 1);
      jack_port_t* port = jack_port_register(Client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                             b.IsInput ? JackPortIsInput : JackPortIsOutput, 0);
      if (!port) {
        DisposeBuffers();
        return dcInvalidMode;
      }
      TStream s;
      s.Port = port;
      s.IsInput = b.IsInput != 0;
      s.Physical = list[static_cast<size_t>(b.Channel)];
      // Both halves lie in one block: with 256 frames it holds 512 floats and the second half
      // starts at index 256.
      s.Memory.assign(static_cast<size_t>(frames) * 2, 0.0f);
      b.Buffers[0] = s.Memory.data();
      b.Buffers[1] = s.Memory.data() + frames;
      // Moving the stream moves the vector's storage along with it, so the addresses just given to
      // the host stay valid, also when Streams grows.
      Streams.push_back(std::move(s));
    }
    return dcOK;
  }

  int32_t DisposeBuffers() override {
    // Deactivating first ends the process cycles that walk Streams and use the ports.
    Stop();
    if (Client)
      for (TStream& s : Streams) jack_port_unregister(Client, s.Port);
    Streams.clear();
    return dcOK;
  }

  int32_t Start() override {
    // Starting twice is harmless: an active driver reports success and does nothing more.
    if (!Client || Active) return Client ? dcOK : dcNotPresent;
    // JACK connects only ports of an active client, so activation has to come before the
    // connections.
    if (jack_activate(Client) != 0) return dcNotPresent;
    Active = true;
    for (TStream& s : Streams) {
      const char* ours = jack_port_name(s.Port);
      if (s.IsInput) jack_connect(Client, s.Physical.c_str(), ours);
      else jack_connect(Client, ours, s.Physical.c_str());
    }
    return dcOK;
  }

  int32_t Stop() override {
    // Deactivating also disconnects the client's ports, which is why Start connects them each
    // time.
    if (Client && Active) jack_deactivate(Client);
    Active = false;
    return dcOK;
  }

  int32_t GetLatencies(int32_t& input, int32_t& output) override {
    if (!Client) return dcNotPresent;
    input = output = 0;
    for (TStream& s : Streams) {
      jack_latency_range_t range;
      jack_port_get_latency_range(s.Port, s.IsInput ? JackCaptureLatency : JackPlaybackLatency, &range);
      int32_t& l = s.IsInput ? input : output;
      // The slowest stream counts for its direction: outputs of 256 and 512 frames report 512. A
      // direction without streams reports 0.
      l = std::max(l, static_cast<int32_t>(range.max));
    }
    return dcOK;
  }

  int32_t GetSamplePosition(double& position, int64_t& systemNs) override {
    if (!Client) return dcNotPresent;
    position = static_cast<double>(Position);
    // JACK's clock counts microseconds: 2,500 becomes 2,500,000 ns.
    systemNs = static_cast<int64_t>(jack_get_time()) * 1000;
    return dcOK;
  }

  // Nothing is left to do here, as OnProcess copies the outputs as soon as BufferSwitch returns.
  // The host must have filled them by then.
  int32_t OutputReady() override { return dcOK; }

 private:
  struct TStream {
    jack_port_t* Port = nullptr;
    bool IsInput = false;
    std::string Physical;
    std::vector<float> Memory;  // the two halves
  };

  std::vector<std::string> PortNames(unsigned long flags) {
    std::vector<std::string> names;
    // Gives a null-terminated array that must go back through jack_free, or null when no port
    // matches, which yields an empty list.
    const char** ports = jack_get_ports(Client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (!ports) return names;
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
    return names;
  }

  // One process cycle is one buffer switch: inputs into the half, the host's switch, the
  // half's outputs to the server.
  static int OnProcess(jack_nframes_t frames, void* self) {
    auto* d = static_cast<TJackDriver*>(self);
    // A cycle of another length than the buffers cannot be copied into them. The outputs are
    // silenced, since a port buffer is not cleared by itself, and neither Half nor Position moves
    // on.
    if (static_cast<int32_t>(frames) != d->Frames || !d->Callbacks.BufferSwitch) {
      for (TStream& s : d->Streams)
        if (!s.IsInput) std::memset(jack_port_get_buffer(s.Port, frames), 0, frames * sizeof(float));
      return 0;
    }
    const int32_t half = d->Half;
    d->Half = 1 - half;
    for (TStream& s : d->Streams)
      if (s.IsInput)
        std::memcpy(s.Memory.data() + half * d->Frames, jack_port_get_buffer(s.Port, frames), frames * sizeof(float));
    d->Callbacks.BufferSwitch(half, true);
    for (TStream& s : d->Streams)
      if (!s.IsInput)
        std::memcpy(jack_port_get_buffer(s.Port, frames), s.Memory.data() + half * d->Frames, frames * sizeof(float));
    d->Position += frames;
    return 0;
  }

  static void OnShutdown(void* self) {
    auto* d = static_cast<TJackDriver*>(self);
    if (d->Callbacks.Message) d->Callbacks.Message(dmResetRequest, 0);
  }
  static int OnBufferSize(jack_nframes_t frames, void* self) {
    auto* d = static_cast<TJackDriver*>(self);
    // A notice that repeats the size in use is not passed on.
    if (static_cast<int32_t>(frames) != d->Frames && d->Callbacks.Message) d->Callbacks.Message(dmBufferSizeChange, 0);
    return 0;
  }
  static int OnSampleRate(jack_nframes_t rate, void* self) {
    auto* d = static_cast<TJackDriver*>(self);
    if (d->Callbacks.SampleRateDidChange) d->Callbacks.SampleRateDidChange(rate);
    return 0;
  }
  static void OnLatency(jack_latency_callback_mode_t, void* self) {
    auto* d = static_cast<TJackDriver*>(self);
    if (d->Callbacks.Message) d->Callbacks.Message(dmLatenciesChanged, 0);
  }
  static int OnXrun(void* self) {
    auto* d = static_cast<TJackDriver*>(self);
    if (d->Callbacks.Overrun) d->Callbacks.Overrun();
    return 0;
  }

  jack_client_t* Client = nullptr;
  std::vector<std::string> Outputs, Inputs;
  std::vector<TStream> Streams;
  TDriverCallbacks Callbacks;
  int32_t Frames = 0;
  // The half the next cycle will use, alternating 0, 1, 0.
  int32_t Half = 0;
  // Frames exchanged with the host so far; Stop and CreateBuffers do not reset it.
  int64_t Position = 0;
  bool Active = false;
};

// Drivers registered besides JACK, in order of registration. Lock guards the list.
struct TDriverRegistry {
  std::mutex Lock;
  std::vector<std::pair<std::string, TDriverFactory>> Drivers;
};

TDriverRegistry& Registry() {
  // Made at first use, so registering from another file's static initialiser works whatever the
  // order of initialisation.
  static TDriverRegistry r;
  return r;
}

}  // namespace

// JACK is listed first whether or not a server answers; Init finds that out.
std::vector<std::string> ListMultiChannelDrivers() {
  std::vector<std::string> names{"JACK"};
  std::lock_guard<std::mutex> lock(Registry().Lock);
  for (const auto& d : Registry().Drivers) names.push_back(d.first);
  return names;
}

std::unique_ptr<TMultiChannelDriver> CreateMultiChannelDriver(const std::string& name) {
  // Tested before the list, so a driver registered under the name "JACK" is never created.
  if (name == "JACK") return std::make_unique<TJackDriver>();
  // The factory runs while the lock is held, so it must not call the registry functions: the mutex
  // is not recursive.
  std::lock_guard<std::mutex> lock(Registry().Lock);
  for (const auto& d : Registry().Drivers)
    if (d.first == name) return d.second();
  return nullptr;
}

void RegisterMultiChannelDriver(const std::string& name, TDriverFactory factory) {
  // Replaces an earlier driver of that name, which moves it to the end of the list. It takes the
  // same lock itself, so it has to run before the lock below.
  UnregisterMultiChannelDriver(name);
  std::lock_guard<std::mutex> lock(Registry().Lock);
  Registry().Drivers.emplace_back(name, std::move(factory));
}

void UnregisterMultiChannelDriver(const std::string& name) {
  std::lock_guard<std::mutex> lock(Registry().Lock);
  auto& list = Registry().Drivers;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& d) { return d.first == name; }), list.end());
}

}  // namespace kw
