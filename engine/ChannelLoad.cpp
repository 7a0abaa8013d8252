// A channel's file load: state files, files for the channel's plugin, and sources (sample
// files and the generated ones) read into the work sample and precomputed into the channel.
#include "engine/ChannelLoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/SmpLoader.h"
#include "audio/SmpLoader_SS.h"
#include "audio/SmpLoader_Speech.h"
#include "audio/SmpLoader_XI.h"
#include "audio/WAVFiles.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/FileLocator.h"
#include "engine/MixVoice.h"
#include "engine/PreviewChannel.h"
#include "engine/PublicChannel.h"
#include "engine/SpeechForm.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/SongReset.h"

namespace kw {

TChannelLoadOptions ChannelLoadOptions;
bool PluginRequestedBrowsing = false;

namespace {

// The plugins here that read a file type of their own.
const TPluginFileType kPluginFileTypes[] = {
    {".SF2", "Soundfont Player", "SoundfontPlayer.tst"},
};

std::string UpperExtensionOf(const std::string& fileName) {
  return UpperCaseAscii(std::filesystem::path(fileName).extension().string());
}

bool SongIsPlaying() { return PlayState == 1; }

}  // namespace

const TPluginFileType* FindPluginFileType(const std::string& upperExtension) {
  for (const TPluginFileType& t : kPluginFileTypes)
    if (upperExtension == t.Extension) return &t;
  return nullptr;
}

bool TChannel::LoadFile(const std::string& fileName, int32_t mode) {
  if (SongIsPlaying() && ChanList().PreviewChannel) ReleasePluginVoices(ChanList().PreviewChannel);
  if (fileName.empty()) {
    SourceKind = -1;
    return LoadSampleStep(fileName, mode);
  }
  const std::string ext = UpperExtensionOf(fileName);
  if (ext == ".TST" && !PluginRequestedBrowsing) return LoadChannelState(fileName);
  std::string name = fileName;
  if (const TPluginFileType* t = FindPluginFileType(ext); t && GetPluginName() != t->PluginName)
    LoadFile(DataSystemPath(t->StateFile), 0);
  if (ext == ".SPEECH" && (mode & lfInteractive)) EditSpeechFile(name);
  if (Plugin) {
    const std::string located = LocateFile(name);
    Plugin->Dispatch(18, 0, reinterpret_cast<intptr_t>(located.c_str()));
  }
  if (!AcceptsSamples()) return false;
  SourceKind = SourceKindOf(ext);
  if (SourceKind < 0) return false;
  return LoadSampleStep(name, mode);
}

bool TChannel::LoadChannelState(const std::string& fileName) {
  auto* channel = dynamic_cast<TPublicChannel*>(this);
  if (!channel) {
    // Only the song's channels carry a whole state.
    KillPluginVoices(this);
    return false;
  }
  if (Kind == ckVorn7) Notify(514);
  int32_t result;
  {
    TMixerLockScope lock;
    const bool keep = KeepChannelMixerTrack;
    KeepChannelMixerTrack = true;
    result = KwPLoadFromFile(fileName, kwpChannelState, channel);
    KeepChannelMixerTrack = keep;
  }
  if (Kind == ckVorn7) Notify(858);
  if (result == kKwPDone) {
    const std::string title = ExtractFileTitle(fileName);
    if (title != "(none)") channel->SetName(UniqueChannelName(channel, title));
  } else if (result == kKwPKindMismatch) {
    LoadStateFileByKind(fileName, LoadedFileFormat, channel, -1);
  }
  return result == kKwPDone;
}

bool TChannel::LoadSampleStep(const std::string& fileName, int32_t mode) {
  if (IsSameSampleFile(*this, fileName) || (fileName.empty() && Sample->FileName.empty()))
    return Sample->Length > 0;
  const bool sampleKind = Kind == ckSampler || Kind == ckAudioClip;
  if (!sampleKind && SampleUseFlags() == 0) return false;
  TWaitCursorScope wait;
  // A file found nowhere keeps the name it was stored under, so that saving the project
  // does not lose it.
  std::string located = LocateFile(fileName);
  if (located.empty()) located = fileName;
  const bool fit = sampleKind && ((mode & lfInteractive) || ((mode & lfPreview) && SongIsPlaying()));
  TChanWAVSample& w = WorkSample();
  w.Clear(true);
  int e = 6;
  if (SourceKind >= 0 && !located.empty()) {
    w.CopyFrom(*Sample, kCopyLoadOptions);
    e = LoadSource(w, SourceKind, located, mode);
  }
  if (e != 0) {
    w.Clear(false);
    w.CopyFrom(*Sample, kCopyLoadOptions);
  }
  w.CopyFrom(*Sample, LoadingProject ? kCopyPlayMode | kCopyInstrument : kCopyPlayMode);
  w.FileName = located;
  Sample->FileName = UnexpandPath(located);
  if (fit) FitToTempo(w, mode);
  PrecomputeSample(*this);
  if (sampleKind && (mode & lfNameAfterFile) && ChannelLoadOptions.NameChannelsAfterFiles)
    if (auto* channel = dynamic_cast<TPublicChannel*>(this)) {
      const std::string title = w.Title.empty() ? ExtractFileTitle(located) : w.Title;
      if (!title.empty() && title != "(none)") channel->SetName(UniqueChannelName(channel, title));
    }
  ForgetPreviewSource(this);
  return e == 0 && Sample->Length > 0;
}

void TChannel::FitToTempo(TChanWAVSample& w, int32_t mode) {
  if (w.Length <= 0 || w.SamplesToMs(w.Length) > 60000) return;
  w.AuxLength = w.Length;
  const bool beatsWithoutTempo = w.Tempo < 0;
  w.UpdateAutoTempo();
  if (Block.StretchTime != 0 || beatsWithoutTempo) {
    double beats = 0, tempo = w.Tempo;
    w.SolveBeatsOrTempo(beats, tempo, w.Length);
    if (beats > 0) {
      if (Block.StretchTime == 0) Block.StretchMode = 5;
      SetStretchTime(static_cast<int32_t>(std::lround(TicksPerBeat * beats * 48 / TicksPerStep)), false);
    }
  }
  if (mode & lfPreview) TempoSyncedLoad = 1;
}

int TChannel::LoadSource(TWAVSample& s, int32_t kind, const std::string& fileName, int32_t mode) {
  // A preview reads at most 18 beats.
  if (mode & lfPreview) DecodeLimitSeconds = static_cast<float>(TicksToMs(18.0 * TicksPerBeat) / 1000);
  int result = 6;
  try {
    result = LoadSampleFile(s, fileName);
    if (result == -1) {
      switch (kind) {
        case sftXI:
          SetLoadProgressCaption("Loading", fileName);
          result = LoadXIFile(fileName, s);
          if (result == 0) {
            s.Title = XISampleName;
            if (!LoadingProject) {
              // The instrument's loop becomes the channel's play mode, which the source
              // takes after the load.
              if (XISampleType & 3) {
                s.LoopOn = Sample->LoopOn = true;
                s.LoopType = Sample->LoopType = (XISampleType & 2) ? 1 : 0;
              }
              SetCutBySelf(this, true, false);
            }
          }
          break;
        case sftSynthRiff: {
          SetLoadProgressCaption("Rendering", fileName);
          TSynthRiffRequest request;
          request.RiffNumber = Block.RiffNumber < 1 ? -1 : Block.RiffNumber;
          request.Tempo = Block.RiffTempo >= 0 ? Block.RiffTempo
                                                : static_cast<int32_t>(std::clamp(std::lround(SongTempo), 30L, 240L));
          result = RenderSynthRiff(fileName, s, request);
          break;
        }
        case sftDrumPatch:
          SetLoadProgressCaption("Rendering", fileName);
          result = RenderDrumPatch(fileName, s, Block.DrumP0, Block.DrumP);
          break;
        case sftSpeech:
          SetLoadProgressCaption("Rendering", fileName);
          result = RenderSpeech(fileName, s);
          break;
        default: break;
      }
      LoadSliceGridFile(s, fileName, true);
    }
  } catch (const std::exception&) {
    result = 1;  // a file that cannot be opened or read
  }
  DecodeLimitSeconds = 0;
  DoProgress(nullptr, 0, 0);
  return result;
}

void TChannel::ReloadSample() {
  if (!Sample || Sample->FileName.empty()) return;
  // The channel keeps its name and nothing refreshes while the same file loads again.
  TLoadingProjectScope loading;
  const std::string name = Sample->FileName;
  Sample->FileName = "-";
  LoadFile(name, lfRefreshEditor);
}

namespace {

// A sample kept on disk read into memory, so that an editor may rewrite its file.
void ReadSampleIntoMemory(TChannel& channel) {
  if (!channel.Sample || !channel.Sample->StreamFromDisk) return;
  channel.Sample->StreamFromDisk = false;
  // The reader would keep a long file on disk again by the global rule.
  const TStreamLongFilesScope inMemory(false);
  channel.ReloadSample();
}

// The sample's located file; empty without one.
std::string SampleFileForEditor(TChannel& channel) {
  if (!channel.Sample || channel.Sample->FileName.empty()) return std::string();
  std::string file = LocateFile(channel.Sample->FileName);
  return file.empty() ? channel.Sample->FileName : file;
}

}  // namespace

int32_t TChannel::EditSample() {
  if (!Sample || Sample->FileName.empty()) return 0;
  ReadSampleIntoMemory(*this);
  const std::string file = SampleFileForEditor(*this);
  return file.empty() ? 0 : OpenInEditorPlugin(true, file, -1, "Sondrel", "AudioEditorTrack.tst");
}

int32_t TChannel::PitchCorrectSample() {
  const std::string file = SampleFileForEditor(*this);
  if (file.empty()) return 0;
  // Whether the corrector exists shows only once its slot is filled: the sample leaves the
  // disk only for an editor that opened.
  const int32_t result = OpenInPitchCorrector(true, file, -1);
  if (result != 0) ReadSampleIntoMemory(*this);
  return result;
}

}  // namespace kw
