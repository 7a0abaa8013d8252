// The stream device (output kind 0): a looping buffer of two halves played by a device at
// its play cursor, while the stream thread renders the half that just played. Listed,
// opened, set up for the buffer length, started, paused and closed from the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/MixerThread.h"

namespace kw {

extern int32_t DSHalfBytes;    // one half of the stream buffer in bytes
extern int32_t DSBufferBytes;  // both halves
extern int32_t DSNotifyOffset; // bytes the notifications lie after each half's start
extern int32_t DSWriteOffset;  // the half being filled
extern int32_t DSLastHalf;     // the half signalled last
extern int32_t DSBlockAlign;   // bytes of one frame: 4 (16-bit) or 8 (float)

// The stream thread: waits for a half to play out, renders the engine into it.
class TMixerThread_DS : public TMixerThread {
 protected:
  void Execute() override;
};

// The stream devices for the output list (nothing when hosted), under "-DirectSound devices".
void BuildDSDeviceList();
bool DSOpen(std::string& errorText);
void DSSetupStream(bool keep);
void DSStart();
void DSClearBuffer();
// Stops the buffer (the device plays silence), then ends the thread.
void DSStopThread();
void DSClose();
// The pause of PauseOutputAndLock and its resume.
void DSPause();
void DSResume();
// The stream's buffer frames for a requested length: a multiple of 16 (the quotient
// rounded to even), 128 for 112 or less.
int32_t DSBufferFramesFor(int32_t requested);
// Notification i's byte offset in the buffer, -1 when there is none (polling).
int32_t DSNotifyPosition(int32_t i);
// The stream buffer while set up (null otherwise).
class TStreamBuffer;
TStreamBuffer* DSStreamBuffer();
// The running stream thread, null when stopped.
TMixerThread_DS* DSThread();

// The master output converted into a stream half: float copied, else clipped to +-1.0 and
// x 32767 in 16 bits. Clip flags: bit 0 left, bit 1 right (never for float).
int32_t ConvertStreamBlock(float* master, void* out, int32_t frames, bool float32);

}  // namespace kw
