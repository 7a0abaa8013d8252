#include "app/TarloInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "core/SysTools.h"
#include "app/TarloStartup.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "gui/base/IStreamToStream.h"
#include "core/UserQuestions.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "ui/editors/EditorServices.h"
#include "song/PositionTexts.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {

namespace {

std::string UpperExtension(const char* fileName) {
  if (!fileName) return std::string();
  std::string name(fileName);
  auto slash = name.find_last_of('/');
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

// The buffers of the current host block, kept from its start to its end.
float** gBlockBuffers = nullptr;
int32_t gBlockFrames = 0;

}  // namespace

int32_t OpenableFileIndex(const char* fileName) {
  static const char* const kTable[] = {".ZGR", ".RBS", ".MID", ".TST", ".TSC", ".KWM", ".ZIP", ".KWP"};
  std::string ext = UpperExtension(fileName);
  for (int32_t i = 0; i < 8; ++i)
    if (ext == kTable[i]) return i;
  return -1;
}

void TTarloInstance::Release() {
  ShutDownProgram();
  SetModelHooks(nullptr);
  SetUserQuestions(nullptr);
  if (EngineInstance == this) EngineInstance = nullptr;
  delete this;
}

int32_t TTarloInstance::SetOption(int32_t kind, int32_t reserved, int32_t value) {
  (void)reserved;
  switch (kind) {
    case 0:
      HostTimeMode = value * 2;
      return 0;
    case 1:
      HostBlockFrames = value;
      if (IsMainWindowFree()) RequestGUIUpdate(TRefresh::AudioOutput);
      return 0;
    case 2:
      if (IsMainWindowFree()) PostMainThreadMsg(MainThreadMsg::SampleRate, 0, value);
      return 0;
    case 3:
      HostKeyCapture = value != 0;
      return 0;
    case 4:
      return ChanList().Count();
    case 5:
      HostPortCount = std::max(value, 0);
      CloseAudioOutput();
      OpenAudioOutput();
      return 1;
    case 6:
      HostBuffersInterleaved = value == 1;
      return 0;
    default:
      return 0;
  }
}

void TTarloInstance::ShowHintAtCursor() {
  // Without drawn controls there is nothing under the mouse to take a hint from.
}

bool TTarloInstance::ShowMainWindow(int32_t kind) {
  if (!MainForm) return false;
  if (kind == 2) MainForm->SetVisible(!MainForm->Visible());
  else MainForm->SetVisible(kind == 1);
  return MainForm->Visible();
}

bool TTarloInstance::OpenFile(const char* fileName, int32_t flags) {
  if (!IsMainWindowFree() || !MainForm || !fileName) return false;
  int32_t index = OpenableFileIndex(fileName);
  if (index < 0) return false;
  bool stateFile = index == 3 || index == 4;
  if ((flags & 1) && !stateFile && MainForm->AskSaveChanges() == IDCANCEL) return false;
  MainForm->OpenFile(fileName);
  return true;
}

void TTarloInstance::StreamProject(IHostStream* stream, int32_t save) {
  if (!IsMainWindowFree() || !stream) return;
  TIStreamToStream wrapper(stream);
  if (save == 0) {
    BeginWaitCursor();
    PauseOutputAndLock();
    if (KwPLoadFromStream(wrapper, 0, nullptr) == kKwPDone && MainForm) MainForm->NameUntitledProject();
    ResumeOutputAndUnlock();
    EndWaitCursor();
  } else {
    KwPSaveToStream(wrapper, 0, nullptr);
  }
}

bool TTarloInstance::FileCommand(const char* fileName, int32_t option) {
  if (!IsMainWindowFree() || !MainForm || !fileName) return false;
  return MainForm->RenderToFile(fileName, option);
}

int32_t TTarloInstance::Transport(int32_t eventID, int32_t value, int32_t flags) {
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
}

void TTarloInstance::GetChannelName(int32_t kind, int32_t index, int32_t reserved, char* dest) {
  (void)reserved;
  if (kind != 0 || !dest) return;
  TPublicChannel* channel = ChanList().GetChannel(index);
  if (!channel) return;
  std::string name = channel->GetName(1);
  // At most 255 bytes, without cutting a UTF-8 sequence in two.
  size_t n = std::min<size_t>(name.size(), 255);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dest, name.data(), n);
  dest[n] = 0;
}

void TTarloInstance::HostMIDI(uint32_t message) {
  if (!PluginInDevice) return;
  if (IsGUIThread()) PluginInDevice->InputCallback(message, 0, 16);
  else if (MainForm) PostMessage(MainForm->Handle(), WM_HOSTMIDI, message, 0);
}

void TTarloInstance::SetHostValue(int32_t value) {
  if (!IsEngineFree()) return;
  HostValue = value;
  RunOrRequestGUIUpdate(TRefresh::HostPlayState);
}

void TTarloInstance::SyncPosition(double beats, int32_t value, int32_t flags) {
  if (!IsEngineFree()) return;
  TMixerLockScope lock;
  HostPosTicks = SongPPQ * beats;
  if (!TempoFollowsHost && HostTempo != 0) HostPosTicks = HostPosTicks * SongTempo / HostTempo;
  const int32_t loop = LoopLengthTicks;
  // Without a loop length there is nothing to wrap into.
  if (SongMode == 0 && PlayState == 1 && loop > 0) {
    int32_t t = TruncSingle(static_cast<float>(HostPosTicks));
    HostPosTicks -= static_cast<double>((t / loop)) * loop;
  }
  if ((flags & 1) == 0) {
    HostValue = value;
    RunOrRequestGUIUpdate(TRefresh::HostPosition);
    return;
  }
  if (PlayState == 0 || GUIUpdatePending(TRefresh::HostPosition) || SongPosEditable) return;
  double d = (SampleCounter - TickSampleOrigin) / SamplesPerTick + SongPosition - HostPosTicks;
  if (PlayState == 2) d -= PrecountTicks;
  d = std::fabs(d);
  bool loopInStep = SongMode == 0 && loop > 0 && d >= loop - PPQFactor;
  if (d >= PPQFactor && !loopInStep) {
    HostValue = value;
    RunOrRequestGUIUpdate(TRefresh::HostPosition);
    if (MainForm)
      MainForm->ShowHintText("Resynchronizing to " +
                             FormatSongPosition(static_cast<int32_t>(std::lround(HostPosTicks)), 384, false));
  }
}

void TTarloInstance::SetTempo(float tempo) {
  HostTempo = tempo;
  if (TempoFollowsHost && IsEngineFree() && SongTempo != static_cast<double>(tempo)) {
    TMixerLockScope lock;
    kw::SetTempo(HostTempo, true);
  }
}

void TTarloInstance::Render(int32_t frameCount) {
  if (!HostDeviceActive || frameCount <= 0) return;
  int32_t count = std::min(frameCount, EngineBlockFrames);
  int32_t offset = SampleCounter - BlockStartSample;
  RenderSongBlock(SampleCounter + count);
  UpdateOutputMeters(count);
  std::vector<float>& master = FXTracks[0].Buffer;
  // The host device adds the master output into the ports the mixer sends to.
  if (gBlockBuffers && offset >= 0 && offset + count <= gBlockFrames &&
      master.size() >= static_cast<size_t>(count) * 2) {
    for (int32_t port2 : HostOutputPorts) {
      int32_t port = port2 / 2;
      if (port < 0 || port >= HostPortCount) continue;
      if (HostBuffersInterleaved) {
        float* out = gBlockBuffers[port];
        if (!out) continue;
        for (int32_t i = 0; i < count * 2; ++i) out[offset * 2 + i] += master[static_cast<size_t>(i)];
      } else {
        float* left = gBlockBuffers[port * 2];
        float* right = gBlockBuffers[port * 2 + 1];
        if (!left || !right) continue;
        for (int32_t i = 0; i < count; ++i) {
          left[offset + i] += master[static_cast<size_t>(i) * 2];
          right[offset + i] += master[static_cast<size_t>(i) * 2 + 1];
        }
      }
    }
  }
  if (master.size() >= static_cast<size_t>(count) * 2)
    std::fill(master.begin(), master.begin() + static_cast<ptrdiff_t>(count) * 2, 0.0f);
}

void TTarloInstance::BeginAudioBlock(float** buffers, double hostTime, int32_t frameCount, int32_t flags) {
  if (frameCount < 0) frameCount = 0;
  uint32_t time = (HostTimeMode != 0 && (flags & 1))
                      ? static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(hostTime / 1000000.0)))
                      : TimeGetTime();
  BlockTimeStamp.store(static_cast<uint32_t>(HostFrameCounter) | (static_cast<uint64_t>(time) << 32));
  kw::LockMixer();
  gBlockBuffers = buffers;
  gBlockFrames = frameCount;
  HostFrameCounter += frameCount;
  if (SamplesPerTick > 0) HostPosTicks += frameCount / SamplesPerTick;
  BlockStartSample = SampleCounter;
  const int32_t ports = buffers ? HostPortCount : 0;
  // Inputs: only ports the host said it has are ever touched.
  for (auto& track : FXTracks) {
    if (track.HostInput < 0) continue;
    int32_t port = track.HostInput / 2;
    if (port >= ports) {
      track.InputLeft = track.InputRight = nullptr;
    } else if (HostBuffersInterleaved) {
      track.InputLeft = buffers[port];
      track.InputRight = nullptr;
    } else {
      track.InputLeft = buffers[port * 2];
      track.InputRight = buffers[port * 2 + 1];
    }
  }
  // Outputs are cleared; the engine adds into them.
  auto clearPort = [&](int32_t port) {
    if (port < 0 || port >= ports) return;
    if (HostBuffersInterleaved) {
      if (buffers[port]) std::memset(buffers[port], 0, static_cast<size_t>(frameCount) * 8);
    } else {
      if (buffers[port * 2]) std::memset(buffers[port * 2], 0, static_cast<size_t>(frameCount) * 4);
      if (buffers[port * 2 + 1]) std::memset(buffers[port * 2 + 1], 0, static_cast<size_t>(frameCount) * 4);
    }
  };
  if (HostDeviceActive)
    for (int32_t port2 : HostOutputPorts) clearPort(port2 / 2);
  else
    for (int32_t p = 0; p < ports; ++p) clearPort(p);
  BeginRenderTiming();
}

void TTarloInstance::EndAudioBlock() {
  MeasureRenderLoad();
  gBlockBuffers = nullptr;
  gBlockFrames = 0;
  kw::UnlockMixer();
}

void TTarloInstance::LockMixer() { kw::LockMixer(); }
void TTarloInstance::UnlockMixer() { kw::UnlockMixer(); }

bool TTarloInstance::IsProjectFile(const char* fileName) {
  if (!IsMainWindowFree() || !MainForm || !fileName) return false;
  std::string ext = UpperExtension(fileName);
  if (ext != ".KWP" && ext != ".ZIP") return false;
  MainForm->OpenProjectFile(fileName);
  return true;
}

}  // namespace kw
