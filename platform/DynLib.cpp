#include "platform/DynLib.h"

#include <dlfcn.h>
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
  if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0] == '/')
    return CanonicalPath(info.dli_fname);
  // The main executable may be reported by the name it was started with, which can be
  // relative; the kernel knows its real path.
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;
  return CanonicalPath(buf);
}

}  // namespace kw
