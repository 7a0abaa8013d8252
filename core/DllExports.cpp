/*
 * Lists the exported names of a library by reading its file, without loading it. ListDLLExports
 * maps the file, picks the ELF or PE reader from the first bytes, and both readers fetch their
 * header fields through TBytes, which checks offsets against the mapped size. A malformed table
 * ends the listing early, so the list may be empty or partial, and no error is reported.
 */
#include "core/DllExports.h"

#include <cstdint>
#include <cstring>

#include "platform/FileMapping.h"

namespace kw {

namespace {

// Bounded reads of a byte block in either byte order; any read outside gives false.
class TBytes {
 public:
  TBytes(const uint8_t* data, uint64_t size) : Data(data), Size(size) {}
  // Subtracting only after offset <= Size is known keeps the test from wrapping for huge offsets
  // taken from the file.
  bool Has(uint64_t offset, uint64_t count) const { return offset <= Size && count <= Size - offset; }
  bool U(uint64_t offset, int bytes, uint64_t& value) const {
    if (!Has(offset, static_cast<uint64_t>(bytes))) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      // Picks the most significant byte first in either order: the bytes 34 12 give 0x1234 in
      // little-endian order.
      const int at = BigEndian ? i : bytes - 1 - i;
      value = value << 8 | Data[offset + static_cast<uint64_t>(at)];
    }
    return true;
  }
  // A zero-terminated text at offset that ends inside the block (and inside limit bytes).
  bool Text(uint64_t offset, uint64_t limit, std::string& text) const {
    // A text without a terminator inside the limit is refused, not cut off.
    if (offset >= Size) return false;
    const uint64_t room = Size - offset < limit ? Size - offset : limit;
    const void* end = std::memchr(Data + offset, 0, room);
    if (!end) return false;
    text.assign(reinterpret_cast<const char*>(Data + offset), static_cast<const uint8_t*>(end) - (Data + offset));
    return true;
  }
  const uint8_t* Data;
  uint64_t Size;
  bool BigEndian = false;
};

enum : uint64_t {
  kShtDynsym = 11,
  kShfExecInstr = 0x4,
  kShnLoReserve = 0xFF00,
  kSttObject = 1,
  kSttCommon = 5,
  kSttGnuIfunc = 10,
  kStbGlobal = 1,
  kStbWeak = 2,
};

// Reads bytes 4 and 5 directly, so the caller must supply a block that holds them. They select 32
// or 64 bit and the byte order, which must be set before the first U call.
void ElfExports(TBytes& f, std::vector<std::string>& list) {
  const bool is64 = f.Data[4] == 2;
  if (f.Data[4] != 1 && !is64) return;
  f.BigEndian = f.Data[5] == 2;
  const int w = is64 ? 8 : 4;  // address and offset width
  uint64_t shoff = 0, shentsize = 0, shnum = 0;
  // Count and entry size are 16-bit fields, so their product cannot overflow. Larger entries than
  // the standard 64 or 40 bytes are accepted, as shentsize is used as the stride.
  if (!f.U(is64 ? 0x28 : 0x20, w, shoff) || !f.U(is64 ? 0x3A : 0x2E, 2, shentsize) ||
      !f.U(is64 ? 0x3C : 0x30, 2, shnum) || shentsize < (is64 ? 64u : 40u) || !f.Has(shoff, shnum * shentsize))
    return;
  struct TSection {
    uint64_t Type = 0, Flags = 0, Offset = 0, Size = 0, Link = 0, EntSize = 0;
  };
  auto section = [&](uint64_t i, TSection& s) {
    // Fields after the flags sit at different offsets in the two classes because flags, address,
    // offset and size are 4 or 8 bytes wide.
    const uint64_t h = shoff + i * shentsize;
    return f.U(h + 4, 4, s.Type) && f.U(h + 8, w, s.Flags) && f.U(h + (is64 ? 0x18 : 0x10), w, s.Offset) &&
           f.U(h + (is64 ? 0x20 : 0x14), w, s.Size) && f.U(h + (is64 ? 0x28 : 0x18), 4, s.Link) &&
           f.U(h + (is64 ? 0x38 : 0x24), w, s.EntSize);
  };
  for (uint64_t i = 0; i < shnum; ++i) {
    TSection dynsym, strtab;
    if (!section(i, dynsym) || dynsym.Type != kShtDynsym) continue;
    // The linked section holds the names; symbol names are offsets into it.
    if (dynsym.Link >= shnum || !section(dynsym.Link, strtab) || !f.Has(strtab.Offset, strtab.Size)) return;
    // An entry size of 0 falls back to the standard one. Smaller sizes are refused, which also
    // keeps the loop below advancing.
    const uint64_t entry = dynsym.EntSize ? dynsym.EntSize : (is64 ? 24 : 16);
    if (entry < (is64 ? 24u : 16u) || !f.Has(dynsym.Offset, dynsym.Size)) return;
    for (uint64_t at = dynsym.Offset; at + entry <= dynsym.Offset + dynsym.Size; at += entry) {
      uint64_t name = 0, info = 0, shndx = 0;
      if (!f.U(at, 4, name) || !f.U(at + (is64 ? 4 : 12), 1, info) || !f.U(at + (is64 ? 6 : 14), 2, shndx)) return;
      const uint64_t bind = info >> 4, type = info & 15;
      if (shndx == 0) continue;  // undefined: imported, not exported
      // Indirect functions and weak symbols that are not data are accepted at once. Other global
      // symbols count only if their section is executable, which leaves out exported variables.
      // Reserved indices have no section header to look up.
      bool exported = type == kSttGnuIfunc || (bind == kStbWeak && type != kSttObject && type != kSttCommon);
      if (!exported && bind == kStbGlobal && shndx < kShnLoReserve && shndx < shnum) {
        TSection home;
        exported = section(shndx, home) && (home.Flags & kShfExecInstr);
      }
      std::string text;
      if (exported && name < strtab.Size && f.Text(strtab.Offset + name, strtab.Size - name, text) && !text.empty())
        list.push_back(text);
    }
    // Only the first dynamic symbol table is read.
    return;
  }
}

void PeExports(const TBytes& f, std::vector<std::string>& list) {
  uint64_t pe = 0, sections = 0, optSize = 0, magic = 0;
  if (!f.U(0x3C, 4, pe) || !f.Has(pe, 24) || std::memcmp(f.Data + pe, "PE\0\0", 4) != 0) return;
  const uint64_t coff = pe + 4, opt = coff + 20;
  if (!f.U(coff + 2, 2, sections) || !f.U(coff + 16, 2, optSize) || !f.U(opt, 2, magic)) return;
  // The data directories start at 112 in the 64-bit optional header (magic 0x20B) and at 96 in the
  // 32-bit one; the first entry is the export table.
  const uint64_t dirAt = opt + (magic == 0x20B ? 112 : 96);
  uint64_t exportRva = 0, exportSize = 0;
  if ((magic != 0x10B && magic != 0x20B) || dirAt + 8 > opt + optSize || !f.U(dirAt, 4, exportRva) ||
      !f.U(dirAt + 4, 4, exportSize) || exportRva == 0)
    return;
  const uint64_t table = opt + optSize;
  // A relative address to a file offset through the section that holds it.
  auto offsetOf = [&](uint64_t rva, uint64_t& offset) {
    for (uint64_t i = 0; i < sections; ++i) {
      uint64_t vsize = 0, va = 0, rawSize = 0, raw = 0;
      const uint64_t s = table + i * 40;
      if (!f.U(s + 8, 4, vsize) || !f.U(s + 12, 4, va) || !f.U(s + 16, 4, rawSize) || !f.U(s + 20, 4, raw)) return false;
      const uint64_t extent = vsize > rawSize ? vsize : rawSize;
      // With a section at address 0x2000 and file offset 0x800, address 0x2010 maps to 0x810. An
      // address beyond the raw size exists only in memory and has no file offset.
      if (rva >= va && rva - va < extent && rva - va < rawSize) {
        offset = raw + (rva - va);
        return f.Has(offset, 1);
      }
    }
    return false;
  };
  uint64_t dir = 0, count = 0, namesRva = 0, names = 0;
  // Offset 24 is the number of names and offset 32 the address of their table, so functions
  // exported by ordinal alone do not appear.
  if (!offsetOf(exportRva, dir) || !f.U(dir + 24, 4, count) || !f.U(dir + 32, 4, namesRva) || count == 0 ||
      !offsetOf(namesRva, names) || !f.Has(names, count * 4))
    return;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t nameRva = 0, at = 0;
    std::string text;
    // A bad name is skipped and the rest are still listed.
    if (f.U(names + i * 4, 4, nameRva) && offsetOf(nameRva, at) && f.Text(at, 4096, text) && !text.empty())
      list.push_back(text);
  }
}

}  // namespace

void ListDLLExports(const std::string& fileName, std::vector<std::string>& list) {
  // Cleared first, so a file that cannot be opened leaves an empty list and not the previous one.
  list.clear();
  TFileMapping* mapping = CreateFileMapping(fileName);
  if (!mapping) return;
  const int64_t size = FileMappingSize(mapping);
  size_t fileBytes = 0;
  // The 64-byte minimum covers the signature and class bytes read directly, as well as the PE
  // header offset at 0x3C.
  void* view = size >= 64 ? MapFileView(mapping, 0, static_cast<size_t>(size), &fileBytes) : nullptr;
  if (view) {
    TBytes f(static_cast<const uint8_t*>(view), fileBytes);
    if (std::memcmp(f.Data, "\x7F" "ELF", 4) == 0) ElfExports(f, list);
    else if (f.Data[0] == 'M' && f.Data[1] == 'Z') PeExports(f, list);
    UnmapFileView(view, static_cast<size_t>(size));
  }
  CloseFileMapping(mapping);
}

}  // namespace kw
