// The offline renderer's side of every sub-block: the output hook that converts and writes
// the master's and the recording tracks' frames, the render thread's loop, the MIDI that
// plugins send and the slice markers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/SmpLoader_Ogg.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/SysTools.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/OfflineRender.h"
#include "engine/RenderSession.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "platform/ThreadPriority.h"
#include "song/SongClock.h"

namespace kw {

namespace {

std::mutex gFailureLock;

void WriteTo(TStream& stream, const void* data, int64_t bytes, int32_t track) {
  const int64_t room = TakeRecordingRoom(track, bytes);
  if (room > 0 && stream.Write(data, room) != room)
    RenderWriteFailed("Stream write error (" + FXTracks[track].RecFileName + ")");
  // A file at the WAV format's limit takes no more: the render ends and says why.
  if (room < bytes) {
    RenderWriteFailed(RecordingLimitError(track));
    RenderState = -1;
  }
}

// The sub-block in the track's file format.
void WriteFrames(TFXTrack& t, TRenderTrack& r, int32_t track, const float* src, int32_t n) {
  if (!t.RecStream) return;
  if (t.RecFormat == 0) {
    WriteTo(*t.RecStream, r.Copy16.data(), int64_t(n) * 4, track);
    return;
  }
  float* out = r.Scratch.data() + r.Scratch.size() / 2;
  WriteTo(*t.RecStream, out, ConvertRecordingFrames(src, out, n, t.RecFormat), track);
}

void EncodeMP3(const int16_t* values, int32_t n) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
  uint32_t left = static_cast<uint32_t>(n) * 4;
  const uint32_t size = static_cast<uint32_t>(Session.MP3Input.size());
  while (left > 0) {
    const uint32_t take = std::min(left, size - Session.MP3InputFill);
    std::memcpy(Session.MP3Input.data() + Session.MP3InputFill, bytes, take);
    Session.MP3InputFill += take;
    bytes += take;
    left -= take;
    if (Session.MP3InputFill < size) break;
    uint32_t made = 0;
    if (beEncodeChunk(Session.Lame, Session.ChunkValues, reinterpret_cast<const int16_t*>(Session.MP3Input.data()),
                      Session.MP3Output.data(), &made) != kLameOk)
      RenderWriteFailed("MP3 encoding failed");
    else if (made > 0 && Session.MP3File->Write(Session.MP3Output.data(), made) != made)
      RenderWriteFailed("Stream write error (" + Session.MP3FileName + ")");
    Session.MP3InputFill = 0;
  }
}

// A left remainder after the song stopped waits for its voices to end, but not for ever: it
// ends once the master has been silent for a while or the longest tail has passed, whichever
// comes first. The frames of this sub-block the master still writes.
int32_t BoundLeftRemainder(const float* master, int32_t n) {
  const int64_t room = Session.MaxTailFrames - Session.LeftFrames;
  if (room <= n) {
    n = static_cast<int32_t>(std::max<int64_t>(room, 0));
    Session.TailCut = TTailCut::Longest;
    RenderState = 2;
  }
  Session.LeftFrames += n;
  Session.SilentFrames = AllSilent(master, n) ? Session.SilentFrames + n : 0;
  if (RenderState == 1 && Session.SilentFrames >= Session.SilentTailFrames) {
    Session.TailCut = TTailCut::Silent;
    RenderState = 2;
  }
  return n;
}

bool TailsLeft() {
  int64_t sum = 0;
  for (const TRenderTrack& r : Session.Tracks) sum += r.Tail;
  return sum > 0;
}

}  // namespace

void RenderWriteFailed(const std::string& text) {
  std::lock_guard<std::mutex> lock(gFailureLock);
  if (Session.Failure.empty()) Session.Failure = text;
}

void WriteRenderOutput(int32_t track) {
  TFXTrack& t = FXTracks[track];
  TRenderTrack& r = Session.Tracks[track];
  int32_t n = BlockFrames;
  const bool active = track == 0 || t.HasSignal;
  float* src = t.Buffer;
  if (track == 0) {
    MasterPostProcessBuffer(src);  // the master's own hook: its gain ramp, once
  } else if (active) {
    src = r.Scratch.data();
    std::copy(t.Buffer, t.Buffer + 2 * n, src);
    MasterPostProcessBuffer(src);
  } else {
    src = r.Scratch.data();
    std::fill(src, src + 2 * n, 0.0f);
  }
  auto defaultHook = [&] {
    if (track != 0 && r.DefaultHook) r.DefaultHook(track);
  };
  if (RenderState <= 0 || !r.Writes) return defaultHook();
  if (r.Skip > 0) {
    const int32_t skipped = std::min(r.Skip, n);
    r.Skip -= skipped;
    if (skipped == n) return defaultHook();
    src += 2 * skipped;
    n -= skipped;
  }
  if (RenderState >= 2) {
    n = std::min(n, r.Tail);
    r.Tail -= n;
    if (n <= 0) {
      if (!TailsLeft()) RenderState = -1;
      return defaultHook();
    }
  }
  if (track == 0 && RenderState == 1 && OfflineEndMode == 1 && PlayState == 0) {
    n = BoundLeftRemainder(src, n);
    if (n <= 0) return defaultHook();
  }
  if (r.PendingSilence >= 0) {
    if (!active) {
      r.PendingSilence += n;
      return defaultHook();
    }
    // The silence before the track first sounded, written in pieces of at most 1024 bytes.
    static const uint8_t kZeros[1024] = {};
    int64_t bytes = int64_t(r.PendingSilence) * t.RecFrameBytes;
    for (; bytes > 0 && t.RecStream; bytes -= 1024) WriteTo(*t.RecStream, kZeros, std::min<int64_t>(bytes, 1024), track);
    r.PendingSilence = -1;
  }
  // 16-bit values for a 16-bit file and the MP3 encoder (dithered when chosen, else limited
  // to +-1.0 and rounded), made only when one of them takes them.
  if ((t.RecStream && t.RecFormat == 0) || (track == 0 && Session.Lame)) {
    if (r.Dither) DitherTo16(*r.Dither, src, r.Copy16.data(), n);
    else ConvertRecordingFrames(src, r.Copy16.data(), n, 0);
  }
  WriteFrames(t, r, track, src, n);
  if (track == 0) {
    if (Session.Lame) EncodeMP3(r.Copy16.data(), n);
    if (Session.Ogg && !OggWriterEncode(Session.Ogg, src, n)) RenderWriteFailed("Ogg Vorbis encoding failed");
    RenderedFrames += n;
    if (PlayState == 1) RenderedSongFrames += n;
  }
  defaultHook();
}

void DitherTo16(TDitherState& state, const float* source, int16_t* target, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) {
      double (&e)[2] = state.Errors[c];
      const uint32_t r = state.Random.Next() >> 1;  // 0..2147483647
      const double value = 32767.0 * source[2 * i + c] + (2 * e[0] - e[1]) * 0.5;
      const double noise = (double(r) - double(state.Last[c])) * 4.656613e-10;
      const double out = std::clamp(std::floor(0.5 + value + noise), -32768.0, 32767.0);
      state.Last[c] = r;
      e[1] = e[0];
      e[0] = value - out;
      target[2 * i + c] = static_cast<int16_t>(out);
    }
}

void RenderLoop() {
  ResetFPU();
  SetSSEFlushToZero();
  // Only this thread steps back for other programs; the process keeps its priority.
  if (Session.Choices.Background) SetCurrentThreadBelowNormal();
  for (uint32_t pass = 1; RenderState >= 0; ++pass) {
    if ((pass & 15) == 0) std::this_thread::yield();
    TMixerLockScope lock;
    if (Session.AbortRequested) {
      RenderState = -1;
      break;
    }
    const int32_t start = SampleCounter;
    RenderSongBlock(SampleCounter + EngineBlockFrames);
    if (pass == 1) Session.Times.FirstBlock = std::chrono::steady_clock::now();
    const int64_t done = static_cast<uint32_t>(SampleCounter) - static_cast<uint32_t>(start);
    if (MixBufferBase) std::fill(MixBufferBase, MixBufferBase + 2 * std::min<int64_t>(done, MasterBufferFrames()), 0.0f);
  }
  Session.Times.End = std::chrono::steady_clock::now();
}

bool RenderMIDIOut(const TDSPPlugin* sender, uint32_t message) {
  if (!RenderingToFile) return false;
  // While rendering to a file no MIDI goes to the ports or the host; only the MIDI file
  // takes it, once writing has begun.
  if (RenderMIDI < 2 || !Session.Midi) return true;
  for (auto& [holder, midiTrack] : Session.MidiTracks) {
    if (holder != sender) continue;
    const uint8_t status = message & 0xFF;
    if (status < 0x80 || status >= 0xF0) return true;  // only channel messages have a place
    std::lock_guard<std::mutex> lock(Session.Midi->Lock);
    auto* c = static_cast<TChannelEvent*>(midiTrack->AddEvent(mekChannel));
    if (!c) return true;
    c->Time = std::max(0, EngineTick - Session.MidiOriginTick);
    c->Status = status & 0xF0;
    c->Channel = status & 0x0F;
    c->Data1 = (message >> 8) & 0x7F;
    c->Data2 = (message >> 16) & 0x7F;
    c->DataCount = c->Status == 0xC0 || c->Status == 0xD0 ? 1 : 2;
    return true;
  }
  return true;
}

void AddSliceMarker(const std::string& name, const char* kind) {
  if (!RenderingOffline || RenderState != 1) return;
  const uint32_t position = static_cast<uint32_t>(BlockStartPos) - static_cast<uint32_t>(RenderStartFrame);
  if (!SliceMarkers.empty()) {
    TSliceMarker& last = SliceMarkers.back();
    if (last.Position == position && last.IsKind(kind)) {
      const std::string add = last.Name.size() > 23 ? " + ..." : " + " + name;
      if (last.Name.find(add) == std::string::npos) last.Name += add;
      return;
    }
  }
  TSliceMarker m;
  m.Position = position;
  m.Name = name;
  std::memcpy(m.Kind, kind, 4);
  SliceMarkers.push_back(m);
}

}  // namespace kw
