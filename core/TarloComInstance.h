// Public interface of libKwEngine.so for its callers: the launcher, plugin shells and the
// test host. This header includes nothing of the engine and is the whole binary contract.
//
// Layout (x86-64, Itanium C++ ABI, natural widths):
//
//   THostRecord (48 bytes, owned by the caller)
//     offset  0  pointer   virtual table: slot 0 Notify, slot 1 MIDIOut
//     offset  8  int32     Version           must be 0
//     offset 12  uint32    Flags             bit 0 hosted, bit 1 plugin version,
//                                            bit 2 no splash window, bit 3 no start sound
//     offset 16  uintptr   HostWindow        hosted: the owner window handle
//     offset 24  char*     HostName          zero-terminated, may be null
//     offset 32  char*     PluginDeviceName  zero-terminated, may be null
//     offset 40  char*     MIDIOutName       zero-terminated, may be null
//
//   TTarloComInstance (owned by the engine; freed by its Release)
//     offset  0  pointer   virtual table: the 19 operations below, in slot order
//     offset  8  uint8[16] MIDIChannelMap    song channel for each MIDI channel 0..15
//
// Neither class has a virtual destructor, so the slot numbers are exactly the declaration
// order. Text parameters and the texts handed to the host (file names, channel names,
// hints) are zero-terminated UTF-8.
//
// Threads. Hosted, the engine runs a GUI thread of its own: CreateTarloInstance starts it
// and makes the windows on it, and Release ends it. The calls of the host's GUI thread
// (slots 0 to 8 and 18) are carried out on the engine's GUI thread while the caller waits;
// a caller that holds the mixer lock (LockMixer, or an audio block begun on that thread)
// gets the call's failure result instead, since the engine's GUI thread may be waiting for
// that lock. Notify is called on the engine's GUI thread. Slots 9 to 17 run on the calling
// thread and hand GUI work over without waiting for it.
//
// Errors. No call lets an error out: each answers with its failure result (0, false, or
// nothing done), and every lock it took is given back. LockMixer and UnlockMixer pair per
// thread; an unlock without a lock, or an EndAudioBlock without a block begun on that thread,
// does nothing.
#pragma once

#include <cstdint>

// Result codes of CreateTarloInstance.
enum : int32_t {
  kTarloStarted = 0,          // standalone: the program has ended; hosted: instance is valid
  kTarloNotStarted = 1,       // processor not supported, or a setup switch was run
  kTarloAlreadyRunning = 3,   // an instance exists in this process, or the file was handed off
  kTarloVersionMismatch = 4,  // THostRecord::Version is not 0
  kTarloRenderFailed = 5,     // standalone: the program has ended; a "/R" render failed or was aborted
};

// Bits of THostRecord::Flags.
enum : uint32_t {
  kHostFlagHosted = 1u << 0,
  kHostFlagPluginVersion = 1u << 1,
  kHostFlagNoSplash = 1u << 2,
  kHostFlagNoStartSound = 1u << 3,
};

// The record a caller fills and passes to CreateTarloInstance. The engine keeps the pointer
// for its lifetime and calls the two operations.
class THostRecord {
 public:
  // kind 1, a 0, b visible: the main window was shown (1) or hidden (0);
  // kind 0, 0, 0: the channel list changed. The result is ignored.
  virtual int32_t Notify(int32_t kind, int32_t a, int32_t b) = 0;
  // A short MIDI message (status, data 1, data 2 packed low byte first) for the host, at a
  // frame offset inside the current host audio block.
  virtual void MIDIOut(uint32_t message, int32_t frameOffset) = 0;

  int32_t Version = 0;
  uint32_t Flags = 0;
  uintptr_t HostWindow = 0;
  const char* HostName = nullptr;
  const char* PluginDeviceName = nullptr;
  const char* MIDIOutName = nullptr;

 protected:
  ~THostRecord() = default;
};

// The stream through which StreamProject loads and saves a project: the host's own storage.
// Read and Write return the number of bytes moved (0 at the end, 0 or less on failure).
// A load takes the whole stream from its position to the end the stream reports (at most
// 1 GiB) before the song is touched: a stream that delivers less leaves the song as it was.
class IHostStream {
 public:
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end; returns the new
  // position or -1 on failure.
  virtual int64_t Seek(int64_t offset, int32_t origin) = 0;

 protected:
  ~IHostStream() = default;
};

// The engine instance handed to the caller. Slots 0 to 8 and 18 belong to the caller's GUI
// thread; slots 9 to 17 may come from its audio thread.
class TTarloComInstance {
 public:
  virtual void Release() = 0;                                                     // 0
  // Kind 1, the host's block size, takes 0 to 65536 frames; a larger one is refused.
  virtual int32_t SetOption(int32_t kind, int32_t reserved, int32_t value) = 0;   // 1
  virtual void ShowHintAtCursor() = 0;                                            // 2
  virtual bool ShowMainWindow(int32_t kind) = 0;                                  // 3
  virtual bool OpenFile(const char* fileName, int32_t flags) = 0;                 // 4
  virtual void StreamProject(IHostStream* stream, int32_t save) = 0;              // 5
  virtual bool FileCommand(const char* fileName, int32_t option) = 0;             // 6
  virtual int32_t Transport(int32_t eventID, int32_t value, int32_t flags) = 0;   // 7
  // Copies the channel's name (at most 255 bytes of UTF-8, never a character cut in two,
  // and a zero) into dest, which holds at least 256 bytes.
  virtual void GetChannelName(int32_t kind, int32_t index, int32_t reserved, char* dest) = 0;  // 8
  virtual void HostMIDI(uint32_t message) = 0;                                    // 9
  virtual void SetHostValue(int32_t value) = 0;                                   // 10
  virtual void SyncPosition(double beats, int32_t value, int32_t flags) = 0;      // 11
  virtual void SetTempo(float tempo) = 0;                                         // 12
  virtual void Render(int32_t frameCount) = 0;                                    // 13
  // buffers: 32-bit float buffers; interleaved, buffer p is stereo port p, otherwise port p
  // is buffers 2p (left) and 2p + 1 (right). hostTime is in nanoseconds when flags bit 0
  // (a time that is not a number, or out of range, is not taken). Render and EndAudioBlock
  // keep to the ports, the layout and the frame count the block began with, whatever
  // SetOption says meanwhile.
  virtual void BeginAudioBlock(float** buffers, double hostTime, int32_t frameCount,
                               int32_t flags) = 0;                                // 14
  virtual void EndAudioBlock() = 0;                                               // 15
  virtual void LockMixer() = 0;                                                   // 16
  virtual void UnlockMixer() = 0;                                                 // 17
  virtual bool IsProjectFile(const char* fileName) = 0;                           // 18

  uint8_t MIDIChannelMap[16];

 protected:
  TTarloComInstance() {
    for (int i = 0; i < 16; ++i) MIDIChannelMap[i] = static_cast<uint8_t>(i);
  }
  ~TTarloComInstance() = default;
};

extern "C" {
// Starts the engine. *instance is set to null first and receives the engine instance only
// when the result is kTarloStarted.
typedef int32_t (*TCreateTarloInstanceProc)(THostRecord* host, TTarloComInstance** instance);
__attribute__((visibility("default"))) int32_t CreateTarloInstance(THostRecord* host,
                                                                   TTarloComInstance** instance);
}
