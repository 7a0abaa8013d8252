// The offline renderer's start and finish on the GUI thread: the files and encoders set up,
// the engine prepared for rendering and restored afterwards, the files completed.
#include "engine/OfflineRender.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "audio/ID3v2.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/FileNames.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "core/ParallelFileStream.h"
#include "core/QuickRegIniFile.h"
#include "core/ShellTools.h"
#include "core/SysTools.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/ExPlugin.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerRouting.h"
#include "engine/MixerThreading.h"
#include "engine/RenderSession.h"
#include "engine/RenderStep.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "platform/MessageBox.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw {

// Engine frame at which writing begins. SongEndReached sets it from BlockStartPos, either before
// playback starts or at the end of a pre-rolled bar.
int32_t RenderStartFrame = 0;
// PrepareEngine zeroes both frame counts. This one, divided by MixingRate, is the seconds of audio
// that LogRenderTimes reports; RenderedSongFrames gets the master's trimmed latency added in
// FinishRender.
int32_t RenderedFrames = 0;
int32_t RenderedSongFrames = 0;
int32_t RenderStartTick = 0;
// 0 without a MIDI file, 1 once OpenMIDI has set the stream up, 2 once SongEndReached has fixed
// the file's tick 0. Cleared when the stream is saved or dropped.
uint8_t RenderMIDI = 0;
bool RenderInBackground = false;
bool RenderSliceMarkers = false;
std::vector<TSliceMarker> SliceMarkers;
TRenderSession Session;

namespace {

// Only the last extension is replaced: "song.v2.wav" with ".mp3" gives "song.v2.mp3". A name
// without an extension gets one, and an empty ext strips the one there is.
std::string WithExtension(const std::string& file, const char* ext) {
  return std::filesystem::path(file).replace_extension(ext).string();
}

// Seconds of audio in each block of a plain render's file: a writer interval (0.2 s) of a
// render at 100 times real time.
constexpr int32_t kRenderBlockSeconds = 20;

// Rounds to the nearest frame: 1.5 ms at 44100 Hz is 66.15, so 66 frames.
int32_t TrackFrames(double ms) { return static_cast<int32_t>(std::lround(ms * MixingRate / 1000.0)); }

// The target's WAV files: the armed tracks, or the master (and every track when splitting).
bool OpenWAVFiles(const TRenderChoices& c) {
  // Lives across the whole loop, so that two tracks with the same name get different files.
  std::vector<std::string> taken;
  const std::string base = WithExtension(c.FileName, "");
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TFXTrack& track = FXTracks[t];
    if (c.ArmedTracks) {
      // Armed tracks take precedence over splitting, and here the master is written only if it is
      // armed itself.
      if (!track.Armed) continue;
      track.RecFileName = MakeUniqueFileName(track.ArmedFileName);
    } else if (c.SplitTracks) {
      track.RecFileName = SplitTrackFileName(base, GetMixerTrackName(t), taken) + ".wav";
    } else if (t == 0) {
      track.RecFileName = base + ".wav";
    } else {
      continue;
    }
    // A failure leaves the files of earlier tracks open; StartRender answers the false with
    // CloseRenderStreams, which closes them.
    if (!CreateTrackRecordingFile(t, c.WAVFormat)) {
      ShowCannotCreateFileError(track.RecFileName);
      return false;
    }
    // A render writes many times faster than real time, and a block that its writes outgrow
    // is copied whole at every further write: the one file of a plain render gets blocks for
    // what a fast render makes between two passes of the writer thread. (Many files keep the
    // recording's second each, for the memory.)
    if (!c.ArmedTracks && !c.SplitTracks)
      if (auto* file = dynamic_cast<TParallelFileStream*>(track.RecStream.get()))
        file->ReserveBuffers(size_t(kRenderBlockSeconds) * size_t(std::max(1, MixingRate)) * size_t(RecordingFrameBytes(c.WAVFormat)));
  }
  return true;
}

// The file is created before the encoder is loaded, so a later failure here leaves an open, empty
// file. CloseRenderStreams closes and removes it through Session.MP3FileName, which is why the
// name is stored first.
bool OpenMP3(const TRenderChoices& c) {
  Session.MP3FileName = WithExtension(c.FileName, ".mp3");
  try {
    Session.MP3File = std::make_unique<TParallelFileStream>(Session.MP3FileName, fmCreate);
  } catch (const EStreamError&) {
    ShowCannotCreateFileError(Session.MP3FileName);
    return false;
  }
  // The library alone is not enough: each entry point used by the render or its finish must have
  // been found as well.
  if (!LoadLAME() || !beInitStream || !beEncodeChunk || !beDeinitStream || !beCloseStream) {
    MsgBox("Error|MP3 encoder not available.", MB_ICONHAND);
    return false;
  }
  TLameConfig config{};
  config.Kind = kLameConfigKind;
  config.StructVersion = kLameStructVersion;
  config.StructSize = kLameStructSize;
  config.InputRate = config.OutputRate = static_cast<uint32_t>(MixingRate);
  config.Mode = kLameJointStereo;
  config.Bitrate = static_cast<uint32_t>(std::min(c.Bitrate(), 320));
  config.Preset = kLamePresetHighQuality;
  config.MpegVersion = 1;
  config.CRC = config.Copyright = config.Original = -1;
  uint32_t chunkFrames = 0, outputBytes = 0;
  if (beInitStream(&config, &chunkFrames, &outputBytes, &Session.Lame) != kLameOk || chunkFrames == 0) {
    Session.Lame = nullptr;
    MsgBox("Error|Could not open MP3 encoding stream...\rMaybe the samplerate is unsupported.", MB_ICONHAND);
    return false;
  }
  Session.ChunkValues = chunkFrames * 2;
  Session.MP3Input.assign(size_t(Session.ChunkValues) * 2, 0);
  // Counts the first 720 zeroed entries as already filled, or the whole buffer if it is shorter,
  // so the fill cannot start beyond the end.
  Session.MP3InputFill = std::min<uint32_t>(static_cast<uint32_t>(Session.MP3Input.size()), 720);
  Session.MP3Output.assign(std::max<uint32_t>(outputBytes, 1), 0);
  return true;
}

bool OpenOgg(const TRenderChoices& c) {
  const std::string file = WithExtension(c.FileName, ".ogg");
  TOggTexts texts{"Veldane", ProjectSettings.Title, ProjectSettings.Comments, ProjectSettings.Genre,
                  ProjectSettings.Author, ProjectSettings.WebLink};
  Session.Ogg = OggWriterOpen(file, MixingRate, 2, static_cast<float>(c.Bitrate()), texts);
  if (Session.Ogg) return true;
  // No render without its file: a writer that does not open is a file that cannot be created.
  ShowCannotCreateFileError(file);
  return false;
}

// Prepares the stream and pairs each channel whose plugin takes levels with a track of its own. It
// must run before StartPlayback, because SongEndReached starts the MIDI output only if it finds
// RenderMIDI at 1.
void OpenMIDI() {
  Session.Midi = std::make_unique<TMidiStream>();
  TMidiStream& m = *Session.Midi;
  m.Format = 1;
  m.Division = static_cast<uint16_t>(SongPPQ);
  TMidTimeSig* sig = m.TimeSigAt(0);
  sig->Numerator = static_cast<uint8_t>(BeatsPerBar);
  // The denominator follows from 16 steps to a whole note: 4 steps per beat give 4, 2 steps per
  // beat give 8. The max keeps a zero step count from dividing.
  sig->Denominator = static_cast<uint8_t>(std::lround(16.0 / std::max(1, StepsPerBeat)));
  // In MIDI terms, a metronome click every 24 clocks, which is one quarter note, and 8
  // thirty-second notes to that quarter.
  sig->Clocks = 24;
  sig->ThirtySeconds = 8;
  // This first track belongs to no channel; Session.MidiTracks pairs only the tracks added in the
  // loop below.
  m.AddTrack();
  // The target goes in before the tempo is set to the value it already has. In the other order
  // that call would run with no stream attached.
  SetRenderTempoTarget(&m, &EngineTick, EngineTick);
  SetTempo(SongTempo, false);
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* ch = ChanList().GetChannel(i);
    if (!ch || !ch->PluginTakesLevels) continue;
    TMidiTrack* track = m.AddTrack();
    track->Name = ch->GetName(1);
    Session.MidiTracks.emplace_back(ch, track);
  }
  RenderMIDI = 1;
  // Only a warning: the render goes on and the file is still saved.
  if (Session.MidiTracks.empty())
    MsgBox("Warning|Your project appears to have no channel that can output MIDI messages.\rThe resulting MIDI file will "
           "probably be empty.\r\rSee |Tools>Misc macros>Prepare for MIDI export| to export your current project as a "
           "MIDI file.",
           MB_ICONEXCLAMATION, SetMsgTextHighlighted);
}

// Under the mixer lock: the hooks, counters and modes of an offline render.
void PrepareEngine(const TRenderChoices& c) {
  TMixerLockScope lock;
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TRenderTrack& r = Session.Tracks[t];
    TFXTrack& track = FXTracks[t];
    // Starts from a blank record, so no buffer, hook or count of the previous render carries over.
    r = TRenderTrack{};
    // The master takes part even without a WAV stream of its own, as in a render to MP3 or Ogg
    // alone.
    r.Writes = t == 0 || track.RecStream != nullptr;
    r.PendingSilence = t == 0 ? -1 : 0;
    if (!r.Writes) continue;
    // Room for the larger of the mixer's capacity and the current block plus 32 frames.
    // StartRender has set the block length before this, so the buffers are sized for the render's
    // blocks.
    const size_t frames = size_t(std::max(MixCapacity, EngineBlockFrames + 32));
    r.Scratch.assign(frames * 4, 0.0f);
    r.Copy16.assign(frames * 2, 0);
    if (c.Dither) {
      r.Dither = std::make_unique<TDitherState>();
      r.Dither->Random.Randomize();
    }
    // The track's own hook is kept for RestoreEngine, which puts it back only where
    // WriteRenderOutput is still installed.
    r.DefaultHook = track.PostProcess;
    track.PostProcess = &WriteRenderOutput;
    // With trimming, a track that arrives 10 ms late at 44100 Hz gets 441 frames in all three
    // fields. Without trimming, or without a recording stream, they are 0.
    const int32_t d = c.TrimPDC && track.RecStream ? TrackFrames(TrackInputLatency(t, true)) : 0;
    r.Latency = r.Skip = r.Tail = d;
    track.RecSkip = 0;
  }
  FlushVoices();
  RenderState = 1;
  RenderedFrames = RenderedSongFrames = 0;
  RenderingOffline = true;
  // The user's setting is saved before it is switched off; RestoreEngine brings it back.
  Session.AlignTicks = AlignTickLength;
  AlignTickLength = false;
  SampleCounter = BlockStartPos = 0;
  ResetRenderClock();
  // The chosen interpolation: the resampling of voices and the plugins' size in points
  // (which the plugin interface caps at 128).
  Session.QualityBefore = ResampleQuality;
  // The choices 0 to 8 become qualities 1 to 9: 6 gives 7, and anything above 8 is held at 9.
  SetResampleQuality(static_cast<uint8_t>(std::clamp(c.Interpolation, 0, 8) + 1));
  // Read after SetResampleQuality, so that it reflects the quality just chosen.
  const int32_t points = std::min(DefaultKernelSize, 128);
  // The flags sit in the low byte and the points above it: 64 points give 17 + 64 * 256 = 16401,
  // or 16403 with the high-quality bit.
  const int32_t mode = (c.PluginsHQ ? 19 : 17) | (points << 8);
  for (TExPlugin* holder : LoadedHolders) {
    // Sets the value the holder already has, so that it is applied again now that RenderingToFile
    // is true. RestoreEngine repeats the call once the flag is cleared.
    holder->SetSmartDisable(holder->SmartDisable);
    holder->SetProcessMode(mode);
  }
  for (TPublicChannel* ch : Vorn7Channels)
    if (ch->Vorn7) ch->Vorn7->AliasFree = c.AliasFreeVorn7;
  // The limits are saved by channel index and a limit of 0 is set in their place. RestoreEngine
  // matches them by index again, so the channel list must keep its order during the render.
  if (c.NoMaxPolyphony) {
    Session.Polyphony.clear();
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* ch = ChanList().GetChannel(i);
      Session.Polyphony.push_back(ch->MaxPolyphony);
      ch->SetMaxPolyphony(0);
    }
  }
  // Switched off so that its clicks do not end up in the files.
  Session.Metronome = MetronomeOn;
  MetronomeOn = false;
  OfflineEndMode = c.TailMode;
  Session.LeftFrames = 0;
  Session.SilentFrames = 0;
  // Counted in 64 bits and at least one second long: 30 s at 44100 Hz are 1323000 frames.
  Session.MaxTailFrames = int64_t(std::max(c.MaxTailSeconds, 1)) * MixingRate;
  Session.SilentTailFrames = TrackFrames(kSilentTailMs);
  Session.TailCut = TTailCut::None;
}

// Sets the play mode and position, starts the transport and fixes the tick from which progress is
// counted. In tail mode 2 it first plays the song's last bar unwritten, so that what still sounds
// there runs into the beginning.
void StartPlayback(const TRenderChoices& c) {
  Session.SongModeBefore = SongMode;
  SetPlayMode(c.Mode == 0 ? 1 : 0, 0);
  const int32_t end = PlaylistLengthTicks();
  int32_t start = 0;
  Session.Wrapping = c.TailMode == 2;
  if (Session.Wrapping) {
    // With an end at tick 1536 and bars of 384 ticks the pre-roll starts at 1152; a song shorter
    // than a bar starts at 0.
    start = std::max(0, end - std::max(1, TicksPerBar));
    // Takes back the 1 from PrepareEngine, so nothing counts as written until SongEndReached
    // raises it at the end of the pre-rolled bar.
    RenderState = 0;
  } else {
    // Without a pre-roll writing begins at once. This has to come before the transport starts,
    // since the MIDI origin is taken as the tick after the present one.
    SongEndReached();
  }
  Session.RangeTicks = std::max(1, end - start);
  SetSongPosition(7, start);
  SetTransportState(1, 0);
  TMixerLockScope lock;
  PlayRangeEnd = end;
  ClampRangeEnd();
  // Replaces the value from StartRender, now that the position is set and the transport runs.
  RenderStartTick = EngineTick;
  // Without a pre-roll SongEndReached has already moved RenderMIDI to 2 and its origin holds.
  // During a pre-roll the start tick serves until SongEndReached installs the real origin.
  if (Session.Midi) SetRenderTempoTarget(Session.Midi.get(), &EngineTick, RenderMIDI == 2 ? Session.MidiOriginTick : RenderStartTick);
}

// Undoes PrepareEngine and StartPlayback. The transport stops first, outside the lock; everything
// the mixer reads is then put back in one go under the lock.
void RestoreEngine() {
  SetTransportState(0, 0);
  // The song's end stops the render inside the engine, where the transport does not hear of
  // it: the start button the render's start pressed comes up here, else its next press pauses.
  if (StartButtonDown && PlayState == 0 && !WaitingForInput) {
    StartButtonDown = false;
    UpdateStartButton();
  }
  TMixerLockScope lock;
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    if (FXTracks[t].PostProcess == &WriteRenderOutput) FXTracks[t].PostProcess = Session.Tracks[t].DefaultHook;
  MetronomeOn = Session.Metronome;
  // Smart disabling comes back with the end of the render to file.
  RenderingToFile = false;
  SetResampleQuality(Session.QualityBefore);
  for (TExPlugin* holder : LoadedHolders) {
    // Points alone, without the mode bits that PrepareEngine had set in the low byte.
    holder->SetProcessMode(PluginInterpolationPoints << 8);
    holder->SetSmartDisable(holder->SmartDisable);
  }
  for (TPublicChannel* ch : Vorn7Channels)
    if (ch->Vorn7) ch->Vorn7->AliasFree = false;
  // The list is empty unless the polyphony limits were lifted, so the loop then does nothing. The
  // second bound covers a channel list that has become shorter.
  for (size_t i = 0; i < Session.Polyphony.size() && i < size_t(ChanList().Count()); ++i)
    ChanList().GetChannel(static_cast<int32_t>(i))->SetMaxPolyphony(Session.Polyphony[i]);
  Session.Polyphony.clear();
  AlignTickLength = Session.AlignTicks;
  FlushVoices();
  RenderingOffline = false;
  RenderState = 0;
  OfflineEndMode = 0;
  // Detaches the tempo output while the MIDI stream still exists; SaveMIDI frees it afterwards.
  SetRenderTempoTarget(nullptr, nullptr, 0);
  SetPlayMode(Session.SongModeBefore, 0);
}

// Encodes the input left over from the last incomplete chunk, lets the encoder flush what it
// holds, then closes the file. The tag comes last because it is saved by file name, which needs
// the stream closed.
void FinishMP3() {
  if (!Session.MP3File) return;
  if (Session.Lame) {
    uint32_t made = 0;
    if (Session.MP3InputFill > 0 &&
        beEncodeChunk(Session.Lame, Session.MP3InputFill / 2, reinterpret_cast<const int16_t*>(Session.MP3Input.data()),
                      Session.MP3Output.data(), &made) == kLameOk && made > 0)
      Session.MP3File->Write(Session.MP3Output.data(), made);
    // Cleared so that a count from the leftover chunk is not taken for the encoder's final output.
    made = 0;
    if (beDeinitStream(Session.Lame, Session.MP3Output.data(), &made) != kLameOk)
      MsgBox("Error|MP3 stream closing failed", MB_ICONHAND);
    else if (made > 0 && Session.MP3File->Write(Session.MP3Output.data(), made) != made)
      RenderWriteFailed("Stream write error (" + Session.MP3FileName + ")");
    beCloseStream(Session.Lame);
    Session.Lame = nullptr;
  }
  auto* file = static_cast<TParallelFileStream*>(Session.MP3File.get());
  // The last chance to learn of a failed write, so a false here also makes the export fail.
  if (!file->Close()) RenderWriteFailed("Stream write error (" + Session.MP3FileName + ")");
  Session.MP3File.reset();
  TID3v2 tag;
  tag.SetTitle(ProjectSettings.Title);
  tag.SetGenre(ProjectSettings.Genre);
  tag.SetArtist(ProjectSettings.Author);
  tag.SetComment(ProjectSettings.Comments);
  const std::time_t now = std::time(nullptr);
  // tm_year counts from 1900, so 125 becomes "2025".
  tag.SetYear(std::to_string(1900 + std::localtime(&now)->tm_year));
  tag.SetLink(ProjectSettings.WebLink);
  tag.SetEncoder("LAME in Veldane 12");
  char bpm[40];
  // Whole tempos come out without decimals, 140 as "140", while fractions such as 139.5 are kept.
  std::snprintf(bpm, sizeof bpm, "%.15g", SongTempo);
  tag.SetBPM(bpm);
  // A file whose export has already failed gets no tag.
  if (Session.Failure.empty() && !tag.SaveToFile(Session.MP3FileName))
    RenderWriteFailed("Stream write error (" + Session.MP3FileName + ")");
}

// Goes through each track in three steps: close the audio data, add the render's chunks, complete
// the file. A track that recorded nothing reports no error and is passed over.
void FinishTrackFiles() {
  // Settled before the loop, because WriteRenderChunks runs after the audio of each file is closed
  // and needs the final markers.
  Session.BaseNote = SettleSliceMarkers();
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    if (!CloseTrackRecordingData(t, false)) {
      if (!TrackRecordingError(t).empty()) RenderWriteFailed(TrackRecordingError(t));
      continue;
    }
    try {
      if (TStream* stream = ClosedTrackRecording(t)) WriteRenderChunks(t, *stream);
    } catch (const EStreamError& e) {
      RenderWriteFailed(std::string(e.what()) + " (" + FXTracks[t].RecFileName + ")");
    }
    // Copied before FinishTrackRecording, whose own outcome is read from the same place.
    const std::string limit = TrackRecordingError(t);  // a file cut at the format's limit
    if (!FinishTrackRecording(t, false, false)) RenderWriteFailed(TrackRecordingError(t));
    else if (!limit.empty()) RenderWriteFailed(limit);
    if (Session.Choices.ArmedTracks && AutoUnarm) FXTracks[t].Armed = 0;
  }
}

void SaveMIDI() {
  // Also the way out after a discarded render, where CloseRenderStreams has already dropped the
  // stream.
  if (!Session.Midi) return;
  SetRenderTempoTarget(nullptr, nullptr, 0);
  try {
    Session.Midi->SaveToFile(WithExtension(Session.Choices.FileName, ".mid"), true);
  } catch (const std::exception&) {
    MsgBox("Error|Couldn't save the MIDI file.", MB_ICONHAND);
  }
  Session.Midi.reset();
  // The entries point to tracks of the stream just freed, so they must go with it.
  Session.MidiTracks.clear();
  RenderMIDI = 0;
}

// Shared by the console line and by RunRender's refresh requests: at most four updates a second.
constexpr std::chrono::milliseconds kStatusInterval{250};
TRenderStatusPresenter gStatusPresenter = nullptr;

// The console presenter's line: shown while a render runs, ended once it finished.
struct TConsoleStatus {
  bool LineOpen = false;
  std::chrono::steady_clock::time_point Last{};
} gConsole;

// Rounds to whole seconds and does not split off hours: 59.6 gives "1:00", 3725 gives "62:05", and
// a negative time gives "0:00".
std::string MinutesSeconds(double seconds) {
  const int64_t s = std::max<int64_t>(0, std::llround(seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return text;
}

void ShowRenderStatusOnConsole() {
  const bool running = Session.Active;
  // Once the final line is out, further calls print nothing until another render runs.
  if (!running && !gConsole.LineOpen) return;
  const auto now = std::chrono::steady_clock::now();
  // At most a few lines a second while running; the last line always.
  if (running && gConsole.LineOpen && now - gConsole.Last < kStatusInterval) return;
  gConsole.Last = now;
  int32_t done = 0, total = 1;
  RenderProgress(done, total);
  const bool aborted = Session.AbortRequested;
  const bool complete = !running && !aborted && Session.Failure.empty();
  // The engine may stop short of the range's last tick, so a successful render is shown as 100 %
  // regardless.
  if (complete) done = total;
  // Multiplied in 64 bits, since 30 million ticks times 100 would not fit in 32.
  const int32_t percent = static_cast<int32_t>(int64_t(done) * 100 / std::max(1, total));
  const double length = TicksToMs(total) / 1000.0;
  const double rendered = complete ? length : TicksToMs(done) / 1000.0;
  const std::string name = std::filesystem::path(Session.Choices.FileName).filename().string();
  std::string line = "Rendering " + name + ": " + std::to_string(percent) + " % (" + MinutesSeconds(rendered) + " of " +
                     MinutesSeconds(length) + ")";
  if (!running) line += complete ? ", done" : aborted ? ", aborted" : ", failed";
  const bool terminal = isatty(STDERR_FILENO) != 0;
  // On a terminal the line is rewritten in place: return to its start, print, erase the rest of a
  // longer predecessor. Redirected output gets a separate line for each status.
  if (terminal) std::fprintf(stderr, "\r%s\x1b[K%s", line.c_str(), running ? "" : "\n");
  else std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  gConsole.LineOpen = running;
}

// The render's speed in the debug log: the start's delay to the first block and the real-time
// factor of the render thread's whole loop.
void LogRenderTimes() {
  const TRenderTimes& t = Session.Times;
  // An unset first block means that nothing was rendered, and an end before the start means that
  // the loop recorded no end; neither gives a meaningful speed.
  if (t.FirstBlock == std::chrono::steady_clock::time_point{} || t.End < t.Start) return;
  const double startMs = std::chrono::duration<double, std::milli>(t.FirstBlock - t.Start).count();
  const double seconds = std::chrono::duration<double>(t.End - t.Start).count();
  const double song = double(RenderedFrames) / std::max(1, MixingRate);
  char text[160];
  std::snprintf(text, sizeof text, "Render: first block %.1f ms after the start; %.1f s of audio in %.2f s (%.1fx real time)",
                startMs, song, seconds, song / std::max(seconds, 1e-9));
  AddDebugLogLine(text);
}

}  // namespace

const TRenderTimes& LastRenderTimes() { return Session.Times; }

TRenderChoices DefaultRenderChoices(const std::string& fileName, int32_t option) {
  TRenderChoices c;
  c.FileName = fileName;
  // Upper-cased so that "song.Mp3" is recognised too; an unknown or absent extension falls through
  // to WAV.
  const std::string ext = UpperCaseAscii(std::filesystem::path(fileName).extension().string());
  c.MIDI = ext == ".MID";
  c.MP3 = ext == ".MP3";
  c.Ogg = ext == ".OGG";
  c.WAV = !c.MIDI && !c.MP3 && !c.Ogg;
  c.Mode = SongMode == 1 ? 0 : 1;
  c.AutoStart = (option & 1) != 0;
  // The default already in the choices applies when the setting is absent, and whatever is read is
  // held between a second and an hour.
  c.MaxTailSeconds = std::clamp(ReadSettingInt("General", "Max render tail", c.MaxTailSeconds), 1, 3600);
  return c;
}

// Two tracks named "Drums" under base "song" give "song_Drums" and "song_Drums_2". Names are
// compared in upper case, so "DRUMS" would collide as well, as it would on a file system that
// ignores case; the returned name keeps its own case.
std::string SplitTrackFileName(const std::string& base, const std::string& trackName, std::vector<std::string>& taken) {
  const std::string first = base + "_" + MakeValidFileName(trackName);
  std::string name = first;
  for (int32_t n = 2;; ++n) {
    const std::string upper = UpperCaseAscii(name);
    if (std::find(taken.begin(), taken.end(), upper) == taken.end()) {
      taken.push_back(upper);
      return name;
    }
    name = first + "_" + std::to_string(n);
  }
}

// Marks the point where writing begins. StartPlayback calls it directly when there is no pre-roll;
// with one, it takes effect when the pre-rolled bar ends.
void SongEndReached() {
  if (RenderState == 0) RenderState = 1;
  RenderStartFrame = BlockStartPos;
  // The MIDI file's tick 0 is the song's first written tick: before playback starts that is
  // the engine's next tick; at the end of the pre-rolled bar the range starts again within
  // this one.
  Session.MidiOriginTick = EngineTick + (Session.Wrapping ? 0 : 1);
  if (Session.Wrapping) {
    // The pre-rolled bar ends: the range starts again and writing begins.
    Session.Wrapping = false;
    PendingJumpTick = PlayRangeStart;
  }
  if (RenderMIDI == 1) {
    // Moving on to 2 makes this start-up happen once per file, however often the song's end is
    // reached.
    RenderMIDI = 2;
    if (Session.Midi) SetRenderTempoTarget(Session.Midi.get(), &EngineTick, Session.MidiOriginTick);
    SetTempo(SongTempo, false);
    // The channels tell their plugins their levels again, into the file's start.
    for (auto& [holder, track] : Session.MidiTracks) {
      auto* channel = const_cast<TChannel*>(static_cast<const TChannel*>(holder));
      channel->RecalcSettings();
      channel->Flush();
    }
  }
}

// Drops the outputs without completing them, for a failed start and for a discarded render.
// Handles are tested and then nulled, so it works with only some of them open.
void CloseRenderStreams() {
  for (int32_t t = 0; t < kMixerTrackCount; ++t) CloseTrackRecordingData(t, true);
  if (Session.Lame) beCloseStream(Session.Lame);
  Session.Lame = nullptr;
  if (Session.MP3File) {
    // The stream is released before its file is removed; the error code keeps a failed removal
    // from throwing.
    Session.MP3File.reset();
    std::error_code ec;
    std::filesystem::remove(Session.MP3FileName, ec);
  }
  if (Session.Ogg) OggWriterFinish(Session.Ogg);
  Session.Ogg = nullptr;
  SetRenderTempoTarget(nullptr, nullptr, 0);
  Session.Midi.reset();
  Session.MidiTracks.clear();
  RenderMIDI = 0;
}

// Runs on the GUI thread: opens the files, takes over the audio output, prepares the engine and
// hands the loop to a thread. Each true must be followed by FinishRender, which joins the thread
// and undoes all of this. While a render is active it returns false and changes nothing.
bool StartRender(const TRenderChoices& choices) {
  if (Session.Active) return false;
  Session.Times = TRenderTimes{};
  Session.Times.Start = std::chrono::steady_clock::now();
  TRenderChoices& c = Session.Choices;
  c = choices;
  // A choice without any format still produces a file.
  if (!c.MP3 && !c.Ogg && !c.MIDI) c.WAV = true;
  Session.AbortRequested = false;
  Session.Discard = false;
  ResetFPU();
  Session.Failure.clear();
  SliceMarkers.clear();
  // The files come first, before the engine or the audio output is touched, so that a failure
  // needs nothing but the streams closed.
  if ((c.WAV && !OpenWAVFiles(c)) || (c.MP3 && !OpenMP3(c)) || (c.Ogg && !OpenOgg(c))) {
    CloseRenderStreams();
    return false;
  }
  RenderStartTick = EngineTick;
  if (c.MIDI) OpenMIDI();
  // Must be set before PrepareEngine, which applies the plugins' smart disabling again under this
  // flag.
  RenderingToFile = true;
  RenderInBackground = c.Background;
  RenderSliceMarkers = c.SliceMarkers;
  // Both states are read before the output is closed, since FinishRender needs to know what to
  // bring back.
  Session.OutputWasOpen = AudioOutputOpen();
  Session.OfflineBefore = OutputKind() == okOffline;
  CloseAudioOutput();
  BeginOfflineOutput();
  // The thread costs the voice batches weigh, measured again only when the machine's load
  // class changed since they were last measured.
  CalibrateMixerThreading();
  Session.BlockFramesBefore = EngineBlockFrames;
  if (EngineBlockFrames != 4096) SetBufferLength(4096, false, false);
  PrepareEngine(c);
  StartPlayback(c);
  Session.Active = true;
  RequestGUIUpdate(TRefresh::RenderStatus);
  // Cleared before the thread exists; clearing it later could wipe out the mark of a render that
  // ended at once.
  Session.ThreadDone = false;
  Session.Thread = std::thread([] {
    // Whatever ends the loop, the files are finished as far as they were written.
    try {
      RenderLoop();
    } catch (const std::exception& e) {
      RenderWriteFailed(e.what());
    } catch (...) {
      RenderWriteFailed("unknown error");
    }
    // Set last, after a possible failure has been recorded, so whoever sees it finds the loop
    // over.
    Session.ThreadDone = true;
  });
  return true;
}

bool RenderThreadRunning() { return Session.Active && !Session.ThreadDone; }

void AbortRender(bool discard) {
  // Flags only: the render thread reads them under the mixer lock and ends its loop.
  if (discard) Session.Discard = true;
  Session.AbortRequested = true;
}

// Returns true only for a render that was neither discarded nor failed. An abort without discard
// still completes the files with what was written.
bool FinishRender() {
  if (!Session.Active) return false;
  // Waits for the loop to end, so from here on nothing else uses the streams and the session.
  if (Session.Thread.joinable()) Session.Thread.join();
  const bool discard = Session.Discard;
  if (discard) {
    // Nothing of an interrupted render stays: the streams go as at a failed start.
    const bool ogg = Session.Ogg != nullptr;
    CloseRenderStreams();
    std::error_code ec;
    if (ogg) std::filesystem::remove(WithExtension(Session.Choices.FileName, ".ogg"), ec);
  } else {
    FinishMP3();
    if (Session.Ogg && !OggWriterFinish(Session.Ogg)) RenderWriteFailed("Ogg Vorbis encoding failed");
    Session.Ogg = nullptr;
    RenderedSongFrames += Session.Tracks[0].Latency;
    if (Session.TailCut == TTailCut::Longest)
      AddDebugLogLine("Render: the remainder was cut after the longest tail (" + std::to_string(Session.Choices.MaxTailSeconds) +
                      " s) with voices still sounding");
    else if (Session.TailCut == TTailCut::Silent)
      AddDebugLogLine("Render: the remainder ended with the master silent and voices still playing");
    LogRenderTimes();
    FinishTrackFiles();
  }
  // Comes after the files are complete, because it ends the offline state they were made in, and
  // before SaveMIDI, which frees the stream the tempo target points to.
  RestoreEngine();
  SaveMIDI();
  ResetFPU();
  // The reverse of StartRender: buffer length first, then the offline output ended unless it was
  // in use before, then the audio output reopened if it had been open.
  if (Session.BlockFramesBefore != EngineBlockFrames) SetBufferLength(Session.BlockFramesBefore, false, false);
  if (!Session.OfflineBefore) EndOfflineOutput();
  if (Session.OutputWasOpen) OpenAudioOutput();
  SliceMarkers.clear();
  RenderSliceMarkers = false;
  Session.Active = false;
  RenderingToFile = false;
  RequestGUIUpdate(TRefresh::RenderStatus);
  RequestGUIUpdate(TRefresh::MixerView);
  if (discard) return false;
  if (Session.Failure.empty()) return true;
  MsgBox("Warning|Export failed: \r\r" + Session.Failure, MB_ICONEXCLAMATION);
  return false;
}

// Blocks its caller until the render has finished, yet keeps the message queue moving; the 2 ms
// sleep stops the wait from occupying a processor core.
bool RunRender(const TRenderChoices& choices) {
  if (!StartRender(choices)) return false;
  auto nextStatus = std::chrono::steady_clock::now();
  while (RenderThreadRunning()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextStatus) {
      RequestGUIUpdate(TRefresh::RenderStatus);
      nextStatus = now + kStatusInterval;
    }
    ModelHooks().ProcessMessageQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const bool done = FinishRender();
  ModelHooks().ProcessMessageQueue();  // the status of the end
  return done;
}

void RenderProgress(int32_t& done, int32_t& total) {
  total = Session.RangeTicks;
  // Stays within 0 and the total, even when the engine's tick lies before the start or runs past
  // the range into the remainder.
  done = std::clamp(EngineTick - RenderStartTick, 0, total);
}

// A null presenter brings back the console line.
void SetRenderStatusPresenter(TRenderStatusPresenter presenter) { gStatusPresenter = presenter; }

void ShowRenderStatus() {
  if (gStatusPresenter) gStatusPresenter();
  else ShowRenderStatusOnConsole();
}

}  // namespace kw
