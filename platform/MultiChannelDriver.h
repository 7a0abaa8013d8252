// The stand-in for the multi-channel driver interface: a driver lists its channels with their
// sample types, creates two half-buffers per streamed channel and calls the buffer switch on
// its own thread for the half to process. The JACK driver (JackDriver.cpp) is the one the
// system has; tests register drivers of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw {

// Sample type codes.
enum : int32_t {
  stInt16MSB = 0, stInt24MSB = 1, stInt32MSB = 2, stFloat32MSB = 3, stFloat64MSB = 4,
  stInt32MSB16 = 8, stInt32MSB18 = 9, stInt32MSB20 = 10, stInt32MSB24 = 11,
  stInt16LSB = 16, stInt24LSB = 17, stInt32LSB = 18, stFloat32LSB = 19, stFloat64LSB = 20,
  stInt32LSB16 = 24, stInt32LSB18 = 25, stInt32LSB20 = 26, stInt32LSB24 = 27,
};

// Results: 0 success; the driver's negative codes otherwise.
enum : int32_t { dcOK = 0, dcNotPresent = -1000, dcInvalidMode = -997, dcNoClock = -995, dcTimeout = -996 };

// Driver messages to the host.
enum : int32_t {
  dmSelectorSupported = 1, dmEngineVersion = 2, dmResetRequest = 3, dmBufferSizeChange = 4,
  dmResyncRequest = 5, dmLatenciesChanged = 6, dmSupportsTimeInfo = 7, dmSupportsTimeCode = 8,
};

struct TDriverChannelInfo {
  int32_t Channel = 0;
  int32_t IsInput = 0;
  int32_t IsActive = 0;
  int32_t Group = 0;
  int32_t Type = 0;
  char Name[32] = {};
};

struct TDriverBufferInfo {
  int32_t IsInput = 0;
  int32_t Channel = 0;
  void* Buffers[2] = {nullptr, nullptr};  // the two halves, filled by CreateBuffers
};

struct TDriverClockSource {
  int32_t Index = 0;
  int32_t Channel = -1;
  int32_t Group = -1;
  int32_t IsCurrent = 0;
  char Name[32] = {};
};

struct TDriverTimeInfo {
  double SamplePosition = 0;
  int64_t SystemTimeNs = 0;
  int32_t Flags = 0;  // bit 0 system time valid, bit 1 sample position valid
};

// What the driver calls, on its own thread.
struct TDriverCallbacks {
  void (*BufferSwitch)(int32_t half, bool direct) = nullptr;
  void (*SampleRateDidChange)(double rate) = nullptr;
  int32_t (*Message)(int32_t selector, int32_t value) = nullptr;
  void (*BufferSwitchTimeInfo)(TDriverTimeInfo* info, int32_t half, bool direct) = nullptr;
  void (*Overrun)() = nullptr;  // the driver missed a period
};

class TMultiChannelDriver {
 public:
  virtual ~TMultiChannelDriver() = default;
  virtual int32_t Init() = 0;
  virtual std::string DriverName() = 0;
  virtual int32_t DriverVersion() = 0;
  virtual int32_t GetChannels(int32_t& inputs, int32_t& outputs) = 0;
  // In: Channel and IsInput; out: the rest.
  virtual int32_t GetChannelInfo(TDriverChannelInfo& info) = 0;
  virtual int32_t GetClockSources(TDriverClockSource* sources, int32_t& count) = 0;
  virtual int32_t SetClockSource(int32_t index) = 0;
  virtual int32_t CanSampleRate(double rate) = 0;
  virtual int32_t SetSampleRate(double rate) = 0;
  virtual int32_t GetSampleRate(double& rate) = 0;
  virtual int32_t GetBufferSize(int32_t& minimum, int32_t& maximum, int32_t& preferred, int32_t& granularity) = 0;
  virtual int32_t CreateBuffers(TDriverBufferInfo* infos, int32_t count, int32_t frames,
                                const TDriverCallbacks* callbacks) = 0;
  virtual int32_t DisposeBuffers() = 0;
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t GetLatencies(int32_t& input, int32_t& output) = 0;
  virtual int32_t GetSamplePosition(double& position, int64_t& systemNs) = 0;
  virtual int32_t OutputReady() = 0;
  virtual int32_t ControlPanel() { return dcNotPresent; }
};

using TDriverFactory = std::function<std::unique_ptr<TMultiChannelDriver>()>;

// The installed drivers' names ("JACK", then those registered).
std::vector<std::string> ListMultiChannelDrivers();
// A driver object of that name, null when there is none.
std::unique_ptr<TMultiChannelDriver> CreateMultiChannelDriver(const std::string& name);
// Drivers of tests and tools, listed after the system's.
void RegisterMultiChannelDriver(const std::string& name, TDriverFactory factory);
void UnregisterMultiChannelDriver(const std::string& name);

}  // namespace kw
