#include "platform/DynLib.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace kw {

namespace {
thread_local std::string tLastError;

std::string CanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return std::string();
  return buf;
}
}  // namespace

TLibHandle DynLibLoad(const std::string& absolutePath) {
  if (absolutePath.empty() || absolutePath[0] != '/') {
    tLastError = "not an absolute path: " + absolutePath;
    return nullptr;
  }
  void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    tLastError = e ? e : "cannot load " + absolutePath;
    return nullptr;
  }
  tLastError.clear();
  return h;
}

void* DynLibSymbol(TLibHandle lib, const char* name) {
  if (!lib || !name) return nullptr;
  dlerror();
  return dlsym(lib, name);
}

void DynLibFree(TLibHandle lib) {
  if (lib) dlclose(lib);
}

std::string DynLibLastError() { return tLastError; }

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map &&
      map->l_name && map->l_name[0]) {
    // A shared object: its name as it was loaded, which may be relative to the folder that
    // was current then (this runs at load time).
    return CanonicalPath(map->l_name);
  }
  // The main executable has no name of its own in the loader's list; the kernel knows it.
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;
  return CanonicalPath(buf);
}

}  // namespace kw
