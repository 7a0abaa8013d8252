// The engine instance handed to the launcher or plugin shell. The host-connection globals its
// operations write are core/HostGlobals.
//
// No operation lets an error reach the host: each answers with its failure result instead
// (0, false, or nothing done), and every lock and wait cursor it took is given back. Hosted,
// the operations of the GUI thread (slots 0 to 8 and 18) run on the engine's own GUI thread
// (app/EngineGUIThread), the caller waiting for them; a caller that holds the mixer lock gets
// the failure result instead, as the GUI thread may be waiting for that lock. SetHostValue and
// SyncPosition from the host's GUI thread apply there before they return too; from any other
// thread they are queued.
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

}  // namespace kw
