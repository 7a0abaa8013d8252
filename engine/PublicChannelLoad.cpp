// Loading a channel's source: sample files of every type and the generated sources, each
// through its loader.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/SmpLoader.h"
#include "audio/SmpLoader_SS.h"
#include "audio/SmpLoader_Speech.h"
#include "audio/SmpLoader_XI.h"
#include "core/AllTools.h"
#include "core/EngineState.h"
#include "engine/PublicChannel.h"
#include "engine/SpeechForm.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"

namespace kw {

bool TChannel::LoadFile(const std::string& fileName, int32_t mode) {
  // A channel state file replaces the channel's plugin and settings.
  if (UpperCaseAscii(std::filesystem::path(fileName).extension().string()) == ".TST")
    return KwPLoadFromFile(fileName, kwpChannelState, this) == kKwPDone;
  std::string name = fileName;
  const int32_t kind = SourceKindOf(name);
  if (kind == sftSpeech && (mode & 12)) EditSpeechFile(name);
  // The load options stay with the channel; everything else comes from the source.
  auto sample = std::make_unique<TChanWAVSample>();
  if (Sample) sample->CopyFrom(*Sample, kCopyLoadOptions);
  Sample = std::move(sample);
  Sample->FileName = name;
  if (name.empty() || kind < 0) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return false;
  if (DefaultName.empty()) DefaultName = std::filesystem::path(name).stem().string();
  const int result = LoadSource(kind, name, mode);
  if (result != 0) Sample->Clear(false);
  Sample->FileName = name;
  // The root key and fine tune came with the source.
  UpdatePitch();
  SampleChanged();
  return result == 0 && Sample->Length > 0;
}

int TChannel::LoadSource(int32_t kind, const std::string& fileName, int32_t mode) {
  // A preview reads at most 18 beats.
  if (mode & 16) DecodeLimitSeconds = static_cast<float>(TicksToMs(18.0 * TicksPerBeat) / 1000);
  TWAVSample& s = *Sample;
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
              if (XISampleType & 3) {
                s.LoopOn = true;
                s.LoopType = (XISampleType & 2) ? 1 : 0;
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

}  // namespace kw
