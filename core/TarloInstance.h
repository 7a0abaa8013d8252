// The engine instance handed to the launcher or plugin shell, and the globals of the host
// connection that its operations write.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/TarloComInstance.h"

namespace kw {

extern int32_t HostTimeMode;          // option 0 x 2; non-zero: block time stamps from the host
extern int32_t HostBlockFrames;       // option 1: the host's block size in frames
extern bool HostKeyCapture;           // option 3
extern int32_t HostPortCount;         // option 5: number of stereo host ports
extern bool HostBuffersInterleaved;   // option 6 = 1
extern double HostTempo;              // last host tempo in BPM
extern double HostPosTicks;           // host song position in engine ticks
extern int32_t HostValue;             // host play state: -1 none, 0 stopped, 1 playing
extern int32_t HostFrameCounter;      // frames of host blocks begun
extern int32_t BlockStartSample;      // SampleCounter at the start of the current host block
extern bool HostDeviceActive;         // the host device is the engine's running output
extern std::vector<int32_t> HostOutputPorts;  // host ports (index x 2) that tracks send to
extern bool TempoFollowsHost;         // the song tempo follows HostTempo

// Frame counter (low 32 bits) and time in ms (high 32 bits) at the start of the last host
// block, written with one 64-bit store so readers on other threads never see half of it.
extern std::atomic<uint64_t> BlockTimeStamp;
struct TBlockTimeStamp {
  int32_t Frames;
  int32_t TimeMs;
};
TBlockTimeStamp ReadBlockTimeStamp();

// Resets the host-connection globals to their start values.
void ResetHostGlobals();

class TTarloInstance final : public TTarloComInstance {
 public:
  TTarloInstance() = default;

  void Release() override;
  int32_t SetOption(int32_t kind, int32_t reserved, int32_t value) override;
  void ShowHintAtCursor() override;
  bool ShowMainWindow(int32_t kind) override;
  bool OpenFile(const char* fileName, int32_t flags) override;
  void StreamProject(IHostStream* stream, int32_t save) override;
  bool FileCommand(const char* fileName, int32_t option) override;
  int32_t Transport(int32_t eventID, int32_t value, int32_t flags) override;
  void GetChannelName(int32_t kind, int32_t index, int32_t reserved, char* dest) override;
  void HostMIDI(uint32_t message) override;
  void SetHostValue(int32_t value) override;
  void SyncPosition(double beats, int32_t value, int32_t flags) override;
  void SetTempo(float tempo) override;
  void Render(int32_t frameCount) override;
  void BeginAudioBlock(float** buffers, double hostTime, int32_t frameCount, int32_t flags) override;
  void EndAudioBlock() override;
  void LockMixer() override;
  void UnlockMixer() override;
  bool IsProjectFile(const char* fileName) override;

  ~TTarloInstance() = default;
};

// Index of an extension (upper-cased, with its dot) in the table of files the instance
// opens: ".ZGR" 0, ".RBS" 1, ".MID" 2, ".TST" 3, ".TSC" 4, ".KWM" 5, ".ZIP" 6, ".KWP" 7;
// -1 when it is not there.
int32_t OpenableFileIndex(const char* fileName);

}  // namespace kw
