// The stream devices of the system through RtAudio (ALSA or PulseAudio): the device's
// callback takes its period from the stream buffer at the play cursor.
#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioStream.h"
#include "platform/JackServer.h"

namespace kw {

namespace {

// Frames of one device period: the stream buffer's write cursor runs this far ahead.
constexpr unsigned kRtPeriodFrames = 256;
constexpr const char* kStreamClientName = "Veldane";

// RtAudio over the first of its APIs that has devices (else the last tried), as its default
// choice does, but without JACK while no JACK server answers (see platform/JackServer.h): the
// device numbers of a listing and of the open that follows come from the same choice. Null
// when RtAudio has no other API.
std::unique_ptr<RtAudio> CreateRtAudio() {
  if (JackServerAnswers()) {
    auto audio = std::make_unique<RtAudio>();
    audio->showWarnings(false);
    return audio;
  }
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  std::unique_ptr<RtAudio> audio;
  for (RtAudio::Api api : apis) {
    if (api == RtAudio::UNIX_JACK) continue;
    audio = std::make_unique<RtAudio>(api);
    audio->showWarnings(false);
    if (audio->getDeviceCount() > 0) break;
  }
  return audio;
}

class TRtStreamDevice : public TStreamDevice {
 public:
  explicit TRtStreamDevice(std::unique_ptr<RtAudio> audio) : Audio(std::move(audio)) {}
  ~TRtStreamDevice() override {
    Stop();
    try {
      if (Audio->isStreamOpen()) Audio->closeStream();
    } catch (...) {
    }
  }

  bool Open(unsigned device, int32_t rate, bool float32, std::string& error) {
    try {
      Audio->showWarnings(false);
      RtAudio::StreamParameters out;
      out.deviceId = device;
      out.nChannels = 2;
      unsigned frames = kRtPeriodFrames;
      Float = float32;
      // The sound server lists the stream under the program's name (its ports on JACK).
      RtAudio::StreamOptions options;
      options.streamName = kStreamClientName;
      Audio->openStream(&out, nullptr, float32 ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16, static_cast<unsigned>(rate),
                        &frames, &Callback, this, &options);
      Frames = frames;
      DeviceName = Audio->getDeviceInfo(device).name;
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }

  bool Start(TStreamBuffer* buffer) override {
    Stop();
    buffer->SetLead(static_cast<int32_t>(Frames) * buffer->BlockAlign());
    Buffer = buffer;
    try {
      Audio->startStream();
      return true;
    } catch (...) {
      Buffer = nullptr;
      return false;
    }
  }

  void Stop() override {
    try {
      if (Audio->isStreamRunning()) Audio->stopStream();
    } catch (...) {
    }
    Buffer = nullptr;
  }

  std::string Name() const override { return DeviceName; }

 private:
  static int Callback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* self) {
    auto* d = static_cast<TRtStreamDevice*>(self);
    TStreamBuffer* b = d->Buffer.load();
    const int32_t bytes = static_cast<int32_t>(frames) * (d->Float ? 8 : 4);
    if (b) b->Consume(static_cast<uint8_t*>(out), bytes);
    else std::fill(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + bytes, 0);
    return 0;
  }

  std::unique_ptr<RtAudio> Audio;
  std::atomic<TStreamBuffer*> Buffer{nullptr};
  bool Float = false;
  unsigned Frames = kRtPeriodFrames;
  std::string DeviceName;
};

}  // namespace

namespace {

// ALSA's own complaints about cards that are not there go nowhere: a missing device is
// reported by the open that fails.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::vector<TStreamDeviceInfo> ProbeRtAudioDevices();

// The system's devices are probed at every listing: a card plugged in or a sound server
// started since the last list shows up when the list is rebuilt.
std::vector<TStreamDeviceInfo> ListRtAudioDevices() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&SilentAlsaErrors); });
  return ProbeRtAudioDevices();
}

std::vector<TStreamDeviceInfo> ProbeRtAudioDevices() {
  std::vector<TStreamDeviceInfo> list;
  try {
    const std::unique_ptr<RtAudio> audio = CreateRtAudio();
    if (!audio) return list;
    const unsigned n = audio->getDeviceCount();
    for (unsigned i = 0; i < n; ++i) {
      RtAudio::DeviceInfo info = audio->getDeviceInfo(i);
      if (info.probed && info.outputChannels >= 2) list.push_back({info.name, sbRtAudio, static_cast<int32_t>(i)});
    }
  } catch (...) {
  }
  return list;
}

std::unique_ptr<TStreamDevice> OpenRtAudioDevice(int32_t id, bool isDefault, int32_t rate, bool float32,
                                                 std::string& error) {
  try {
    std::unique_ptr<RtAudio> audio = CreateRtAudio();
    if (!audio || (isDefault && audio->getDeviceCount() == 0)) {
      error = "No audio output device found";
      return nullptr;
    }
    const unsigned number = isDefault ? audio->getDefaultOutputDevice() : static_cast<unsigned>(id);
    auto device = std::make_unique<TRtStreamDevice>(std::move(audio));
    if (!device->Open(number, rate, float32, error)) return nullptr;
    return device;
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace kw
