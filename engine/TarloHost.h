// The host object handed to native plugins: the interface's host record (version, scratch
// buffers) and its operation table. It is made at the engine's start and outlives every
// plugin. The dispatch routine answers the messages about the holder itself (parameter
// count, latency, threading, smart disable, idle mode, names, MIDI input); the operations
// that reach the song, the voices, the samples and the windows answer 0 or do nothing until
// their subsystems fill them in (the channel object, the voices, the mixer window).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/NativePluginApi.h"

namespace kw {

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
  // The general message routine of a plugin's holder (Sender).
  intptr_t Dispatch(intptr_t sender, int32_t id, intptr_t index, intptr_t value);

 private:
  TarloPlugHost Record{};
  std::unique_ptr<float[]> Scratch;
};

extern TTarloHost* PluginHost;
// The shared text answer of the host's messages (260 characters and a terminator).
extern char HostTextBuffer[KW_PLUG_NAME_CHARS];

}  // namespace kw
