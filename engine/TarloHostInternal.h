// Shared by the host object's source files (engine/TarloHost*.cpp): the sender's kinds, the
// shared text answers, the fault guard and the operations kept beside their subjects.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/NativePluginApi.h"

namespace kw {

class TExPlugin;
class TPublicChannel;
class TPluginRack;

namespace hostimpl {

inline TExPlugin* HolderOf(intptr_t sender) { return reinterpret_cast<TExPlugin*>(sender); }
// The sender as a channel of the song's list, or as an effect slot; null when it is not one.
TPublicChannel* ChannelOf(TExPlugin* holder);
TPluginRack* SlotOf(TExPlugin* holder);
// The plugin's text pointer as a string (empty for null).
inline std::string TextOf(intptr_t value) {
  const char* text = reinterpret_cast<const char*>(value);
  return text ? std::string(text) : std::string();
}
// Copies text (cut to size - 1 bytes) with its terminator.
void CopyText(char* buffer, size_t size, const std::string& text);
// HostTextBuffer := text (cut to 260 characters); its address.
intptr_t TextAnswer(const std::string& text);
// HostWideBuffer := text (UTF-8 in, UTF-16 out, cut to 260 code units); its address.
intptr_t WideAnswer(const std::string& text);

// A fault at an operation's boundary: logged the first time for each operation (slot
// number, or 100 + message ID), never again.
void LogHostFaultOnce(int32_t where, const char* what);
// Runs an operation so that no exception leaves it: the fallback answers a fault.
template <class R, class F>
R Guarded(int32_t where, R fallback, F&& operation) noexcept {
  try {
    return operation();
  } catch (const std::exception& e) {
    LogHostFaultOnce(where, e.what());
  } catch (...) {
    LogHostFaultOnce(where, "unknown error");
  }
  return fallback;
}

// Sets LoadingForPlugin (engine/TarloHost.h) while the object lives.
class TPluginLoadScope {
 public:
  TPluginLoadScope();
  ~TPluginLoadScope();
  TPluginLoadScope(const TPluginLoadScope&) = delete;
  TPluginLoadScope& operator=(const TPluginLoadScope&) = delete;
};

// ---- Samples (engine/TarloHostSamples.cpp)
int32_t LoadSampleInto(intptr_t* channel, char* fileName, int32_t flags);
void FreeObject(intptr_t object);
void GetSampleInfo(intptr_t channel, TarloSampleInfo* info);
void GetSampleRegion(intptr_t channel, int32_t index, TarloSampleRegion* region);
// Message 14: the located file (missing files noted unless quiet).
intptr_t LocateFileMessage(const std::string& fileName, bool quiet);

// ---- Song (engine/TarloHostSong.cpp)
// Message 16: bar, step and tick of a tick.
void SplitTickPosition(int32_t tick, int32_t* out);
// Message 17: the note list into the channel's pattern.
void DumpNoteList(TExPlugin* sender, const TarloNoteList* list);
// Messages 36 and 37: the song or play position in a unit, an offset in frames in *value.
void PositionInUnit(bool playClock, int32_t unit, double* value);
// Message 38: the play range in a unit; 1 when the playlist has a time selection.
int32_t PlayRangeInUnit(int32_t unit, double* values);
// Messages 8 and 54: the song's events of a holder's parameters first..last (at most
// 0x7FFF) deleted (links kept), or their stored values turned from integers to floats.
void DeleteParamEvents(TExPlugin* holder, int32_t first, int32_t last);
void ConvertParamEventsToFloat(TExPlugin* holder, int32_t first, int32_t last);

}  // namespace hostimpl
}  // namespace kw
