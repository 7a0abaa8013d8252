// The host's sample operations: loading a file into a channel (a song channel, or one the
// host makes for the plugin), a channel's sample data and information, its regions, and
// the file look-up of message 14.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "engine/Channel.h"
#include "engine/EngineServices.h"
#include "engine/FileLocator.h"
#include "engine/PluginHostHooks.h"
#include "engine/TarloHost.h"
#include "engine/TarloHostInternal.h"

namespace kw::hostimpl {

namespace {

// The channels the host made for plugins (slot 13): only these are freed by slot 15.
std::mutex MadeChannelsLock;
// Owns the channels. Growing or erasing moves only the pointers, so the addresses handed to
// plugins stay valid until FreeObject.
std::vector<std::unique_ptr<TChannel>> MadeChannels;

// Handles are TDSPPlugin addresses, so they must be cast back to that same type before the dynamic
// cast. Zero, or a plugin that is not a channel, gives null.
TChannel* ChannelObject(intptr_t channel) {
  return channel ? dynamic_cast<TChannel*>(reinterpret_cast<TDSPPlugin*>(channel)) : nullptr;
}

TChannel* MakeChannel() {
  std::lock_guard lock(MadeChannelsLock);
  MadeChannels.push_back(std::make_unique<TChannel>());
  return MadeChannels.back().get();
}

// The file a stored name stands for (moved files, aliases, the project's folder), empty
// when it is not found.
std::string LocateSampleFile(const std::string& fileName) {
  if (fileName.empty()) return {};
  std::string found = LocateFile(fileName);
  std::error_code ec;
  // A folder or a failed check counts as not found; the error code keeps the check from throwing.
  return std::filesystem::is_regular_file(found, ec) ? found : std::string();
}

// The record's defaults: no sample.
TarloSampleInfo DefaultSampleInfo(int32_t size) {
  TarloSampleInfo d{};
  d.Size = size;
  d.Data = nullptr;
  d.LoopStart = -1;
  d.LoopEnd = 0x7FFFFFFF;
  d.RateFactor = 1.0;
  d.Channels = 2;
  d.SampleType = 0;
  return d;
}

// Copies no more than the record's own size says it holds.
void WriteSampleInfo(TarloSampleInfo* info, const TarloSampleInfo& source) {
  // The Size field itself is never written. A Size of 20 copies 16 bytes from offset 4, and a Size
  // of 4 or less, negatives included, copies nothing.
  const int32_t size = std::min<int32_t>(info->Size, KW_SAMPLE_INFO_SIZE);
  if (size > static_cast<int32_t>(sizeof info->Size))
    std::memcpy(reinterpret_cast<char*>(info) + sizeof info->Size, reinterpret_cast<const char*>(&source) + sizeof info->Size,
                static_cast<size_t>(size) - sizeof info->Size);
}

}  // namespace

intptr_t LocateFileMessage(const std::string& fileName, bool quiet) {
  const std::string found = LocateSampleFile(fileName);
  if (found.empty() && !fileName.empty() && !quiet) NoteMissingSample(fileName);
  return TextAnswer(found);
}

// Flag 4 only asks for the current file name and loads nothing. Flags 1 and 4 write to fileName,
// which must therefore hold KW_PLUG_NAME_CHARS bytes. After a load the answer is 1, whatever
// LoadFile made of the file.
int32_t LoadSampleInto(intptr_t* channel, char* fileName, int32_t flags) {
  if (!channel || !fileName) return 0;
  TChannel* c = ChannelObject(*channel);
  if (flags & 4) {
    CopyText(fileName, KW_PLUG_NAME_CHARS, c && c->Sample ? c->Sample->FileName : std::string());
    return 0;
  }
  std::string name(fileName, strnlen(fileName, KW_PLUG_NAME_CHARS - 1));
  if (!name.empty()) {
    const std::string found = LocateSampleFile(name);
    // A name that cannot be located is kept as given for the dialog or the load.
    if (!found.empty()) name = found;
  }
  TPluginLoadScope loading;
  if (flags & 1) {
    // Asked before a channel is made, so a cancelled dialog leaves neither a new channel nor a
    // changed handle.
    if (!PluginHostHooks().OpenSampleDialog(name)) return 0;
    CopyText(fileName, KW_PLUG_NAME_CHARS, name);
  }
  if (!c) {
    c = MakeChannel();
    *channel = reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(c));
  }
  // Set before LoadFile, so that the load already follows it.
  c->Sample->ResampleToMixRate = (flags & 8) == 0;
  c->LoadFile(name, 0);
  // A sample the plugin owns is tied to no file.
  if (flags & 2) c->Sample->FileName = "-";
  return 1;
}

void FreeObject(intptr_t object) {
  // Declared outside the locked block, so the channel is destroyed after the lock is released.
  // Channels of the song are not in the list and are left alone.
  std::unique_ptr<TChannel> freed;
  {
    std::lock_guard lock(MadeChannelsLock);
    TChannel* c = ChannelObject(object);
    auto it = std::find_if(MadeChannels.begin(), MadeChannels.end(), [c](const auto& p) { return p.get() == c; });
    if (it == MadeChannels.end()) return;
    freed = std::move(*it);
    MadeChannels.erase(it);
  }
}

void GetSampleInfo(intptr_t channel, TarloSampleInfo* info) {
  if (!info) return;
  const int32_t size = info->Size;
  TChannel* c = ChannelObject(channel);
  TWAVSample* s = c && c->Sample ? c->Sample.get() : nullptr;
  if (!s || (size != KW_SAMPLE_INFO_SIZE && size != KW_SAMPLE_INFO_SHORT_SIZE)) {
    WriteSampleInfo(info, DefaultSampleInfo(size));
    return;
  }
  // Only the full record is read for a wanted format; the short one gets 2 channels and type 0.
  const bool full = size == KW_SAMPLE_INFO_SIZE;
  int32_t channels = full ? info->Channels : 2;
  int32_t type = full ? info->SampleType : 0;
  TarloSampleInfo r = DefaultSampleInfo(size);
  {
    // Held over both the conversion and the reading, so the mixer does not meet a half-converted
    // sample and pointer, length and format agree.
    TMixerLockScope mixer;
    if (!s->IsInMemory()) s->LoadMappedData();
    // A negative request keeps the sample's own format; others are clamped, so 5 channels become
    // 2. The conversion changes the channel's sample itself, not a copy.
    channels = channels < 0 ? s->Channels : std::clamp(channels, 1, 2);
    type = type < 0 ? s->SampleType : std::clamp(type, 0, 2);
    if (s->Length > 0 && (channels != s->Channels || type != s->SampleType))
      s->ConvertFormat(static_cast<uint8_t>(channels), static_cast<uint8_t>(type), false, false);
    r.Data = s->Data;
    r.Length = s->Length;
    r.TrimmedLength = s->TrimmedLength;
    r.LoopStart = s->Loop.RegionStart >= 0 ? s->Loop.RegionStart : -1;
    r.LoopEnd = s->Loop.RegionStart >= 0 ? s->Loop.RegionEnd : 0x7FFFFFFF;
    // A sample at 88200 with a mixing rate of 44100 gives 2.
    r.RateFactor = MixingRate > 0 ? s->SampleRate / MixingRate : 1.0;
    r.RegionCount = static_cast<int32_t>(s->Regions.size());
    double beats = 0, tempo = s->Tempo;
    s->SolveBeatsOrTempo(beats, tempo, s->Length);
    r.Beats = static_cast<float>(beats);
    r.Tempo = static_cast<float>(tempo);
    r.Channels = s->Channels;
    r.SampleType = s->SampleType;
  }
  WriteSampleInfo(info, r);
}

void GetSampleRegion(intptr_t channel, int32_t index, TarloSampleRegion* region) {
  if (!region) return;
  TChannel* c = ChannelObject(channel);
  // A bad index or a channel without a sample leaves the record as it was.
  if (!c || !c->Sample || index < 0 || static_cast<size_t>(index) >= c->Sample->Regions.size()) return;
  const TWAVRegion& g = c->Sample->Regions[static_cast<size_t>(index)];
  region->Start = g.RegionStart;
  region->End = g.RegionEnd;
  CopyText(region->Name, sizeof region->Name, g.RegionName);
  CopyText(region->Info, sizeof region->Info, g.RegionInfo);
  region->Value = static_cast<float>(g.RegionValue);
  region->KeyNum = g.TriggerNote;
}

}  // namespace kw::hostimpl
