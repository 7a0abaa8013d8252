// The program's launcher: loads libKwEngine.so from its own folder and hands control to it.
// The engine reads the process command line itself, as the parameters of this process.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "core/TarloComInstance.h"

#if defined(__SANITIZE_ADDRESS__) || defined(KW_ADDRESS_SANITIZER)
// The sanitized build checks for leaks at exit. The sound server's client library and the font
// library keep allocations of their own that nobody can free; only those are not reported,
// so the program's own leaks still fail its exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\nleak:libfontconfig.so\n"; }
#endif

namespace {

class TStandaloneHost final : public THostRecord {
 public:
  int32_t Notify(int32_t, int32_t, int32_t) override { return 0; }
  void MIDIOut(uint32_t, int32_t) override {}
};

std::string OwnFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string s(path);
  auto slash = s.rfind('/');
  return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

}  // namespace

int main() {
  const std::string library = OwnFolder() + "/libKwEngine.so";
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "Cannot load %s: %s\n", library.c_str(), dlerror());
    return 2;
  }
  auto create = reinterpret_cast<TCreateTarloInstanceProc>(dlsym(module, "CreateTarloInstance"));
  if (!create) {
    std::fprintf(stderr, "%s does not export CreateTarloInstance\n", library.c_str());
    return 2;
  }
  TStandaloneHost host;
  TTarloComInstance* instance = nullptr;
  int32_t result = create(&host, &instance);
  // Standalone, the call returns when the program has ended; the engine already shut down.
  return result;
}
