// The engine instance handed to the launcher or plugin shell. The host-connection globals its
// operations write are core/HostGlobals.
#pragma once

#include <cstdint>

#include "core/HostGlobals.h"

namespace kw {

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
