#include "app/TarloInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "app/EngineGUIThread.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "core/SysTools.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/HostDevice.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/PluginHostHooks.h"
#include "engine/TransportHooks.h"
#include "engine/SongPlayback.h"
#include "core/TitleWindow.h"
#include "gui/base/DragThumbForm.h"
#include "gui/base/TitleThumbPresenter.h"
#include "gui/base/IStreamToStream.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"
#include "platform/X11Backend.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "ui/main/ProgramWindows.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {

namespace {

// The current host block as BeginAudioBlock found it. Render and EndAudioBlock keep to it,
// whatever the host's options say meanwhile.
struct THostBlock {
  std::thread::id Owner;  // the thread that began it and holds the mixer lock for it
  float** Buffers = nullptr;
  int32_t Frames = 0;
  int32_t Ports = 0;
  bool Interleaved = false;
};

// The one record of the open host block. Its lock discipline: the record is read and written
// only by a thread that holds the mixer lock. Begin takes the lock and keeps it until End, so
// the thread with an open block is the only one that may hold the lock meanwhile; every other
// caller asks first whether it holds the lock itself and otherwise never looks at the record.
class THostBlockRecord {
 public:
  // Takes the mixer lock for the calling thread, held until End, and records the block.
  void Begin(float** buffers, int32_t frames, int32_t ports, bool interleaved) {
    kw::LockMixer();
    Block = THostBlock{std::this_thread::get_id(), buffers, frames, ports, interleaved};
    Open = true;
  }
  // Whether the calling thread has a block open (and so holds the mixer lock for it).
  bool OpenHere() const { return MixerLockHeldHere() && Open && Block.Owner == std::this_thread::get_id(); }
  // The calling thread's open block; only while OpenHere.
  const THostBlock& Here() const { return Block; }
  // Ends the calling thread's block, if it has one, and gives back the mixer lock it held for it.
  void EndHere() {
    if (!OpenHere()) return;
    Open = false;
    Block = THostBlock();
    DisconnectHostOutputs();
    kw::UnlockMixer();
  }

 private:
  bool Open = false;
  THostBlock Block;
};
THostBlockRecord gBlock;

// Levels of the mixer lock the calling host thread took through LockMixer.
thread_local int tHostLocks = 0;

void LogFailure(const char* operation) {
  try {
    std::string what = "unknown error";
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    AddDebugLogLine(std::string("Host call ") + operation + " failed: " + what);
  } catch (...) {
  }
}

// Runs an operation's body so that nothing it raises reaches the host: an error gives the
// operation's failure result, and the scoped guards inside have released what they took.
template <class R, class F>
R Guarded(const char* operation, R failure, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    LogFailure(operation);
    return failure;
  }
}

template <class F>
void Guarded(const char* operation, F&& body) noexcept {
  Guarded(operation, 0, [&] {
    body();
    return 0;
  });
}

// An operation of the GUI thread (slots 0 to 8 and 18), run there and guarded.
template <class R, class F>
R OnGUIThread(const char* operation, R failure, F&& body) noexcept {
  R result = failure;
  try {
    if (!RunOnGUIThread([&] { result = Guarded(operation, failure, body); })) return failure;
  } catch (...) {
    LogFailure(operation);
    return failure;
  }
  return result;
}

template <class F>
void OnGUIThread(const char* operation, F&& body) noexcept {
  OnGUIThread(operation, 0, [&] {
    body();
    return 0;
  });
}

// The host's play state or position, kind 8 or 9 of the main window's updates. From the
// host's GUI thread it applies before the call returns, sent to the engine's GUI thread, so
// the host's next audio block already plays from there; from its audio thread (or while the
// caller holds the mixer lock) it is queued for the GUI loop, as the audio thread must not wait.
void ApplyHostUpdate(TRefresh kind) {
  if (IsHostGUIThread() && RunOnGUIThread([kind] { RunDeferredUpdate(static_cast<int32_t>(kind)); })) return;
  RunOrRequestGUIUpdate(kind);
}

// The wrapping distance from the block's first sample to the engine's sample counter.
int64_t FramesIntoBlock() {
  return static_cast<uint32_t>(static_cast<uint32_t>(SampleCounter) - static_cast<uint32_t>(BlockStartSample.load()));
}

// Points the tracks' host inputs and the mapped tracks' outputs at the block's buffers; the
// block's frames of every port are zeroed. Only ports the host said it has are ever touched.
void ConnectBlockBuffers() {
  const THostBlock& block = gBlock.Here();
  float** buffers = block.Buffers;
  const int32_t ports = block.Ports;
  for (auto& track : FXTracks) {
    if (track.HostInput < 0) continue;
    const int32_t port = track.HostInput / 2;
    if (port >= ports) {
      track.InputLeft = track.InputRight = nullptr;
    } else if (block.Interleaved) {
      track.InputLeft = buffers[port];
      track.InputRight = nullptr;
    } else {
      track.InputLeft = buffers[port * 2];
      track.InputRight = buffers[port * 2 + 1];
    }
  }
  ConnectHostOutputs(buffers, block.Frames, ports, block.Interleaved);
}

// The block's time stamp in ms: the host's time when it gives one in nanoseconds, else the
// clock. A time that is not a number or too large for the counter is not taken.
uint32_t BlockTimeMs(double hostTime, int32_t flags) {
  if (HostTimeMode != 0 && (flags & 1)) {
    const double ms = std::nearbyint(hostTime / 1000000.0);
    if (std::isfinite(ms) && std::fabs(ms) < 9.0e18) return static_cast<uint32_t>(static_cast<int64_t>(ms));
  }
  return TimeGetTime();
}

}  // namespace

void TTarloInstance::Release() {
  // A host that still holds the mixer lock or an audio block on this thread gives them up:
  // after Release nothing may stay held.
  Guarded("Release", [] {
    gBlock.EndHere();
    for (; tHostLocks > 0; --tHostLocks) kw::UnlockMixer();
    RunOnGUIThread([] {
      try {
        ShutDownProgram();
      } catch (...) {
        LogFailure("Release");
      }
      // A title window still fading stops painting before what its paint thread reads goes.
      if (TDragThumbForm* title = TitleThumbPresenter().Image()) title->StopThread();
      RemoveProgramWindows();
      x11::Uninstall();  // the display goes with the windows
      QuitEngineGUIThread();
    });
    JoinEngineGUIThread();
  });
  if (EngineInstance == this) EngineInstance = nullptr;
  delete this;
}

int32_t TTarloInstance::SetOption(int32_t kind, int32_t reserved, int32_t value) {
  (void)reserved;
  return OnGUIThread("SetOption", 0, [&]() -> int32_t {
    switch (kind) {
      case 0:
        HostTimeMode = value * 2;
        return 0;
      case 1:
        // A block size beyond the bound is refused before anything is sized by it.
        if (value < 0 || value > kMaxHostBlockFrames) return 0;
        HostBlockFrames = value;
        if (IsMainWindowFree()) RequestGUIUpdate(TRefresh::AudioOutput);
        return 0;
      case 2:
        if (IsMainWindowFree()) {
          PostMainThreadMsg(MainThreadMsg::SampleRate, 0, value);
          // This thread drains that queue: drained now, the rate is in effect for the host's
          // next block instead of from a refresh tick some blocks later.
          if (MainForm) MainForm->ProcessMessageQueue();
        }
        return 0;
      case 3:
        HostKeyCapture = value != 0;
        return 0;
      case 4:
        return ChanList().Count();
      case 5: {
        // A count beyond the bound is refused before the output is sized by it.
        if (value < 0 || value > kMaxHostPortCount) return 0;
        HostPortCount = value;
        // Re-opened in one hold of the lock: no host block finds the device closed.
        TMixerLockScope lock;
        CloseAudioOutput();
        OpenAudioOutput();
        return 1;
      }
      case 6:
        HostBuffersInterleaved = value == 1;
        return 0;
      default:
        return 0;
    }
  });
}

void TTarloInstance::ShowHintAtCursor() {
  // Without drawn controls there is nothing under the mouse to take a hint from.
}

bool TTarloInstance::ShowMainWindow(int32_t kind) {
  return OnGUIThread("ShowMainWindow", false, [&] {
    if (!MainForm) return false;
    if (kind == 2) MainForm->SetVisible(!MainForm->Visible());
    else MainForm->SetVisible(kind == 1);
    return MainForm->Visible();
  });
}

bool TTarloInstance::OpenFile(const char* fileName, int32_t flags) {
  return OnGUIThread("OpenFile", false, [&] {
    if (!IsMainWindowFree() || !MainForm || !fileName) return false;
    const int32_t index = OpenableFileIndex(fileName);
    if (index < 0) return false;
    const bool stateFile = index >= kOpenIndexStateFirst && index <= kOpenIndexStateLast;
    // A "No" holds for the imports the open runs; the mark stays until the song is replaced.
    TTarlomixMainForm::TSaveQuestionScope scope(*MainForm);
    if ((flags & 1) && !stateFile && MainForm->AskSaveChanges() == IDCANCEL) return false;
    return MainForm->OpenFile(fileName);
  });
}

void TTarloInstance::StreamProject(IHostStream* stream, int32_t save) {
  OnGUIThread("StreamProject", [&] {
    if (!IsMainWindowFree() || !stream || !MainForm) return;
    TIStreamToStream host(stream);
    TMemoryStream data;
    if (save == 0) {
      // The whole project is taken from the host before the reader sees any of it, so a
      // stream that fails or lies about its size never reaches the song.
      const bool loaded = MainForm->LoadProject([&]() -> int32_t {
        if (!CopyHostStreamToMemory(host, data)) return kKwPException;
        return KwPLoadFromStream(data, kwpProject, nullptr);
      });
      if (loaded) MainForm->SetUntitledProjectName();
    } else {
      // Whatever the writer made goes to the host, as the writer would have written it there.
      KwPSaveToStream(data, kwpProject, nullptr);
      if (!CopyMemoryToHostStream(data, host)) AddDebugLogLine("The host's stream did not take the whole project");
    }
  });
}

bool TTarloInstance::FileCommand(const char* fileName, int32_t option) {
  return OnGUIThread("FileCommand", false, [&] {
    if (!IsMainWindowFree() || !MainForm || !fileName) return false;
    return MainForm->RenderToFile(fileName, option);
  });
}

int32_t TTarloInstance::Transport(int32_t eventID, int32_t value, int32_t flags) {
  return OnGUIThread("Transport", 0, [&]() -> int32_t {
    if (!IsEngineFree()) return 0;
    if (eventID >= 0) {
      if (flags & 1) return ProcessEventValue(eventID, 0, REC_ReadBack);
      ProcessEventValue(eventID, value, 0x3D5);
      return 0;
    }
    if (eventID == -1) {
      if (flags & 1) return MainForm && MainForm->PlayButtonDown ? 1 : 0;
      SetHostValue(value);
      return 0;
    }
    if (eventID == -3) return PlaylistLengthTicks();
    return 0;
  });
}

void TTarloInstance::GetChannelName(int32_t kind, int32_t index, int32_t reserved, char* dest) {
  (void)reserved;
  OnGUIThread("GetChannelName", [&] {
    if (kind != 0 || !dest) return;
    TPublicChannel* channel = ChanList().GetChannel(index);
    if (!channel) return;
    std::string name = channel->GetName(1);
    // At most 255 bytes of UTF-8, without cutting a sequence in two.
    size_t n = std::min<size_t>(name.size(), 255);
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(dest, name.data(), n);
    dest[n] = 0;
  });
}

void TTarloInstance::HostMIDI(uint32_t message) {
  Guarded("HostMIDI", [&] {
    TMIDIInDevice_Plugin* device = PluginInDevice;
    if (!device) return;
    if (IsGUIThread()) device->InputCallback(message, {}, kHostInputFlags);
    else device->QueueFromHost(message);  // the GUI tick hands it on
  });
}

void TTarloInstance::SetHostValue(int32_t value) {
  Guarded("SetHostValue", [&] {
    if (!IsEngineFree()) return;
    HostValue = value;
    ApplyHostUpdate(TRefresh::HostPlayState);
  });
}

void TTarloInstance::SyncPosition(double beats, int32_t value, int32_t flags) {
  Guarded("SyncPosition", [&] {
    if (!IsEngineFree() || !std::isfinite(beats)) return;
    bool apply = false;
    {
      TMixerLockScope lock;
      double ticks = SongPPQ * beats;
      if (!TempoFollowsHost && HostTempo != 0) ticks = ticks * SongTempo / HostTempo;
      // A position beyond what the song's tick counter holds is not a position.
      if (!(std::fabs(ticks) < 2147483647.0)) return;
      const int32_t loop = LoopLengthTicks;
      // Without a loop length there is nothing to wrap into.
      if (SongMode == 0 && PlayState == 1 && loop > 0) {
        const int32_t t = TruncSingle(static_cast<float>(ticks));
        ticks -= static_cast<double>(t / loop) * loop;
      }
      HostPosTicks = ticks;
      if ((flags & 1) == 0) {
        HostValue = value;
        apply = true;
      } else if (PlayState != 0 && !GUIUpdatePending(TRefresh::HostPosition) && !SongPosEditable) {
        double d = (SampleCounter - TickSampleOrigin) / SamplesPerTick + SongPosition - ticks;
        if (PlayState == 2) d -= PrecountTicks;
        d = std::fabs(d);
        const bool loopInStep = SongMode == 0 && loop > 0 && d >= loop - PPQFactor;
        if (d >= PPQFactor && !loopInStep) {
          HostValue = value;
          // The hint is made and shown by the GUI thread: the host's audio thread neither
          // locks nor allocates for it.
          RequestResyncHint(static_cast<int32_t>(std::lround(ticks)));
          apply = true;
        }
      }
    }
    // Applied outside the mixer lock: the host's GUI thread waits for the engine's GUI thread,
    // which takes that lock to apply it.
    if (apply) ApplyHostUpdate(TRefresh::HostPosition);
  });
}

void TTarloInstance::SetTempo(float tempo) {
  Guarded("SetTempo", [&] {
    if (!std::isfinite(tempo) || tempo <= 0) return;
    HostTempo = tempo;
    if (TempoFollowsHost && IsEngineFree() && SongTempo != static_cast<double>(tempo)) {
      TMixerLockScope lock;
      kw::SetTempo(HostTempo, true);
    }
  });
}

void TTarloInstance::Render(int32_t frameCount) {
  Guarded("Render", [&] {
    if (!HostDeviceActive || frameCount <= 0) return;
    // Inside the block this is the block's own lock again; outside one it guards the render.
    TMixerLockScope lock;
    int32_t count = std::min(frameCount, EngineBlockFrames);
    // The tracks write into the host's buffers: never past the block's end.
    if (gBlock.OpenHere()) count = static_cast<int32_t>(std::min<int64_t>(count, gBlock.Here().Frames - FramesIntoBlock()));
    if (count <= 0) return;
    // The sample counter wraps round as an unsigned number.
    RenderSongBlock(static_cast<int32_t>(static_cast<uint32_t>(SampleCounter) + static_cast<uint32_t>(count)));
    UpdateOutputMeters(count);
    // The engine's output was read; the next call adds into silence.
    if (float* master = FXTracks[0].Buffer; master && count <= MasterBufferFrames())
      std::fill(master, master + static_cast<ptrdiff_t>(count) * 2, 0.0f);
  });
}

void TTarloInstance::BeginAudioBlock(float** buffers, double hostTime, int32_t frameCount, int32_t flags) {
  Guarded("BeginAudioBlock", [&] {
    gBlock.EndHere();  // a block the host did not end
    const uint32_t time = BlockTimeMs(hostTime, flags);
    BlockTimeStamp.store(static_cast<uint32_t>(HostFrameCounter.load()) | (static_cast<uint64_t>(time) << 32));
    const int32_t frames = std::max(frameCount, 0);
    gBlock.Begin(buffers, frames, buffers ? HostPortCount.load() : 0, HostBuffersInterleaved);  // locked until EndAudioBlock
    HostFrameCounter.fetch_add(frames);  // wraps round
    if (SamplesPerTick > 0) HostPosTicks.fetch_add(frames / SamplesPerTick);
    BlockStartSample = SampleCounter;
    ConnectBlockBuffers();
    BeginRenderTiming();
  });
}

void TTarloInstance::EndAudioBlock() {
  Guarded("EndAudioBlock", [] {
    if (!gBlock.OpenHere()) return;  // no block of this thread: nothing to end
    MeasureRenderLoad();
    gBlock.EndHere();
  });
}

void TTarloInstance::LockMixer() {
  kw::LockMixer();
  ++tHostLocks;
}

void TTarloInstance::UnlockMixer() {
  // Only what this thread took through LockMixer is given back.
  if (tHostLocks <= 0) return;
  --tHostLocks;
  kw::UnlockMixer();
}

bool TTarloInstance::IsProjectFile(const char* fileName) {
  return OnGUIThread("IsProjectFile", false, [&] {
    if (!IsMainWindowFree() || !MainForm || !fileName) return false;
    const int32_t index = OpenableFileIndex(fileName);
    if (index != kOpenIndexProject && index != kOpenIndexZip) return false;
    return MainForm->OpenFile(fileName);
  });
}

}  // namespace kw
