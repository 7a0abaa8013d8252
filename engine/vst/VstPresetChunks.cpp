/*
 * Converts between streams and lists of VST 2 program and bank records, and supplies the number
 * routines the plugin state uses as well. The integer and float routines all go through two
 * helpers that assemble four bytes in either order, independent of the machine's own. Reading
 * scans for the "CcnK" tag, takes the fixed header and lets FxMagic decide what follows. Writing
 * mirrors that layout from the fields as they stand. Sizes and counts taken from a stream pass
 * RequireBytes before memory is allocated for them.
 */
#include "engine/vst/VstPresetChunks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/CodePage.h"

namespace kw {

namespace {

// The bytes 00 00 01 00 give 256 when read big-endian and 65536 when read little-endian.
uint32_t ReadBytes32(TStream& s, bool bigEndian) {
  uint8_t b[4];
  s.ReadBuffer(b, 4);
  return bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                   : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
}

void WriteBytes32(TStream& s, uint32_t v, bool bigEndian) {
  uint8_t b[4];
  // i counts from the lowest byte, which lands in b[3] for big-endian and b[0] for little-endian.
  for (int i = 0; i < 4; ++i) b[bigEndian ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  s.WriteBuffer(b, 4);
}


void ReadChunkBytes(TStream& s, TVstPresetChunk& c, int64_t size) {
  // A negative size, or one larger than the rest of the stream, throws here before the resize.
  RequireBytes(s, size);
  c.Chunk.resize(static_cast<size_t>(size));
  if (size > 0) s.ReadBuffer(c.Chunk.data(), size);
}

}  // namespace

int32_t ReadBE32(TStream& s) { return static_cast<int32_t>(ReadBytes32(s, true)); }
void WriteBE32(TStream& s, int32_t value) { WriteBytes32(s, static_cast<uint32_t>(value), true); }
float ReadBEFloat(TStream& s) { return std::bit_cast<float>(ReadBytes32(s, true)); }
void WriteBEFloat(TStream& s, float value) { WriteBytes32(s, std::bit_cast<uint32_t>(value), true); }
std::string ReadFourCC(TStream& s) { return IntToFourCC(ReadBE32(s)); }

int32_t FourCCToInt(const std::string& text) {
  uint32_t v = 0;
  // "ab" becomes 0x61620000. The cast to uint8_t keeps characters above 127 from sign-extending
  // over the bytes already shifted in.
  for (size_t i = 0; i < 4; ++i) v = v << 8 | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
  return static_cast<int32_t>(v);
}

std::string IntToFourCC(int32_t value) {
  // The result is always four bytes long, zeros included, so FourCCToInt turns it back into the
  // same value.
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (24 - 8 * i));
  return out;
}

int32_t ReadLE32(TStream& s) { return static_cast<int32_t>(ReadBytes32(s, false)); }
int64_t ReadLE64(TStream& s) {
  // The low half comes first in the stream; separate statements fix the order of the two reads.
  const uint64_t lo = ReadBytes32(s, false);
  const uint64_t hi = ReadBytes32(s, false);
  return static_cast<int64_t>(hi << 32 | lo);
}
void WriteLE32(TStream& s, int32_t value) { WriteBytes32(s, static_cast<uint32_t>(value), false); }
void WriteLE64(TStream& s, int64_t value) {
  WriteBytes32(s, static_cast<uint32_t>(static_cast<uint64_t>(value)), false);
  WriteBytes32(s, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32), false);
}
float ReadLEFloat(TStream& s) { return std::bit_cast<float>(ReadBytes32(s, false)); }
void WriteLEFloat(TStream& s, float value) { WriteBytes32(s, std::bit_cast<uint32_t>(value), false); }

int64_t BytesLeft(TStream& s) { return std::max<int64_t>(0, s.Size() - s.Position()); }

void RequireBytes(TStream& s, int64_t count, int64_t width) {
  // Dividing what is left avoids the overflow that count * width could cause. With 10 bytes left
  // and a width of 4, 2 items pass and 3 throw. A count of 0 passes even at the end.
  if (count < 0 || (count > 0 && count > BytesLeft(s) / width)) throw EStreamError("Stream read error");
}

void SetFixedName(char* field, size_t fieldSize, const std::string& name) {
  std::memset(field, 0, fieldSize);
  const std::string cut = CutUtf8(name, fieldSize - 1);
  std::memcpy(field, cut.data(), cut.size());
}

// A field without a zero byte is taken at its full length, never read past its end.
std::string FixedName(const char* field, size_t fieldSize) { return std::string(field, strnlen(field, fieldSize)); }

void ReadVstPresetChunks(TStream& s, TVstPresetChunkList& list) {
  while (BytesLeft(s) >= 4) {
    if (ReadBE32(s) != kCcnK) continue;  // anything before a chunk is passed over four bytes at a time
    auto c = std::make_unique<TVstPresetChunk>();
    c->ChunkMagic = kCcnK;
    c->ByteSize = ReadBE32(s);
    c->FxMagic = ReadBE32(s);
    // An unknown kind is dropped and the search goes on right behind its tag, so a chunk nested
    // further in can still be found.
    if (c->FxMagic != kFxBk && c->FxMagic != kFxCk && c->FxMagic != kFPCh && c->FxMagic != kFBCh) continue;
    c->Version = ReadBE32(s);
    c->FxID = ReadBE32(s);
    c->FxVersion = ReadBE32(s);
    c->Count = ReadBE32(s);
    // Banks carry 128 reserved bytes where programs carry a 28-byte name. Nothing more is read for
    // FxBk: the program chunks behind it become list entries of their own on later rounds.
    if (c->FxMagic == kFxBk || c->FxMagic == kFBCh) s.ReadBuffer(c->Future, sizeof c->Future);
    else s.ReadBuffer(c->Name, sizeof c->Name);
    if (c->FxMagic == kFxCk) {
      RequireBytes(s, c->Count, 4);
      c->Values.resize(static_cast<size_t>(c->Count));
      for (float& v : c->Values) v = ReadBEFloat(s);
    } else if (c->FxMagic == kFPCh || c->FxMagic == kFBCh) {
      int64_t size = ReadBE32(s);
      // A program chunk with size 0 takes everything up to the end of the stream.
      if (size == 0 && c->FxMagic == kFPCh) size = BytesLeft(s);
      ReadChunkBytes(s, *c, size);
    }
    list.push_back(std::move(c));
  }
}

void WriteVstPresetChunks(TStream& s, TVstPresetChunkList& list, bool free) {
  for (const auto& c : list) {
    if (c->FxMagic != kFxBk && c->FxMagic != kFxCk && c->FxMagic != kFPCh && c->FxMagic != kFBCh) continue;
    // ByteSize and Count go out as stored, so the caller keeps Count equal to the number of
    // Values; the reader relies on it.
    for (int32_t v : {c->ChunkMagic, c->ByteSize, c->FxMagic, c->Version, c->FxID, c->FxVersion, c->Count})
      WriteBE32(s, v);
    if (c->FxMagic == kFxBk || c->FxMagic == kFBCh) s.WriteBuffer(c->Future, sizeof c->Future);
    else s.WriteBuffer(c->Name, sizeof c->Name);
    if (c->FxMagic == kFxCk)
      for (float v : c->Values) WriteBEFloat(s, v);
    if (c->FxMagic == kFPCh || c->FxMagic == kFBCh) {
      WriteBE32(s, static_cast<int32_t>(c->Chunk.size()));
      if (!c->Chunk.empty()) s.WriteBuffer(c->Chunk.data(), static_cast<int64_t>(c->Chunk.size()));
    }
  }
  // Reached only when every write succeeded; if one throws, the list keeps its records.
  if (free) FreeVstPresetChunks(list);
}

void FreeVstPresetChunks(TVstPresetChunkList& list) { list.clear(); }

}  // namespace kw
