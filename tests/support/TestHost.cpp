/*
 * Loads the engine library, finds its creation function and passes it this object as the host; the
 * engine's calls back into the object are recorded for tests to inspect. Load must succeed before
 * Create, which calls CreateProc unchecked. The memory stream keeps one position for reading and
 * writing alike.
 */
#include "support/TestHost.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace kw::test {

TTestHost::TTestHost() = default;

TTestHost::~TTestHost() {
  // The library stays loaded: an engine cannot be unloaded while its threads may run.
}

bool TTestHost::Load() {
  std::string path = std::string(KW_PROGRAM_DIR) + "/libKwEngine.so";
  // RTLD_NOW makes an unresolved function fail here, with a message for Error, instead of at its
  // first call.
  Module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Module) {
    Error = dlerror();
    return false;
  }
  CreateProc = reinterpret_cast<TCreateTarloInstanceProc>(dlsym(Module, "CreateTarloInstance"));
  if (!CreateProc) Error = "no CreateTarloInstance";
  return CreateProc != nullptr;
}

int32_t TTestHost::Create(uint32_t flags, int32_t version) {
  Version = version;
  Flags = flags;
  HostName = "Test host";
  PluginDeviceName = "Test host audio";
  MIDIOutName = "Test host MIDI";
  Instance = reinterpret_cast<TTarloComInstance*>(0x1);  // must be cleared by the call
  return CreateProc(this, &Instance);
}

int32_t TTestHost::Notify(int32_t kind, int32_t a, int32_t b) {
  std::lock_guard<std::mutex> g(NotifyLock);
  Notifications.push_back({kind, a, b});
  return 0;
}

std::vector<TTestHost::TNotify> TTestHost::NotificationsNow() {
  // The copy is made under the lock, so the caller can walk it while Notify goes on appending.
  std::lock_guard<std::mutex> g(NotifyLock);
  return Notifications;
}

void TTestHost::MIDIOut(uint32_t message, int32_t frameOffset) { MIDIOutput.emplace_back(message, frameOffset); }

int32_t TMemoryHostStream::Read(void* buffer, int32_t count) {
  ++Reads;
  if (count <= 0 || Pos >= static_cast<int64_t>(Data.size())) return 0;
  // A read near the end is cut short: with 10 bytes, Pos 8 and count 4 it gives 2.
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(Data.size()) - Pos));
  std::memcpy(buffer, Data.data() + Pos, static_cast<size_t>(n));
  Pos += n;
  return n;
}

int32_t TMemoryHostStream::Write(const void* buffer, int32_t count) {
  ++Writes;
  if (count <= 0) return 0;
  // Writing after a seek past the end fills the gap with zeros: 10 bytes, Pos 12 and count 4 give
  // 16 bytes, with 10 and 11 zero.
  if (Pos + count > static_cast<int64_t>(Data.size())) Data.resize(static_cast<size_t>(Pos + count));
  std::memcpy(Data.data() + Pos, buffer, static_cast<size_t>(count));
  Pos += count;
  return count;
}

int64_t TMemoryHostStream::Seek(int64_t offset, int32_t origin) {
  int64_t base = origin == 0 ? 0 : origin == 1 ? Pos : static_cast<int64_t>(Data.size());
  // A target before the start is refused and leaves Pos as it was.
  if (base + offset < 0) return -1;
  Pos = base + offset;
  return Pos;
}

}  // namespace kw::test
