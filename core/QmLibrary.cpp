/*
 * Finds the maker's libraries on disk and loads them, and answers questions about library files by
 * reading their ELF bytes directly. InitQmLibrary fills two global folders from registry values,
 * with fallbacks. FindSharedDll and LoadSharedDll both go through ResolveInFolders, which maps and
 * checks a name before joining it to those folders, so nothing is found while both are empty. The
 * version, ELF and directory helpers use no shared state and need no set-up. The ELF readers
 * answer a file that is missing or not ELF with 0, false or an empty list.
 */
#include "core/QmLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

std::string ReadSharedPath(const char* name) {
  for (TRegRoot root : {TRegRoot::CurrentUser, TRegRoot::LocalMachine}) {
    TRegistry reg(root);
    if (!reg.OpenKeyReadOnly(kSharedPathsKey)) continue;
    std::string value;
    // An exception from ReadString counts as an empty value, so the loop goes on to the next root
    // and start-up through InitQmLibrary does not fail on it.
    try {
      value = reg.ReadString(name);
    } catch (const ERegistryException&) {
      value.clear();
    }
    if (!value.empty()) return value;
  }
  return std::string();
}

namespace {

// Keeps the slash, so a file name can be appended directly: "/opt/kw/a.so" gives "/opt/kw/". A
// path without a slash gives an empty string, which callers take as no folder.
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
    // Only a whole component equal to ".." is refused: "a/../b.so" fails, while "..b.so" passes
    // because its component is longer.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The extension is mapped first and the folder part dropped second: "sub/X.dll" gives "sub/X.so",
// or "X.so" with fileNameOnly.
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
  // The check runs on the mapped name, after any folder part was dropped. "/x/Y.dll" is therefore
  // refused as absolute, but with fileNameOnly it has become "Y.so" and passes.
  if (!StaysInside(n)) return false;
  // The order matters: a library present in both folders is taken from the shared one.
  for (const std::string* folder : {&SharedDllFolder, &EngineFolder}) {
    if (folder->empty()) continue;  // never relative to the current folder
    if (IsFile(*folder + n)) {
      path = *folder + n;
      return true;
    }
  }
  return false;
}

// Accepts an optional sign and then digits only; a space, a lone sign or an empty text fails and
// leaves value untouched.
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
    // Testing after each digit keeps v far below the 64-bit limit however long the text is. Adding
    // negative admits one value more below zero: -2147483648 passes, +2147483648 does not.
    if (v > 0x7FFFFFFFLL + negative) return false;  // not a 32-bit number
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

// EngineFolder must be settled first, because it is the fallback for SharedDllFolder.
void InitQmLibrary() {
  EngineFolder = GetEngineFolder();
  // A fresh machine has no registry values yet; the libraries are then found beside the
  // engine itself.
  if (EngineFolder.empty()) EngineFolder = ProgramFolder();
  SharedDllFolder = GetSharedDllFolder();
  if (SharedDllFolder.empty()) SharedDllFolder = EngineFolder;
}

// With both folders empty, ResolveInFolders skips them, so LoadSharedDll answers null from here
// on.
void DoneQmLibrary() {
  EngineFolder.clear();
  SharedDllFolder.clear();
}

std::string ProgramFolder() {
  // The address of this very function identifies the binary that contains it, which need not be
  // the main executable.
  return FolderOf(ModulePathOf(reinterpret_cast<const void*>(&ProgramFolder)));
}

std::string GetEngineDllPath() {
  std::string value = ReadSharedPath("Veldane engine");
  // Whatever follows the last slash is replaced: "/opt/kw/old.dll" leads to
  // "/opt/kw/libKwEngine.so". A folder written without a trailing slash therefore loses its last
  // part.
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
  // A dot before the last slash belongs to a folder, so "lib.v2/X" has no extension and becomes
  // "lib.v2/X.so".
  if (dot == std::string::npos || dot < base) return name + ".so";
  std::string ext = name.substr(dot);
  // Lower-casing only the copied extension lets "X.DLL" match too, while the rest of the name
  // keeps its case.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".dll") return name.substr(0, dot) + ".so";
  return name;
}

std::string FindSharedDll(const std::string& name, bool fileNameOnly) {
  std::string path;
  if (ResolveInFolders(name, fileNameOnly, path)) return path;
  // The result does not tell whether the file was found; a name from neither folder comes back
  // without one. LoadSharedDll returns null in that case.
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
  // A trailing dot leaves start equal to the text's size, which yields one empty part and so 0.
  for (int i = 0; i < 4 && start <= text.size(); ++i) {
    size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    long long v = 0;
    // The value is cut to 16 bits, so "70000" is stored as 4464. An unreadable part keeps its 0
    // and the parts after it are still read: "1.x.3" gives 1, 0, 3, 0.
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
  // Twenty bytes reach just past the machine field, which sits at offset 18 in both 32-bit and
  // 64-bit ELF headers.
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

namespace {

// Library files larger than this are not read for their export names.
constexpr uint64_t kMaxElfFileBytes = uint64_t(512) << 20;
// At most this many export names are taken from one file.
constexpr size_t kMaxElfExports = 1u << 20;

// Reads integers of an ELF file's byte order, each read checked against the data's end.
struct TElfView {
  const uint8_t* Data;
  size_t Size;
  bool Big;
  bool Read(uint64_t at, int bytes, uint64_t& value) const {
    // Comparing with the space left, instead of adding at and bytes, cannot overflow even for a
    // huge offset from a damaged file. On failure value is unchanged.
    if (at > Size || static_cast<uint64_t>(bytes) > Size - at) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      // The most significant byte is taken first: it is the first byte in a big-endian file and
      // the last in a little-endian one, so the little-endian bytes 34 12 give 0x1234.
      const uint64_t b = Data[at + static_cast<uint64_t>(Big ? i : bytes - 1 - i)];
      value = (value << 8) | b;
    }
    return true;
  }
};

}  // namespace

// Walks the section headers, and for each dynamic symbol table follows its link to the string
// table holding the names. Names come in table order and duplicates are kept.
std::vector<std::string> ElfExportNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  // 52 bytes is the length of a 32-bit ELF header; the longer 64-bit one is covered by the checked
  // reads below.
  if (!data || size < 52 || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F') return names;
  const bool wide = data[4] == 2;
  if ((data[4] != 1 && !wide) || (data[5] != 1 && data[5] != 2)) return names;
  const TElfView v{data, size, data[5] == 2};
  // Offsets of the header fields and of the section header's and symbol's fields.
  uint64_t shoff = 0, shentsize = 0, shnum = 0;
  if (!v.Read(wide ? 0x28 : 0x20, wide ? 8 : 4, shoff) || !v.Read(wide ? 0x3A : 0x2E, 2, shentsize) ||
      !v.Read(wide ? 0x3C : 0x30, 2, shnum))
    return names;
  // The smallest section header of each class. A larger entry size is accepted and used as the
  // stride.
  const uint64_t minEntry = wide ? 64 : 40;
  if (shentsize < minEntry || shoff == 0) return names;
  auto section = [&](uint64_t index, uint64_t& type, uint64_t& offset, uint64_t& bytes, uint64_t& link,
                     uint64_t& entsize) {
    if (index >= shnum) return false;
    const uint64_t at = shoff + index * shentsize;
    if (at < shoff) return false;  // the product wrapped
    const int w = wide ? 8 : 4;
    return v.Read(at + 4, 4, type) && v.Read(at + (wide ? 0x18 : 0x10), w, offset) &&
           v.Read(at + (wide ? 0x20 : 0x14), w, bytes) && v.Read(at + (wide ? 0x28 : 0x18), 4, link) &&
           v.Read(at + (wide ? 0x38 : 0x24), w, entsize);
  };
  for (uint64_t i = 0; i < shnum; ++i) {
    uint64_t type, offset, bytes, link, entsize;
    if (!section(i, type, offset, bytes, link, entsize)) break;
    if (type != 11) continue;  // the dynamic symbol table
    uint64_t stype, stroff, strbytes, slink, sent;
    // Type 3 is a string table; a symbol table linked to anything else is skipped.
    if (!section(link, stype, stroff, strbytes, slink, sent) || stype != 3) continue;
    if (stroff > size || strbytes > size - stroff || offset > size || bytes > size - offset) continue;
    const uint64_t symSize = wide ? 24 : 16;
    if (entsize < symSize) continue;
    // Counts down the bytes left, so a partial last entry is not read: 72 bytes with 24-byte
    // entries give three symbols, 80 bytes also three.
    for (uint64_t at = offset; bytes - (at - offset) >= entsize && names.size() < kMaxElfExports; at += entsize) {
      uint64_t nameAt, info, shndx;
      if (!v.Read(at, 4, nameAt) || !v.Read(at + (wide ? 4 : 12), 1, info) || !v.Read(at + (wide ? 6 : 14), 2, shndx))
        break;
      const uint64_t bind = info >> 4;
      // Section index 0 marks a symbol the file imports rather than defines. Bindings 1 and 2 are
      // global and weak; local symbols are passed over.
      if (shndx == 0 || (bind != 1 && bind != 2) || nameAt == 0 || nameAt >= strbytes) continue;
      const char* start = reinterpret_cast<const char*>(data + stroff + nameAt);
      const size_t room = static_cast<size_t>(strbytes - nameAt);
      const size_t length = strnlen(start, room);
      if (length == 0 || length == room) continue;  // unterminated inside its table
      names.emplace_back(start, length);
    }
  }
  return names;
}

std::vector<std::string> GetDllExportNames(const std::string& fileName) {
  std::ifstream f(fileName, std::ios::binary | std::ios::ate);
  if (!f) return {};
  // The file is opened at its end, so this position is its size; a failed tellg gives -1 and is
  // refused below.
  const std::streamoff size = f.tellg();
  if (size <= 0 || static_cast<uint64_t>(size) > kMaxElfFileBytes) return {};
  std::vector<uint8_t> data(static_cast<size_t>(size));
  f.seekg(0);
  if (!f.read(reinterpret_cast<char*>(data.data()), size)) return {};
  return ElfExportNames(data.data(), data.size());
}

bool IsLoadableModule(const std::string& file) {
  // This also lets AArch64 through, so the header is read again for the stricter test.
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
  // Asks the disk instead of using create_directories' result, which is false when the folder
  // already existed.
  return DirExists(folder);
}

}  // namespace kw
