#include "engine/PluginDatabase.h"

#include <algorithm>
#include <cstring>

#include "engine/ExPlugin.h"
#include "engine/NativePlugin.h"
#include "platform/CodePage.h"
#include "song/FileTools.h"
#include "song/ProjectFileLayout.h"

namespace kw {

namespace {

constexpr int32_t kWrapperStateVersion = 8;
// Chunk 2's option bits, and those for a 64-bit module and an entry that is not merged.
constexpr int32_t kWrapperOptions = 0x7908;
constexpr int32_t kOption64Bit = 0x400;
constexpr int32_t kOptionNotMerged = 0x100000;
constexpr int64_t kMaxPiece = 0x7FFFFFFF;
constexpr char kPresetVersion[] = "11.5.5";
constexpr uint16_t kPresetChannels = 2, kPresetPPQ = 48;

void Put32(TStream& s, int32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  s.Write(b, 4);
}
void Put16(TStream& s, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  s.Write(b, 2);
}

void PutChunk(TStream& s, int32_t id, const void* data, int64_t size) {
  Put32(s, id);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
  s.Write(len, 8);
  const auto* p = static_cast<const uint8_t*>(data);
  for (int64_t done = 0; done < size;) {
    const int64_t n = std::min(size - done, kMaxPiece);
    s.Write(p + done, n);
    done += n;
  }
}

void PutText(TStream& s, int32_t id, const std::string& text) {
  const std::string ansi = Utf8ToAnsi(text);
  if (!ansi.empty()) PutChunk(s, id, ansi.data(), static_cast<int64_t>(ansi.size()));
}

// The general plugin class of a kind (0..8); 0 for any other.
int32_t GeneralClass(int32_t kind) {
  static const int32_t kClasses[] = {0, 1, 2, 2, 0, 1, 6, 7, 7};
  return kind >= 0 && kind <= 8 ? kClasses[kind] : 0;
}

}  // namespace

void WriteWrapperState(TStream& stream, const TWrapperLoadInfo& info, bool is64, TStream* state,
                       const std::string& vendor, bool notMerged) {
  Put32(stream, kWrapperStateVersion);
  uint8_t options[25] = {};
  const int32_t none = -1;
  const int32_t bits = kWrapperOptions | (is64 ? kOption64Bit : 0) | (notMerged ? kOptionNotMerged : 0);
  std::memcpy(options + 1, &none, 4);
  std::memcpy(options + 5, &none, 4);
  std::memcpy(options + 9, &bits, 4);
  PutChunk(stream, 2, options, sizeof options);
  uint8_t kind[16] = {};
  std::memcpy(kind, &info.Kind, 4);
  PutChunk(stream, 50, kind, sizeof kind);
  if (info.Kind == pidVSTEffect || info.Kind == pidVSTGenerator) PutChunk(stream, 51, &info.ShellID, 4);
  else if (info.Kind == pidVST3Effect || info.Kind == pidVST3Generator) PutChunk(stream, 52, info.ClassID, 16);
  PutText(stream, 54, info.Name);
  PutText(stream, 55, info.FileName);
  PutText(stream, 56, vendor);
  if (state && state->Size() > 0) {
    const int64_t size = state->Size();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    state->SetPosition(0);
    const int64_t got = state->Read(bytes.data(), size);
    PutChunk(stream, 53, bytes.data(), std::max<int64_t>(got, 0));
  }
}

void BuildWrapperState(TKwPluginInfo& info, const TPluginScanResult& entry) {
  TWrapperLoadInfo load;
  load.Kind = entry.Kind;
  load.Name = entry.Name.substr(0, 260);
  // Only the file's title: the wrapper asks the host to locate it among the plugin folders.
  const std::string& file = entry.Files[entry.Kind == pidVSTEffect || entry.Kind == pidVSTGenerator
                                            ? (entry.Is64Bit && !entry.Files[2].empty() ? 2 : 1)
                                            : (entry.Is64Bit && !entry.Files[4].empty() ? 4 : 3)];
  if (!entry.Merged && !file.empty()) load.FileName = PluginFileTitle(file);
  std::memcpy(load.ClassID, entry.ClassID, 16);
  load.ShellID = entry.Magic;
  TMemoryStream s;
  WriteWrapperState(s, load, entry.Is64Bit, nullptr, entry.Vendor, !entry.Merged);
  info.Name = kWrapperPluginName;
  info.Kind = info.Generator ? pidNativeGenerator : pidNativeEffect;
  info.Data = s.Bytes();
}

void WritePluginPreset(TStream& stream, int32_t format, const TKwPluginInfo& info) {
  TMemoryStream out;
  out.Write(kKwPHeaderMagic, 4);
  Put32(out, 6);
  Put16(out, static_cast<uint16_t>(format));
  Put16(out, kPresetChannels);
  Put16(out, kPresetPPQ);
  out.Write(kKwPDataMagic, 4);
  const int64_t lengthAt = out.Position();
  Put32(out, 0);  // the events' length, known at the end
  TEventsHandler_Write w(out);
  w.WriteText(evVersion, kPresetVersion);
  w.UnicodeText = true;
  if (format == kwpPluginState) {
    w.WriteText(evPluginName, info.Name);
    uint8_t record[52] = {};
    const int32_t general = GeneralClass(info.Kind), flags = info.Generator ? 0x10 : 0;
    std::memcpy(record + 8, &general, 4);
    std::memcpy(record + 16, &flags, 4);
    w.WriteData(evPluginRecord, record, sizeof record);
    if (info.Name2 != info.Name) w.WriteText(evHolderName, info.Name2);
    // A native plugin's preset holds an empty state event: present, with no bytes.
    static const uint8_t kNone = 0;
    if (info.Kind == pidNativeEffect || info.Kind == pidNativeGenerator)
      w.WriteData(evPluginState, info.Data.empty() ? &kNone : info.Data.data(), info.Data.size());
  }
  const int64_t end = out.Position();
  out.SetPosition(lengthAt);
  Put32(out, static_cast<int32_t>(end - lengthAt - 4));
  out.SetPosition(end);
  stream.Write(out.Memory(), out.Size());
}

}  // namespace kw
