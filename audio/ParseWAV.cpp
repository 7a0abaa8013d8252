#include "audio/ParseWAV.h"

#include <algorithm>
#include <cstring>

#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "platform/Clipboard.h"
#include "platform/FileMapping.h"

namespace kw {

namespace {

// Lists inside lists are walked too, but only this deep: a damaged file must not exhaust
// the stack.
constexpr int kMaxListDepth = 8;

inline uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

TParseWAV::TParseWAV(TWAVSample* sample, TWAVChunkCallback callback)
    : ParseSample(sample), ParseFormat(sizeof(TWaveFormatExtensible), 0), ChunkCallback(callback) {}

TParseWAV::~TParseWAV() = default;

int TParseWAV::ParseFile(const std::string& fileName) {
  int error = 0;
  TFileMapping* mapping = CreateFileMapping(fileName, &error);
  if (!mapping) return error == kMappingCannotOpen ? kWAVCannotOpen : kWAVCannotMap;
  int64_t size = FileMappingSize(mapping);
  void* view = size > 0 ? MapFileView(mapping, 0, static_cast<size_t>(size)) : nullptr;
  if (!view) {
    CloseFileMapping(mapping);
    return kWAVCannotMap;
  }
  ParseMapping = mapping;
  ParseBase = static_cast<const uint8_t*>(view);
  ParseSize = size;
  int result = Parse();
  UnmapFileView(view, static_cast<size_t>(size));
  if (!KeepMapping) CloseFileMapping(mapping);
  ParseMapping = nullptr;
  ParseBase = nullptr;
  if (ParseSample) ParseSample->StartStreaming();
  return result;
}

int TParseWAV::ParseBuffer(const void* address, int64_t size) {
  if (size <= 0) return kWAVEmptyImage;
  ParseBase = static_cast<const uint8_t*>(address);
  ParseSize = size;
  int result = Parse();
  ParseBase = nullptr;
  return result;
}

int TParseWAV::ParseClipboard() {
  auto block = GetClipboardData(CF_WAVE);
  if (!block) return kWAVNoClipboardData;
  ParseBase = block->data();
  ParseSize = static_cast<int64_t>(block->size());
  int result = Parse();
  ParseBase = nullptr;
  return result;
}

int TParseWAV::Parse() {
  int result = kWAVOk;
  if (ParseSize < 12 || std::memcmp(ParseBase, "RIFF", 4) != 0 || std::memcmp(ParseBase + 8, "WAVE", 4) != 0) {
    result = kWAVNotWave;
  } else {
    ParseState = 0;
    // A RIFF size of 0xFFFFFFF8 (written by streaming recorders) or one past the image means
    // "up to the end".
    uint32_t riffSize = ReadU32(ParseBase + 4);
    int64_t end = int64_t{riffSize} + 8;
    if (riffSize == 0xFFFFFFF8u || end > ParseSize) end = ParseSize;
    result = Walk(12, end, 0);
    if (result == kWAVOk && ParseState != 2) result = kWAVNotWave;
  }
  if (ParseSample) {
    ParseSample->CheckRegions(false, true, kCheckAllRegions);
    ParseSample->ResolveTempo();
  }
  return result;
}

int TParseWAV::Walk(int64_t offset, int64_t end, int depth) {
  while (offset + 8 <= end) {  // an empty last chunk counts too
    const uint32_t id = ReadU32(ParseBase + offset);
    uint32_t size = ReadU32(ParseBase + offset + 4);
    if (id == FourCC("data") && MetadataOnly) size = 0;
    if (size > 0x7FFFFFFFu) break;  // a negative size ends the walk
    const int64_t dataOffset = offset + 8;
    // A size past the end is cut to it: the chunk's handler learns that it was.
    ChunkCut = dataOffset + size > end;
    if (dataOffset + size > end) size = static_cast<uint32_t>(end - dataOffset);
    const uint8_t* data = ParseBase + dataOffset;
    if (id == FourCC("fmt ") && ParseState == 0 && !MetadataOnly) {
      ParseFormat.assign(std::max<size_t>(size, sizeof(TWaveFormatExtensible)), 0);
      std::memcpy(ParseFormat.data(), data, size);
      // The extension size the header claims is always there to read (zero past the chunk).
      const size_t claimed = sizeof(TWaveFormatEx) + reinterpret_cast<const TWaveFormatEx*>(ParseFormat.data())->ExtSize;
      if (claimed > ParseFormat.size()) ParseFormat.resize(claimed, 0);
      ParseState = 1;
    }
    if (ChunkCallback) {
      int result = ChunkCallback(*this, id, data, size);
      if (result != 0) return result;
    }
    if (id == FourCC("LIST") && size >= 4 && depth < kMaxListDepth) {
      const uint32_t outer = ListType;
      ListType = ReadU32(data);
      int result = Walk(dataOffset + 4, dataOffset + size, depth + 1);
      ListType = outer;
      if (result != 0) return result;
    }
    offset = dataOffset + size + ((offset + size) & 1);
  }
  return kWAVOk;
}

}  // namespace kw
