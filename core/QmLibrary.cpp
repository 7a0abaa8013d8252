#include "core/QmLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/SysTools.h"
#include "platform/Registry.h"

namespace kw {

std::string EngineFolder;
std::string SharedDllFolder;

namespace {

const char* const kSharedPathsKey = "Software\\Quillmark\\Shared\\Paths";
const char* const kEngineLibraryFile = "libKwEngine.so";

// A value under the shared paths key: the current user's when set and not empty, else the
// machine's; empty when neither has one (or it is not a string).
std::string ReadSharedPath(const char* name) {
  for (TRegRoot root : {TRegRoot::CurrentUser, TRegRoot::LocalMachine}) {
    TRegistry reg(root);
    if (!reg.OpenKeyReadOnly(kSharedPathsKey)) continue;
    std::string value;
    try {
      value = reg.ReadString(name);
    } catch (const ERegistryException&) {
      value.clear();
    }
    if (!value.empty()) return value;
  }
  return std::string();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// A relative name that stays inside the folder it is joined to.
bool StaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string MappedName(const std::string& name, bool fileNameOnly) {
  std::string n = SharedDllFileName(name);
  if (fileNameOnly) {
    size_t slash = n.rfind('/');
    if (slash != std::string::npos) n = n.substr(slash + 1);
  }
  return n;
}

// The path in the shared folder or the engine folder where the library is; false when it is
// in neither.
bool ResolveInFolders(const std::string& name, bool fileNameOnly, std::string& path) {
  std::string n = MappedName(name, fileNameOnly);
  if (!StaysInside(n)) return false;
  for (const std::string* folder : {&SharedDllFolder, &EngineFolder}) {
    if (folder->empty()) continue;  // never relative to the current folder
    if (IsFile(*folder + n)) {
      path = *folder + n;
      return true;
    }
  }
  return false;
}

bool ParseDecimal(const std::string& text, long long& value) {
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 0x7FFFFFFFLL + negative) return false;  // not a 32-bit number
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

void InitQmLibrary() {
  EngineFolder = GetEngineFolder();
  // A fresh machine has no registry values yet; the libraries are then found beside the
  // engine itself.
  if (EngineFolder.empty()) EngineFolder = ProgramFolder();
  SharedDllFolder = GetSharedDllFolder();
  if (SharedDllFolder.empty()) SharedDllFolder = EngineFolder;
}

void DoneQmLibrary() {
  EngineFolder.clear();
  SharedDllFolder.clear();
}

std::string ProgramFolder() {
  return FolderOf(ModulePathOf(reinterpret_cast<const void*>(&ProgramFolder)));
}

std::string GetEngineDllPath() {
  std::string value = ReadSharedPath("Veldane engine");
  std::string folder = FolderOf(value);
  if (!IsAbsolute(folder)) return std::string();
  return folder + kEngineLibraryFile;
}

std::string GetEngineFolder() {
  std::string folder = FolderOf(GetEngineDllPath());
  IncludeBackslash(folder);
  return folder;
}

std::string GetSharedDllFolder() {
  std::string folder = ReadSharedPath("Shared DLLs");
  if (!IsAbsolute(folder)) return std::string();
  IncludeBackslash(folder);
  return folder;
}

void IncludeBackslash(std::string& path) {
  if (!path.empty() && path.back() != '/') path += '/';
}

std::string SharedDllFileName(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < base) return name + ".so";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".dll") return name.substr(0, dot) + ".so";
  return name;
}

std::string FindSharedDll(const std::string& name, bool fileNameOnly) {
  std::string path;
  if (ResolveInFolders(name, fileNameOnly, path)) return path;
  return MappedName(name, fileNameOnly);
}

TLibHandle LoadSharedDll(const std::string& name, bool fileNameOnly) {
  std::string path;
  if (!ResolveInFolders(name, fileNameOnly, path)) return nullptr;
  TLibHandle h = DynLibLoad(path);
  // The library's set-up code may have changed the floating-point state.
  ResetFPU();
  SetSSEFlushToZero();
  return h;
}

void ParseVersion(const std::string& text, uint16_t (&parts)[4]) {
  for (uint16_t& p : parts) p = 0;
  size_t start = 0;
  for (int i = 0; i < 4 && start <= text.size(); ++i) {
    size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    long long v = 0;
    if (ParseDecimal(text.substr(start, end - start), v)) parts[i] = uint16_t(v);
    if (end == text.size()) break;
    start = end + 1;
  }
}

std::string VersionToText(const std::string& text) {
  uint16_t v[4];
  ParseVersion(text, v);
  char out[32];
  int n = std::snprintf(out, sizeof(out), "%d.%d", v[0], v[1]);
  if (v[2] != 0 || v[3] != 0) n += std::snprintf(out + n, sizeof(out) - n, ".%d", v[2]);
  if (v[3] != 0) std::snprintf(out + n, sizeof(out) - n, ".%d", v[3]);
  return out;
}

int GetDllMachine(const std::string& fileName) {
  std::ifstream f(fileName, std::ios::binary);
  unsigned char h[20];
  if (!f.read(reinterpret_cast<char*>(h), sizeof(h))) return 0;
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return 0;
  uint16_t machine;
  if (h[5] == 1) machine = uint16_t(h[18] | (h[19] << 8));       // little-endian file
  else if (h[5] == 2) machine = uint16_t((h[18] << 8) | h[19]);  // big-endian file
  else return 0;
  switch (machine) {
    case 3:    // 32-bit x86
      return 1;
    case 62:   // x86-64
    case 183:  // AArch64
      return 2;
    default:
      return 0;
  }
}

bool IsDll64Bit(const std::string& fileName) { return GetDllMachine(fileName) == 2; }

bool IsLoadableModule(const std::string& file) {
  if (GetDllMachine(file) != 2) return false;
  std::ifstream f(file, std::ios::binary);
  unsigned char h[20];
  if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  // 64-bit, little-endian, a shared object, for x86-64.
  return h[4] == 2 && h[5] == 1 && (h[16] | (h[17] << 8)) == 3 && (h[18] | (h[19] << 8)) == 62;
}

bool DirExists(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

bool ForceDirs(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return DirExists(folder);
}

}  // namespace kw
