// Program and bank files of VST 2 plugins as a flat list of chunk records, with the
// big-endian and four-character routines they are made of.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace kw {

// The four-character tags of program and bank files, as big-endian integers.
constexpr int32_t kCcnK = 0x43636E4B;  // "CcnK"
constexpr int32_t kFxCk = 0x4678436B;  // "FxCk": a program of parameter values
constexpr int32_t kFPCh = 0x46504368;  // "FPCh": a program as one chunk
constexpr int32_t kFxBk = 0x4678426B;  // "FxBk": a bank of parameter values
constexpr int32_t kFBCh = 0x46424368;  // "FBCh": a bank as one chunk

int32_t ReadBE32(TStream& s);
void WriteBE32(TStream& s, int32_t value);
float ReadBEFloat(TStream& s);
void WriteBEFloat(TStream& s, float value);
std::string ReadFourCC(TStream& s);
// A shorter text leaves the missing low bytes 0.
int32_t FourCCToInt(const std::string& text);
std::string IntToFourCC(int32_t value);

// Little-endian numbers of the plugin state.
int32_t ReadLE32(TStream& s);
int64_t ReadLE64(TStream& s);
void WriteLE32(TStream& s, int32_t value);
void WriteLE64(TStream& s, int64_t value);
float ReadLEFloat(TStream& s);
void WriteLEFloat(TStream& s, float value);
// Bytes from the position to the end of the stream.
int64_t BytesLeft(TStream& s);
// Throws the stream's read error unless count bytes (count > 0) of width each are left; it is
// called before anything a file's count or size asks for is allocated.
void RequireBytes(TStream& s, int64_t count, int64_t width = 1);

struct TVstPresetChunk {
  int32_t ChunkMagic = 0, ByteSize = 0, FxMagic = 0, Version = 0, FxID = 0, FxVersion = 0, Count = 0;
  char Name[28] = {};          // FxCk and FPCh
  uint8_t Future[128] = {};    // FxBk and FBCh
  std::vector<float> Values;   // FxCk
  std::vector<uint8_t> Chunk;  // FPCh and FBCh
};
using TVstPresetChunkList = std::vector<std::unique_ptr<TVstPresetChunk>>;

// Appends the chunks found from the stream's position to its end.
void ReadVstPresetChunks(TStream& s, TVstPresetChunkList& list);
void WriteVstPresetChunks(TStream& s, TVstPresetChunkList& list, bool free);
void FreeVstPresetChunks(TVstPresetChunkList& list);

// Copies a name into a fixed field, cut on a character boundary to leave a closing zero.
void SetFixedName(char* field, size_t fieldSize, const std::string& name);
std::string FixedName(const char* field, size_t fieldSize);

}  // namespace kw
