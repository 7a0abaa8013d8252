// A host that plays the plugin shell: loads libKwEngine.so from the program folder the way a
// shell inside another music application does and drives the engine through its instance.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/TarloComInstance.h"
#include "support/ChildProcess.h"

namespace kw::test {

class TTestHost final : public THostRecord {
 public:
  struct TNotify {
    int32_t Kind, A, B;
  };

  TTestHost();
  ~TTestHost();

  // Loads the library; false with Error set when it cannot.
  bool Load();
  int32_t Create(uint32_t flags, int32_t version = 0);

  int32_t Notify(int32_t kind, int32_t a, int32_t b) override;
  void MIDIOut(uint32_t message, int32_t frameOffset) override;

  // The notifications so far. The engine calls Notify on its own GUI thread.
  std::vector<TNotify> NotificationsNow();

  TTarloComInstance* Instance = nullptr;
  std::vector<TNotify> Notifications;  // read it through NotificationsNow while the engine runs
  std::vector<std::pair<uint32_t, int32_t>> MIDIOutput;
  std::string Error;

 private:
  std::mutex NotifyLock;
  void* Module = nullptr;
  TCreateTarloInstanceProc CreateProc = nullptr;
};

// The host's own storage for a project, in memory.
class TMemoryHostStream final : public IHostStream {
 public:
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int32_t origin) override;

  std::vector<uint8_t> Data;
  int64_t Pos = 0;
  int32_t Reads = 0, Writes = 0;
};

}  // namespace kw::test
