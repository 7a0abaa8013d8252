#include "engine/TrackRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundProcs.h"
#include "audio/WAVFiles.h"
#include "audio/WaveFormat.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/FileNames.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/ParallelFileStream.h"
#include "core/ShellTools.h"
#include "core/UserFolders.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/FileLocator.h"
#include "engine/MixerRouting.h"
#include "engine/OfflineRender.h"
#include "platform/FileReplace.h"
#include "song/ModelHooks.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"

namespace kw {

int32_t TrackRecordingState = 0;
bool AutoCreateAudioClip = true;
bool RecordingLatencyOn = true;
bool Record32BitFloat = true;
int32_t RecordingLatency = 0;

namespace {

// A recording whose audio has ended: out of the engine's reach, waiting for its last chunks.
std::unique_ptr<TStream> gClosed[kMixerTrackCount];
std::string gErrors[kMixerTrackCount];

bool ValidTrack(int32_t track) { return track >= 0 && track < kMixerTrackCount; }

void PutU32(TStream& s, uint32_t v) { s.WriteBuffer(&v, 4); }

// Closes the stream; false when any byte written to it did not reach the file.
bool CloseStream(std::unique_ptr<TStream>& stream) {
  bool kept = true;
  if (auto* parallel = dynamic_cast<TParallelFileStream*>(stream.get())) kept = parallel->Close() && !parallel->Failed();
  stream.reset();
  return kept;
}

void Drop(int32_t track, std::unique_ptr<TStream>& stream) {
  CloseStream(stream);
  if (!FXTracks[track].RecFileName.empty()) RemoveFile(FXTracks[track].RecFileName);
}

bool StreamFailed(TStream& stream) {
  auto* parallel = dynamic_cast<TParallelFileStream*>(&stream);
  return parallel && parallel->Failed();
}

// Bytes the engine's writes had to leave out while the disk fell behind (silence in the file).
int64_t StreamDropped(TStream& stream) {
  auto* parallel = dynamic_cast<TParallelFileStream*>(&stream);
  return parallel ? parallel->DroppedBytes() : 0;
}

void WriteHeader(TStream& s, int32_t format) {
  TWaveFormatEx f{};
  if (format == 2 || format == 3) SetWaveFormat(f, WAVE_FORMAT_IEEE_FLOAT, MixingRate, 2, 32);
  else SetPCMWaveFormat(f, MixingRate, format == 1 ? 24 : 16, 2);
  s.WriteBuffer("RIFF", 4);
  PutU32(s, 0);  // the RIFF size, written when the file is finished
  s.WriteBuffer("WAVEfmt ", 8);
  PutU32(s, 16);
  s.WriteBuffer(&f, 16);
  s.WriteBuffer("data", 4);
  // Until the close the data size holds its own offset.
  PutU32(s, static_cast<uint32_t>(s.Position()));
}

}  // namespace

void WriteAcidChunk(TStream& s, uint32_t flags, uint32_t beats) {
  uint8_t c[24] = {};
  const uint16_t root = 60, x80 = 0x80;
  const uint16_t beatsPerBar = static_cast<uint16_t>(TicksPerBeat > 0 ? TicksPerBar / TicksPerBeat : 4);
  const uint16_t denominator = static_cast<uint16_t>(std::max(1, 16 / std::max(1, StepsPerBeat)));
  const float tempo = static_cast<float>(SongTempo);
  std::memcpy(c, &flags, 4);
  std::memcpy(c + 4, &root, 2);
  std::memcpy(c + 6, &x80, 2);
  std::memcpy(c + 12, &beats, 4);
  std::memcpy(c + 16, &beatsPerBar, 2);
  std::memcpy(c + 18, &denominator, 2);
  std::memcpy(c + 20, &tempo, 4);
  WriteRIFFChunk(s, "acid", c, sizeof c);
}

int32_t RecordingFrameBytes(int32_t format) { return format == 0 ? 4 : format == 1 ? 6 : 8; }

int64_t TakeRecordingRoom(int32_t track, int64_t bytes) {
  TFXTrack& t = FXTracks[track];
  if (t.RecFull) return 0;
  const int64_t room = kMaxRecordingDataBytes - t.RecDataBytes;
  if (bytes > room) {
    const int64_t frame = std::max(t.RecFrameBytes, 1);
    bytes = std::max<int64_t>(room, 0) / frame * frame;
    t.RecFull = 1;
  }
  t.RecDataBytes += bytes;
  return bytes;
}

std::string RecordingLimitError(int32_t track) {
  return "Stream write error: the WAV file reached its size limit of 4 GB (" + FXTracks[track].RecFileName + ")";
}

std::string RecordingLossError(int32_t track, int64_t bytes) {
  const TFXTrack& t = FXTracks[track];
  const int64_t frames = bytes / std::max(1, t.RecFrameBytes);
  // Rounded up: a loss shorter than a millisecond is still a loss.
  const int64_t ms = (frames * 1000 + std::max(1, MixingRate) - 1) / std::max(1, MixingRate);
  return "Stream write error: the disk did not keep up and " + std::to_string(ms) +
         " ms of the recording were replaced by silence (" + t.RecFileName + ")";
}

bool CreateTrackRecordingFile(int32_t track, int32_t format) {
  if (!ValidTrack(track)) return false;
  TFXTrack& t = FXTracks[track];
  if (t.RecStream) return true;
  std::unique_ptr<TStream> stream;
  try {
    auto parallel = std::make_unique<TParallelFileStream>(t.RecFileName, fmCreate);
    // About a second of the format in each block: the audio thread's writes never allocate,
    // and what they cannot keep (without the memory, or while the disk falls behind by more
    // than a block) is reported when the recording closes.
    parallel->ReserveBuffers(size_t(std::max(1, MixingRate)) * size_t(RecordingFrameBytes(format)));
    stream = std::move(parallel);
    WriteHeader(*stream, format);
  } catch (const EStreamError&) {
    return false;
  }
  gErrors[track].clear();
  TMixerLockScope lock;  // the engine writes the stream from its next block on
  t.RecFormat = format;
  t.RecFrameBytes = RecordingFrameBytes(format);
  t.RecDataPos = 40;
  t.RecDataBytes = 0;
  t.RecFull = 0;
  t.RecLevel = 0;
  t.RecSkip = static_cast<int32_t>(std::lround(TrackInputLatency(track, true) * MixingRate / 1000.0)) + RecordingLatency;
  t.RecStartPos = -1;
  t.RecStream = std::move(stream);
  return true;
}

int32_t OpenTrackRecordingFile(int32_t track) {
  if (!ValidTrack(track) || TrackRecordingState <= 1) return 0;
  TFXTrack& t = FXTracks[track];
  if (!t.Armed || t.RecStream) return 0;
  t.RecFileName = MakeUniqueFileName(t.ArmedFileName);
  // The file is made outside the mixer lock; only its stream is handed over under it.
  return CreateTrackRecordingFile(track, Record32BitFloat ? 2 : 0) ? 1 : -1;
}

void OpenTrackRecording(int32_t track) {
  const int32_t opened = OpenTrackRecordingFile(track);
  if (opened < 0) ShowCannotCreateFileError(FXTracks[track].RecFileName);
  if (opened > 0) ShowHintBarText("^bRecording audio");
}

void StartTrackRecordings() {
  // What the take hears left the outputs and came back through the inputs: that round trip
  // is dropped from each take's start.
  RecordingLatency = RecordingLatencyOn ? DeviceRoundTripLatency() : 0;
  // Every file first; the boxes of those that could not be made after, so that the other
  // tracks record while a box waits for the user.
  std::vector<std::string> failed;
  bool any = false;
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    const int32_t opened = OpenTrackRecordingFile(t);
    if (opened < 0) failed.push_back(FXTracks[t].RecFileName);
    any = any || opened > 0;
  }
  if (any) ShowHintBarText("^bRecording audio");
  for (const std::string& f : failed) ShowCannotCreateFileError(f);
}

bool CloseTrackRecordingData(int32_t track, bool discard) {
  if (!ValidTrack(track)) return false;
  gErrors[track].clear();
  std::unique_ptr<TStream> stream;
  {
    TMixerLockScope lock;  // the audio thread writes the stream while it renders
    stream = std::move(FXTracks[track].RecStream);
  }
  if (!stream) return false;
  try {
    const int64_t end = stream->Seek(0, soEnd);
    const int64_t size = end - FXTracks[track].RecDataPos - 4;
    if (discard || size < 1 || StreamFailed(*stream)) {
      if (!discard && StreamFailed(*stream)) gErrors[track] = "Stream write error (" + FXTracks[track].RecFileName + ")";
      Drop(track, stream);
      return false;
    }
    stream->Seek(FXTracks[track].RecDataPos, soBeginning);
    PutU32(*stream, static_cast<uint32_t>(size));
    stream->Seek(0, soEnd);
    SetRIFFWriterStart(0);
    PadRIFFChunk(*stream);
    if (StreamFailed(*stream)) throw EStreamError("Stream write error");
    // Audio lost while the disk fell behind, or cut at the format's limit: the rest is kept
    // in a valid file, and the loss is this close's failure.
    if (const int64_t dropped = StreamDropped(*stream)) gErrors[track] = RecordingLossError(track, dropped);
    if (FXTracks[track].RecFull)
      gErrors[track] += (gErrors[track].empty() ? "" : "\n") + RecordingLimitError(track);
  } catch (const EStreamError& e) {
    gErrors[track] = std::string(e.what()) + " (" + FXTracks[track].RecFileName + ")";
    Drop(track, stream);
    return false;
  }
  gClosed[track] = std::move(stream);
  return true;
}

TStream* ClosedTrackRecording(int32_t track) { return ValidTrack(track) ? gClosed[track].get() : nullptr; }

bool FinishTrackRecording(int32_t track, bool muted, bool tempoChunk) {
  if (!ValidTrack(track) || !gClosed[track]) return false;
  std::unique_ptr<TStream> stream = std::move(gClosed[track]);
  TFXTrack& t = FXTracks[track];
  bool kept = true;
  try {
    SetRIFFWriterStart(0);
    if (tempoChunk) {
      stream->Seek(t.RecDataPos, soBeginning);
      uint32_t dataBytes = 0;
      stream->ReadBuffer(&dataBytes, 4);
      stream->Seek(0, soEnd);
      // A live recording's beats: those its frames span.
      const int64_t frames = dataBytes / std::max(1, t.RecFrameBytes);
      WriteAcidChunk(*stream, 5, static_cast<uint32_t>(std::lround(frames * SongTempo / (MixingRate * 60.0))));
    }
    const int64_t end = stream->Seek(0, soEnd);
    stream->Seek(4, soBeginning);
    PutU32(*stream, static_cast<uint32_t>(end - 8));
    stream->Seek(0, soEnd);
    PadRIFFChunk(*stream);
  } catch (const EStreamError& e) {
    gErrors[track] = std::string(e.what()) + " (" + t.RecFileName + ")";
    kept = false;
  }
  if (!CloseStream(stream) && kept) {
    gErrors[track] = "Stream write error (" + t.RecFileName + ")";
    kept = false;
  }
  if (kept) ModelHooks().FileWritten(t.RecFileName);
  if (kept && SongMode == 1 && t.RecStartPos >= 0 && AutoCreateAudioClip)
    ModelHooks().CreateRecordedClip(track, t.RecFileName, t.RecStartPos, muted);
  return kept;
}

int32_t ArmedTrackCount() {
  int32_t n = 0;
  for (const TFXTrack& t : FXTracks) n += t.Armed ? 1 : 0;
  return n;
}

std::string RecordingsFolder() {
  std::error_code ec;
  if (!ProjectFilePath.empty()) {
    const std::filesystem::path folder = std::filesystem::path(ProjectFilePath).parent_path();
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder.string() + "/";
  }
  return UserDataFolder() + "Data/Patches/Recorded/";
}

std::string DefaultArmedFileName(int32_t track) {
  if (!ValidTrack(track)) return std::string();
  std::string title = ProjectSettings.Title;
  if (title.empty()) title = ExtractFileTitle(ProjectFilePath);
  // Title and track name are the user's texts: as one valid name they cannot climb out of
  // the folder or name another one.
  return MakeUniqueFileName(RecordingsFolder() + MakeValidFileName(title + "_" + GetMixerTrackName(track)) + ".wav");
}

bool ArmTrackRecording(int32_t track, bool arm, bool ask) {
  if (!ValidTrack(track)) return false;
  TFXTrack& t = FXTracks[track];
  t.Armed = arm ? 1 : 0;
  bool armed = arm;
  if (arm) {
    std::string name = t.ArmedFileName.empty() ? DefaultArmedFileName(track) : MakeUniqueFileName(t.ArmedFileName);
    MakeUserFolder(std::filesystem::path(name).parent_path().string());
    if (ask) {
      if (!SaveFileDialog("Record " + GetMixerTrackName(track) + " to", "WAV file (*.wav)|*.wav", name)) {
        ArmTrackRecording(track, false, false);
        return false;
      }
      if (UpperCaseAscii(std::filesystem::path(name).extension().string()) != ".WAV") name += ".wav";
    }
    t.ArmedFileName = name;
    // Armed while recording runs: the file starts at once.
    OpenTrackRecording(track);
  } else if (CloseTrackRecordingData(track, false)) {
    FinishTrackRecording(track, false, true);
  }
  RequestGUIUpdate(TRefresh::MixerView);
  return armed;
}

std::string TrackRecordingError(int32_t track) { return ValidTrack(track) ? gErrors[track] : std::string(); }

}  // namespace kw
