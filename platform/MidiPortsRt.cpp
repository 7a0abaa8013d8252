// The system's MIDI ports through RtMidi, over the ALSA sequencer or JACK. The program's own
// ports (clients named "Veldane") are not listed. A watcher client tells the enumerator's
// handler when ports appear or go: the ALSA sequencer's announce port, or JACK's port
// registration notices.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <poll.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventHandle.h"
#include "platform/JackServer.h"
#include "platform/MidiPorts.h"

namespace kw {

namespace {

constexpr const char* kClientName = "Veldane";

RtMidi::Api RtApi(TMidiApi api) { return api == TMidiApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA; }

// RtMidi reports through this instead of printing or throwing, so a failing API is quiet.
void QuietErrors(RtMidiError::Type, const std::string& text, void* user) {
  if (user) *static_cast<std::string*>(user) = text;
}

bool IsOwnPort(const std::string& name) { return name.rfind(kClientName, 0) == 0; }

// A system without a sequencer device or a running JACK server is normal here; the libraries
// would print their complaints to the standard error of the program (and of its host).
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}
void QuietSystemMessages() {
  static const bool once = [] {
    snd_lib_error_set_handler(&QuietAlsa);
    jack_set_error_function(&QuietJack);
    jack_set_info_function(&QuietJack);
    return true;
  }();
  (void)once;
}

// ---- Watchers of port changes

class TPortWatcher {
 public:
  virtual ~TPortWatcher() = default;
  // The connections of another program's port that messages pass now (-1: not known).
  virtual int Connections(const std::string&) { return -1; }
  // Returns once a connection made to that port (it had `before`) carries messages.
  virtual void WaitForConnections(const std::string&, int) {}
};

class TJackPortWatcher : public TPortWatcher {
 public:
  explicit TJackPortWatcher(std::function<void()> changed) : Changed(std::move(changed)) {
    jack_status_t status;
    Client = jack_client_open("Veldane port watch", JackNoStartServer, &status);
    if (!Client) return;
    jack_set_port_registration_callback(Client, &TJackPortWatcher::PortRegistration, this);
    if (jack_activate(Client) != 0) {
      jack_client_close(Client);
      Client = nullptr;
    }
  }
  ~TJackPortWatcher() override {
    if (Client) jack_client_close(Client);
  }

  // The connections in the graph the cycles run (not those asked for and not yet taken in).
  int Connections(const std::string& port) override {
    jack_port_t* p = Client ? jack_port_by_name(Client, port.c_str()) : nullptr;
    return p ? jack_port_connected(p) : -1;
  }

  // The server takes a new connection into its graph at the start of a cycle, and only once no
  // client still runs in the graph before (late on a loaded machine): a message written in a
  // cycle of the old graph goes nowhere. Waits (a second at most, for a server that stalls) until
  // the running graph has the connection, then until two cycles have begun since.
  void WaitForConnections(const std::string& port, int before) override {
    if (!Client) return;
    for (int i = 0; i < 1000 && before >= 0 && Connections(port) <= before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const jack_nframes_t start = jack_last_frame_time(Client);
    const jack_nframes_t twoCycles = 2 * jack_get_buffer_size(Client);
    for (int i = 0; i < 1000 && jack_last_frame_time(Client) - start < twoCycles; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  static void PortRegistration(jack_port_id_t, int, void* arg) { static_cast<TJackPortWatcher*>(arg)->Changed(); }

  std::function<void()> Changed;
  jack_client_t* Client = nullptr;
};

class TAlsaPortWatcher : public TPortWatcher {
 public:
  explicit TAlsaPortWatcher(std::function<void()> changed) : Changed(std::move(changed)), Stop(CreateEventHandle()) {
    if (snd_seq_open(&Seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
      Seq = nullptr;
      return;
    }
    snd_seq_set_client_name(Seq, "Veldane port watch");
    const int port = snd_seq_create_simple_port(Seq, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || snd_seq_connect_from(Seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
      snd_seq_close(Seq);
      Seq = nullptr;
      return;
    }
    Thread = std::thread([this] { Run(); });
  }
  ~TAlsaPortWatcher() override {
    SetEventHandle(Stop);
    if (Thread.joinable()) Thread.join();
    if (Seq) snd_seq_close(Seq);
    CloseHandleNil(Stop);
  }

 private:
  void Run() {
    std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(Seq, POLLIN)) + 1);
    const int n = snd_seq_poll_descriptors(Seq, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), POLLIN);
    fds[0] = {EventDescriptor(Stop), POLLIN, 0};
    for (;;) {
      if (poll(fds.data(), static_cast<nfds_t>(n + 1), -1) < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      bool changed = false;
      snd_seq_event_t* ev = nullptr;
      while (snd_seq_event_input(Seq, &ev) >= 0 && ev) {
        switch (ev->type) {
          case SND_SEQ_EVENT_CLIENT_START:
          case SND_SEQ_EVENT_CLIENT_EXIT:
          case SND_SEQ_EVENT_PORT_START:
          case SND_SEQ_EVENT_PORT_EXIT:
          case SND_SEQ_EVENT_PORT_CHANGE:
            changed = true;
            break;
          default:
            break;
        }
      }
      if (changed) Changed();
    }
  }

  std::function<void()> Changed;
  snd_seq_t* Seq = nullptr;
  TEventHandle Stop;
  std::thread Thread;
};

// ---- Open ports

class TRtInPort : public TMidiInPort {
 public:
  TRtInPort(std::unique_ptr<RtMidiIn> in, TMidiInputProc proc) : In(std::move(in)), Proc(std::move(proc)) {
    In->setCallback(&TRtInPort::Received, this);
  }
  // The port and its client close before the handler goes: closing waits for a callback under
  // way, while cancelling the callback first races with one (RtMidi clears the function before
  // the flag the port's thread tests, so that thread could call a null function or a null self).
  ~TRtInPort() override { In.reset(); }

 private:
  static void Received(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<TRtInPort*>(user);
    if (!message || message->empty()) return;
    const double time = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    self->Proc(message->data(), message->size(), time);
  }

  std::unique_ptr<RtMidiIn> In;
  TMidiInputProc Proc;
};

class TRtOutPort : public TMidiOutPort {
 public:
  explicit TRtOutPort(std::unique_ptr<RtMidiOut> out) : Out(std::move(out)) {}
  ~TRtOutPort() override { Out->closePort(); }
  bool SendShort(uint32_t message) override {
    const uint8_t status = uint8_t(message);
    const uint8_t bytes[3] = {status, uint8_t(message >> 8), uint8_t(message >> 16)};
    return SendLong(bytes, ShortMessageSize(status));
  }
  bool SendLong(const uint8_t* data, size_t size) override {
    try {
      Out->sendMessage(data, size);
      return true;
    } catch (const RtMidiError&) {
      return false;
    }
  }

 private:
  std::unique_ptr<RtMidiOut> Out;
};

// ---- The enumerator

class TRtMidiPorts : public TMidiPortEnumerator {
 public:
  explicit TRtMidiPorts(TMidiApi api) : Api(api) {
    QuietSystemMessages();
    std::lock_guard<std::mutex> lock(Lock);
    Connect();
  }
  ~TRtMidiPorts() override { Watcher.reset(); }

  int32_t InputCount() override { return Refresh(true); }
  int32_t OutputCount() override { return Refresh(false); }
  bool InputName(int32_t index, std::string& name) override { return Name(Inputs, index, name); }
  bool OutputName(int32_t index, std::string& name) override { return Name(Outputs, index, name); }

  std::unique_ptr<TMidiInPort> OpenInput(int32_t index, TMidiInputProc proc, std::string& error) override {
    std::string text;
    try {
      CheckServer();
      auto in = std::make_unique<RtMidiIn>(RtApi(Api), kClientName);
      in->setErrorCallback(&QuietErrors, &text);
      const int rt = Find(in.get(), Inputs, index);
      if (rt < 0) throw RtMidiError("The port is no longer there.", RtMidiError::INVALID_PARAMETER);
      // Every kind arrives: the time filter would also drop time code quarter frames, so the
      // reader drops timing clock and active sensing itself.
      in->ignoreTypes(false, false, false);
      const std::string source = in->getPortName(static_cast<unsigned>(rt));
      const int before = Connections(source);
      in->openPort(static_cast<unsigned>(rt), "in");
      if (!in->isPortOpen()) throw RtMidiError(text.empty() ? "The port could not be opened." : text);
      WaitForConnections(source, before);
      return std::make_unique<TRtInPort>(std::move(in), std::move(proc));
    } catch (const RtMidiError& e) {
      error = e.getMessage();
      return nullptr;
    }
  }

  std::unique_ptr<TMidiOutPort> OpenOutput(int32_t systemId, std::string& error) override {
    if (systemId == MIDI_MAPPER) {
      error = "There is no MIDI mapper on this system.";
      return nullptr;
    }
    std::string text;
    try {
      CheckServer();
      auto out = std::make_unique<RtMidiOut>(RtApi(Api), kClientName);
      out->setErrorCallback(&QuietErrors, &text);
      const int rt = Find(out.get(), Outputs, systemId);
      if (rt < 0) throw RtMidiError("The port is no longer there.", RtMidiError::INVALID_PARAMETER);
      const std::string target = out->getPortName(static_cast<unsigned>(rt));
      const int before = Connections(target);
      out->openPort(static_cast<unsigned>(rt), "out");
      if (!out->isPortOpen()) throw RtMidiError(text.empty() ? "The port could not be opened." : text);
      WaitForConnections(target, before);
      return std::make_unique<TRtOutPort>(std::move(out));
    } catch (const RtMidiError& e) {
      error = e.getMessage();
      return nullptr;
    }
  }

 private:
  struct TEntry {
    std::string RtName;  // the name RtMidi gives
    std::string Name;    // the name shown and stored
  };

  std::string Shown(const std::string& rtName) const {
    return Api == TMidiApi::Alsa ? StripAlsaPortNumbers(rtName) : rtName;
  }

  // Opens the API's clients and the watcher, under Lock. JACK's are opened only while a
  // server answers (see platform/JackServer.h), and again at a listing once one does.
  void Connect() {
    if (In) return;
    if (Api == TMidiApi::Jack && !JackServerAnswers()) return;
    try {
      In = std::make_unique<RtMidiIn>(RtApi(Api), kClientName);
      In->setErrorCallback(&QuietErrors, &LastError);
      Out = std::make_unique<RtMidiOut>(RtApi(Api), kClientName);
      Out->setErrorCallback(&QuietErrors, &LastError);
    } catch (const RtMidiError&) {
      In.reset();
      Out.reset();
      // The ALSA sequencer that cannot be opened stays closed: no ports.
      NoApi = Api == TMidiApi::Alsa;
      return;
    }
    auto changed = [this] { PortsChanged(); };
    if (Api == TMidiApi::Jack) Watcher = std::make_unique<TJackPortWatcher>(changed);
    else Watcher = std::make_unique<TAlsaPortWatcher>(changed);
  }

  TPortWatcher* CurrentWatcher() {
    std::lock_guard<std::mutex> lock(Lock);
    return Watcher.get();
  }
  int Connections(const std::string& port) {
    TPortWatcher* watcher = CurrentWatcher();
    return watcher ? watcher->Connections(port) : -1;
  }
  // A port just connected to another program's: what is sent or received next must pass.
  void WaitForConnections(const std::string& port, int before) {
    if (TPortWatcher* watcher = CurrentWatcher()) watcher->WaitForConnections(port, before);
  }

  void CheckServer() const {
    if (Api == TMidiApi::Jack && !JackServerAnswers())
      throw RtMidiError("The JACK server is not running.", RtMidiError::DRIVER_ERROR);
  }

  // The ports of other clients, in the system's order.
  int32_t Refresh(bool inputs) {
    std::lock_guard<std::mutex> lock(Lock);
    std::vector<TEntry>& list = inputs ? Inputs : Outputs;
    list.clear();
    if (!NoApi) Connect();
    RtMidi* rt = inputs ? static_cast<RtMidi*>(In.get()) : Out.get();
    if (!rt) return 0;
    const unsigned n = rt->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
      LastError.clear();
      std::string name = rt->getPortName(i);
      if (IsOwnPort(name)) continue;
      list.push_back({name, name.empty() ? std::string() : Shown(name)});
    }
    return static_cast<int32_t>(list.size());
  }

  bool Name(const std::vector<TEntry>& list, int32_t index, std::string& name) {
    std::lock_guard<std::mutex> lock(Lock);
    if (index < 0 || index >= static_cast<int32_t>(list.size()) || list[index].Name.empty()) return false;
    name = list[index].Name;
    return true;
  }

  // The RtMidi index of a listed port now: ports move when others come and go.
  int Find(RtMidi* rt, const std::vector<TEntry>& list, int32_t index) {
    std::string wanted;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (index < 0 || index >= static_cast<int32_t>(list.size())) return -1;
      wanted = list[index].RtName;
    }
    const unsigned n = rt->getPortCount();
    for (unsigned i = 0; i < n; ++i)
      if (rt->getPortName(i) == wanted) return static_cast<int>(i);
    return -1;
  }

  TMidiApi Api;
  std::mutex Lock;
  std::string LastError;
  bool NoApi = false;  // the ALSA sequencer could not be opened
  std::unique_ptr<RtMidiIn> In;
  std::unique_ptr<RtMidiOut> Out;
  std::vector<TEntry> Inputs, Outputs;
  std::unique_ptr<TPortWatcher> Watcher;
};

}  // namespace

std::unique_ptr<TMidiPortEnumerator> CreateSystemMidiPorts(TMidiApi api) { return std::make_unique<TRtMidiPorts>(api); }

}  // namespace kw
