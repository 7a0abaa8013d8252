// The host object handed to native plugins: the interface's host record (version, scratch
// buffers) and its operation table. It is made at the engine's start and outlives every
// plugin. The general message routine (Dispatch) and the direct operations reach the
// holders, the song, the voices, the samples and the mixer; what they ask of the windows
// goes through the plugin host hooks (engine/PluginHostHooks.h). No exception leaves an
// operation: a fault is logged once per operation and the operation answers 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/NativePluginApi.h"

namespace kw {

class TExPlugin;

class TTarloHost {
 public:
  TTarloHost();
  ~TTarloHost();
  TTarloHost(const TTarloHost&) = delete;
  TTarloHost& operator=(const TTarloHost&) = delete;

  // The record plugins receive.
  TarloPlugHost* Api() { return &Record; }
  // A plugin's MIDI for the host's output port, at the current render position.
  void MIDIOutToHost(uint32_t message, int32_t renderPosition);
  // The scratch buffers hold max(8192, frames) stereo frames; remade under the pausing lock.
  void SizeScratchBuffers(int32_t frames);
  // The general message routine of a plugin's holder (Sender). Messages that are not
  // offered, and IDs above 61, answer 0.
  intptr_t Dispatch(intptr_t sender, int32_t id, intptr_t index, intptr_t value);

 private:
  intptr_t ParamMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value);
  intptr_t SongMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value);
  intptr_t WindowMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value);
  intptr_t FileMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value);
  intptr_t RoutingMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value);

  TarloPlugHost Record{};
  std::unique_ptr<float[]> Scratch;
};

extern TTarloHost* PluginHost;
// The shared text answers of the host's messages (260 characters and a terminator): 8-bit
// text, and UTF-16 (little-endian) for the song's information texts.
extern char HostTextBuffer[KW_PLUG_NAME_CHARS];
extern char16_t HostWideBuffer[KW_PLUG_NAME_CHARS];
// The answer of message 18: a caption in HostTextBuffer and the menu entry's state.
extern TarloMenuRecord HostMenuRecord;
// Set while a channel loads a file on a plugin's behalf.
extern bool LoadingForPlugin;

}  // namespace kw
