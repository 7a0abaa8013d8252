/*
 * Loads a VST 3 preset into a VST 2 plugin. TVSTPresetFile reads the header and chunk list, and
 * the preset is accepted only if its class ID equals the one GetVST3ClassID obtains for the
 * plugin. Each wanted chunk is then passed on as a TBStream, a read-only window on the file.
 * TVSTPresetFakeComponent stands in for the VST 3 component and turns the state into effSetChunk
 * and effGetChunk calls.
 */
#include "engine/vst/VST3Preset.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "engine/vst/VSTPlugin.h"
#include "engine/vst/VstPresetChunks.h"

namespace kw {

// {C3BF6EA2-3099-4752-9B6B-F9901EE33E9B} in the byte layout of FUID.
const uint8_t kIBStreamIID[16] = {0xA2, 0x6E, 0xBF, 0xC3, 0x99, 0x30, 0x52, 0x47,
                                  0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B};

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller must ensure that pos + 1 lies inside the text. A bad digit makes the whole pair 0
// rather than an error.
uint8_t HexPair(const std::string& text, size_t pos) {
  const int hi = HexDigit(text[pos]), lo = HexDigit(text[pos + 1]);
  return hi < 0 || lo < 0 ? 0 : static_cast<uint8_t>(hi * 16 + lo);
}

// Indexed by TChunkId, so the order must match that enum.
const char* const kChunkIds[] = {"VST3", "Comp", "Cont", "Prog", "Info", "List"};

}  // namespace

bool FUID::FromString(const std::string& text) {
  // Any other length leaves Data as it was.
  if (text.size() != 32) return false;
  // The first three groups are numbers stored little-endian, the last eight bytes in order.
  for (int i = 0; i < 4; ++i) Data[i] = HexPair(text, static_cast<size_t>(6 - 2 * i));
  // The pairs of each group are read backwards. In the first group, C3BF6EA2 is read from position
  // 6 down to 0 and stored as A2 6E BF C3.
  for (int i = 0; i < 2; ++i) Data[4 + i] = HexPair(text, static_cast<size_t>(10 - 2 * i));
  for (int i = 0; i < 2; ++i) Data[6 + i] = HexPair(text, static_cast<size_t>(14 - 2 * i));
  for (int i = 0; i < 8; ++i) Data[8 + i] = HexPair(text, static_cast<size_t>(16 + 2 * i));
  return true;
}

bool FUID::Equals(const uint8_t (&other)[16]) const { return std::memcmp(Data, other, 16) == 0; }
void FUID::CopyTo(uint8_t (&out)[16]) const { std::memcpy(out, Data, 16); }

tresult TBStream::queryInterface(const uint8_t* iid, void** obj) {
  if (iid && std::memcmp(iid, kIBStreamIID, 16) == 0) {
    // The caller receives its own reference and has to release it.
    addRef();
    *obj = static_cast<IBStream*>(this);
    return kVst3ResultOk;
  }
  *obj = nullptr;
  return kVst3ResultFalse;
}

uint32_t TBStream::release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  const uint32_t left = --RefCount;
  if (left == 0) delete this;
  return left;
}

tresult TBStream::read(void* buffer, int32_t count, int32_t* done) {
  if (done) *done = 0;
  if (!Stream) return kVst3NotInitialized;
  // Reads are cut at the end of the window: with Size 100, Position 90 and count 20 only 10 bytes
  // are read, and that still counts as success. At the end, done is 0 and the result is OK.
  const int64_t n = std::min<int64_t>(count, Size - Position);
  if (n <= 0) return kVst3ResultOk;
  // Position counts from the start of the window, so Start is added to reach the place in the
  // file.
  if (Stream->Seek(Start + Position, soBeginning) != Start + Position) return kVst3ResultFalse;
  const int64_t got = std::max<int64_t>(0, Stream->Read(buffer, n));
  Position += got;
  if (!ReadOnly) Stream->Seek(Position, soBeginning);
  if (done) *done = static_cast<int32_t>(got);
  return got == n ? kVst3ResultOk : kVst3ResultFalse;
}

tresult TBStream::write(const void* buffer, int32_t count, int32_t* done) {
  if (done) *done = 0;
  if (ReadOnly) return kVst3NotImplemented;
  if (!Stream) return kVst3NotInitialized;
  // Writes at the underlying stream's own position, then takes Position from it.
  const int64_t wrote = count > 0 ? std::max<int64_t>(0, Stream->Write(buffer, count)) : 0;
  if (done) *done = static_cast<int32_t>(wrote);
  Position = Stream->Position();
  return kVst3ResultOk;
}

tresult TBStream::seek(int64_t pos, int32_t mode, int64_t* result) {
  int64_t p = mode == 0 ? pos : mode == 1 ? Position + pos : Size + pos;
  // A target outside the window is held to its edges: Size 100, Position 90 and a move of +20 from
  // the current position give 100.
  Position = std::clamp<int64_t>(p, 0, std::max<int64_t>(Size, 0));
  if (!ReadOnly && Stream) Stream->Seek(Position, soBeginning);
  if (result) *result = Position;
  return kVst3ResultOk;
}

tresult TBStream::tell(int64_t* pos) {
  if (pos) *pos = Position;
  return kVst3ResultOk;
}

bool ReadRestOfStream(IBStream* stream, std::vector<uint8_t>& out) {
  int64_t start = 0, end = 0;
  // Seeking to the end reveals the length; the old position is restored before reading.
  if (stream->tell(&start) != kVst3ResultOk || stream->seek(0, 2, &end) != kVst3ResultOk) return false;
  stream->seek(start, 0, nullptr);
  // An empty rest succeeds with an empty vector. A rest above INT32_MAX fails, since read takes a
  // 32-bit count.
  if (end <= start || end - start > INT32_MAX) {
    out.clear();
    return end == start;
  }
  out.resize(static_cast<size_t>(end - start));
  int32_t done = 0;
  return stream->read(out.data(), static_cast<int32_t>(out.size()), &done) == kVst3ResultOk &&
         done == static_cast<int32_t>(out.size());
}

bool TVSTPresetFile::ReadChunkList() {
  // Reset first, so a failed read leaves no entries from an earlier one.
  Count = 0;
  if (!Stream || Stream->Seek(0, soBeginning) != 0) return false;
  char magic[4], idText[33] = {};
  uint8_t version[4];
  // The header is 4 bytes of magic, 4 of version, 32 of class ID text and 8 of list offset, 48 in
  // all. The version is read only to move past it.
  if (Stream->Read(magic, 4) != 4 || std::memcmp(magic, "VST3", 4) != 0) return false;
  if (Stream->Read(version, 4) != 4 || Stream->Read(idText, 32) != 32) return false;
  int64_t listOffset = 0;
  try {
    listOffset = ReadLE64(*Stream);
  } catch (const EStreamError&) {
    return false;
  }
  if (listOffset <= 0 || Stream->Seek(listOffset, soBeginning) != listOffset) return false;
  ID.FromString(std::string(idText));
  char list[4];
  if (Stream->Read(list, 4) != 4 || std::memcmp(list, "List", 4) != 0) return false;
  int32_t count = 0;
  try {
    // A negative count becomes 0 and a large one is cut to the size of Entries.
    count = std::clamp(ReadLE32(*Stream), 0, kMaxEntries);
    for (int32_t i = 0; i < count; ++i) {
      TEntry e;
      if (Stream->Read(e.Id, 4) != 4) break;
      e.Offset = ReadLE64(*Stream);
      e.Size = ReadLE64(*Stream);
      // Count grows only after a whole 20-byte entry has been read, so a list that breaks off
      // keeps its complete entries.
      Entries[Count++] = e;
    }
  } catch (const EStreamError&) {
  }
  return Count > 0;
}

int32_t TVSTPresetFile::FindEntry(TChunkId id) const {
  for (int32_t i = 0; i < Count; ++i)
    if (std::memcmp(Entries[i].Id, kChunkIds[id], 4) == 0) return i;
  return -1;
}

template <typename TTake>
bool TVSTPresetFile::LoadChunk(TChunkId id, TTake take) {
  const int32_t index = FindEntry(id);
  if (index < 0) return false;
  // In a file of 1000 bytes, offset 900 with size 200 is refused because only 100 bytes remain.
  // Subtracting the offset, already known to fit, avoids the overflow that adding offset and size
  // could cause.
  const TEntry& e = Entries[index];
  // A window past the end of the file is refused: its reader would size itself on it.
  if (e.Offset < 0 || e.Size < 0 || e.Offset > Stream->Size() || e.Size > Stream->Size() - e.Offset) return false;
  auto* window = new TBStream(Stream, true, e.Offset, e.Size);
  // This reference keeps the window alive until take returns, even if the receiver adds and
  // releases its own.
  window->addRef();
  const tresult r = take(window);
  window->release();
  // A receiver that does not implement the call does not make the preset fail.
  return r == kVst3ResultOk || r == kVst3NotImplemented;
}

bool TVSTPresetFile::LoadComponentState(IComponent* component) {
  return component && LoadChunk(ciComponentState, [component](IBStream* s) { return component->setState(s); });
}

// The controller gets the same chunk as the component, so that it can match its parameters to the
// processor's state.
bool TVSTPresetFile::LoadControllerComponentState(IEditController* controller) {
  return controller &&
         LoadChunk(ciComponentState, [controller](IBStream* s) { return controller->setComponentState(s); });
}

bool TVSTPresetFile::LoadControllerState(IEditController* controller) {
  return controller && LoadChunk(ciControllerState, [controller](IBStream* s) { return controller->setState(s); });
}

tresult TVSTPresetComponentBase::getControllerClassId(uint8_t* classId) {
  std::memcpy(classId, ID.Data, 16);
  return kVst3ResultOk;
}

tresult TVSTPresetFakeComponent::setState(IBStream* state) {
  std::vector<uint8_t> data;
  ReadRestOfStream(state, data);
  // Index 0 stands for the whole bank. The data lives only until this method returns.
  Plugin->Dispatch(effSetChunk, 0, static_cast<intptr_t>(data.size()), data.data());
  return kVst3ResultOk;
}

tresult TVSTPresetFakeComponent::getState(IBStream* state) {
  void* data = nullptr;
  const intptr_t size = Plugin->Dispatch(effGetChunk, 0, 0, &data);
  // The memory belongs to the plugin and is not freed here. The upper bound protects the cast to a
  // 32-bit count below.
  if (size < 1 || !data || size > INT32_MAX) return kVst3ResultFalse;
  int32_t done = 0;
  state->write(data, static_cast<int32_t>(size), &done);
  return kVst3ResultOk;
}

bool LoadVST3PresetStream(TStream* stream, const FUID& classID, IEditController* controller, IComponent* component) {
  TVSTPresetFile file(stream);
  // The class ID is compared before any state is applied, so a preset for another plugin changes
  // nothing. A null component also fails here.
  if (!file.ReadChunkList() || !file.ClassID().Equals(classID) || !file.LoadComponentState(component)) return false;
  if (!controller) return true;
  if (!file.LoadControllerComponentState(controller)) return false;
  // The controller's own state is optional and comes last, after the component state it builds on.
  return !file.HasEntry(TVSTPresetFile::ciControllerState) || file.LoadControllerState(controller);
}

FUID GetVST3ClassID(TVSTPlugin& plugin) {
  FUID id;
  if (plugin.Effect && plugin.Effect->uniqueID != 0) plugin.UniqueID = plugin.Effect->uniqueID;
  uint8_t answer[16] = {};
  // A plugin that knows its VST 3 class ID fills answer and returns non-zero; otherwise an ID is
  // built from its unique ID and name.
  if (plugin.Dispatch(effVendorSpecific, FourCCToInt("stCa"), FourCCToInt("FUID"), answer) != 0) {
    std::memcpy(id.Data, answer, 16);
    return id;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text = "565354";
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(static_cast<uint32_t>(plugin.UniqueID) >> shift) & 15];
  // 6 fixed digits, 8 from the unique ID and 18 from nine name bytes make the 32 that FromString
  // needs. The name "Ab" gives 6162 and then fourteen zeros.
  for (size_t i = 0; i < 9; ++i) {
    const uint8_t c = i < plugin.Name.size() ? static_cast<uint8_t>(std::tolower(static_cast<uint8_t>(plugin.Name[i]))) : 0;
    text += kHex[c >> 4];
    text += kHex[c & 15];
  }
  id.FromString(text);
  return id;
}

void TVSTPlugin::LoadVST3Preset(TStream* stream) {
  if (!stream || !Effect) return;
  const FUID id = GetVST3ClassID(*this);
  TVSTPresetFakeComponent component(this, id);
  // Without a controller, only the component state is loaded.
  LoadVST3PresetStream(stream, id, nullptr, &component);
}

}  // namespace kw
