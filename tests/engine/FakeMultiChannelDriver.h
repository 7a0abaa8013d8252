// A multi-channel driver of the tests: channels of any sample type, buffers in memory, and a
// buffer switch that runs when the test calls Tick, on the test's thread. It logs what it is
// told and counts the outputReady calls.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/MultiChannelDriver.h"

namespace kw::test {

struct TFakeDriverSetup {
  std::vector<int32_t> OutputTypes;  // one per output channel
  std::vector<int32_t> InputTypes;
  int32_t Frames = 256;
  double Rate = 48000;
  int32_t InitResult = 0;
  int32_t InputLatency = 10, OutputLatency = 20;
};

class TFakeDriver : public TMultiChannelDriver {
 public:
  explicit TFakeDriver(const TFakeDriverSetup& setup) : Setup(setup) { Last = this; }
  ~TFakeDriver() override {
    if (Last == this) Last = nullptr;
  }
  static inline TFakeDriver* Last = nullptr;  // the driver the engine opened last

  int32_t Init() override { return Setup.InitResult; }
  std::string DriverName() override { return "Fake"; }
  int32_t DriverVersion() override { return 7; }
  int32_t GetChannels(int32_t& in, int32_t& out) override {
    in = static_cast<int32_t>(Setup.InputTypes.size());
    out = static_cast<int32_t>(Setup.OutputTypes.size());
    return dcOK;
  }
  int32_t GetChannelInfo(TDriverChannelInfo& info) override {
    const auto& types = info.IsInput ? Setup.InputTypes : Setup.OutputTypes;
    if (info.Channel < 0 || info.Channel >= static_cast<int32_t>(types.size())) return dcInvalidMode;
    info.Type = types[static_cast<size_t>(info.Channel)];
    const std::string name = (info.IsInput ? "In " : "Out ") + std::to_string(info.Channel + 1);
    std::strncpy(info.Name, name.c_str(), sizeof(info.Name) - 1);
    return dcOK;
  }
  int32_t GetClockSources(TDriverClockSource* s, int32_t& count) override {
    s[0] = TDriverClockSource();
    count = 1;
    return dcOK;
  }
  int32_t SetClockSource(int32_t) override { return dcOK; }
  int32_t CanSampleRate(double rate) override { return rate == Setup.Rate ? dcOK : dcNoClock; }
  int32_t SetSampleRate(double rate) override { return CanSampleRate(rate); }
  int32_t GetSampleRate(double& rate) override {
    rate = Setup.Rate;
    return dcOK;
  }
  int32_t GetBufferSize(int32_t& mn, int32_t& mx, int32_t& pref, int32_t& gran) override {
    mn = mx = pref = Setup.Frames;
    gran = 0;
    return dcOK;
  }
  int32_t CreateBuffers(TDriverBufferInfo* infos, int32_t count, int32_t frames, const TDriverCallbacks* cb) override {
    Log.push_back("create " + std::to_string(count));
    Callbacks = *cb;
    Frames = frames;
    Infos.assign(infos, infos + count);
    Memory.assign(static_cast<size_t>(count), std::vector<uint8_t>(static_cast<size_t>(frames) * 16 * 2, 0));
    for (int32_t i = 0; i < count; ++i) {
      infos[i].Buffers[0] = Memory[static_cast<size_t>(i)].data();
      infos[i].Buffers[1] = Memory[static_cast<size_t>(i)].data() + static_cast<size_t>(frames) * 16;
      Infos[static_cast<size_t>(i)] = infos[i];
    }
    return dcOK;
  }
  int32_t DisposeBuffers() override {
    Log.push_back("dispose");
    Infos.clear();
    return dcOK;
  }
  int32_t Start() override {
    Log.push_back("start");
    return dcOK;
  }
  int32_t Stop() override {
    Log.push_back("stop");
    return dcOK;
  }
  int32_t GetLatencies(int32_t& in, int32_t& out) override {
    in = Setup.InputLatency;
    out = Setup.OutputLatency;
    return dcOK;
  }
  int32_t GetSamplePosition(double& pos, int64_t& ns) override {
    pos = 0;
    ns = 0;
    return dcOK;
  }
  int32_t OutputReady() override {
    ++Ready;
    return dcOK;
  }

  // One buffer switch for the next half, on the calling thread.
  void Tick() {
    TDriverTimeInfo info;
    Callbacks.BufferSwitchTimeInfo(&info, Half, true);
    Half = 1 - Half;
  }
  // The half the last Tick switched to, of buffer entry i.
  uint8_t* LastHalf(size_t i) { return static_cast<uint8_t*>(Infos[i].Buffers[1 - Half]); }
  uint8_t* NextHalf(size_t i) { return static_cast<uint8_t*>(Infos[i].Buffers[Half]); }

  TFakeDriverSetup Setup;
  TDriverCallbacks Callbacks;
  std::vector<TDriverBufferInfo> Infos;
  std::vector<std::vector<uint8_t>> Memory;
  std::vector<std::string> Log;
  int32_t Frames = 0;
  int32_t Half = 0;
  int32_t Ready = 0;
};

// Registers a fake driver under name for the test's lifetime.
class TFakeDriverScope {
 public:
  TFakeDriverScope(const std::string& name, TFakeDriverSetup setup) : Name(name) {
    RegisterMultiChannelDriver(name, [setup] { return std::make_unique<TFakeDriver>(setup); });
  }
  ~TFakeDriverScope() { UnregisterMultiChannelDriver(Name); }
  std::string Name;
};

}  // namespace kw::test
