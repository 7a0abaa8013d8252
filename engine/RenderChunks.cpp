// The chunks a rendered WAV file gets after its audio: sampler loop, ACID tempo and slices,
// cue points with their labels and trigger notes, and the project's information texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/SoundProcs.h"
#include "audio/WAVFiles.h"
#include "engine/FXTrack.h"
#include "engine/OfflineRender.h"
#include "engine/RenderSession.h"
#include "engine/TrackRecording.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// Little-endian chunk data built in memory.
struct TChunk {
  std::string Bytes;
  TChunk& U32(uint32_t v) { return Put(&v, 4); }
  TChunk& U16(uint16_t v) { return Put(&v, 2); }
  TChunk& U64(uint64_t v) { return Put(&v, 8); }
  TChunk& F32(float v) { return Put(&v, 4); }
  TChunk& U8(uint8_t v) { return Put(&v, 1); }
  TChunk& Id(const char* id) { return Put(id, 4); }
  // Copies the value's bytes as they lie in memory, so the little-endian layout depends on a
  // little-endian machine. Returning the chunk lets calls be chained in the order of the file's
  // fields.
  TChunk& Put(const void* p, size_t n) {
    Bytes.append(static_cast<const char*>(p), n);
    return *this;
  }
  void Write(TStream& s, const char* id) const { WriteRIFFChunk(s, id, Bytes.data(), static_cast<uint32_t>(Bytes.size())); }
};

void WriteSmpl(TStream& s) {
  TChunk c;
  // The third field is the sample period in nanoseconds: at 44100 Hz, 1e9 / 44100 rounds to 22676.
  // The 60 is the unity note.
  c.U32(0).U32(0).U32(static_cast<uint32_t>(std::lround(1e9 / MixingRate))).U32(60).U32(0).U32(0).U32(0);
  c.U32(1).U32(0);  // one loop, no sampler data
  // The loop's end is the last frame played, not the one after it, hence the - 1. It uses the
  // song's frames, not the total rendered length.
  c.U32(0x20000).U32(0x400).U32(0).U32(static_cast<uint32_t>(RenderedSongFrames - 1)).U32(0).U32(0);
  c.Write(s, "smpl");
}

void WriteAcid(TStream& s) {
  const double framesPerBeat = MixingRate * 60.0 / SongTempo;
  // At 44100 Hz and tempo 120 a beat is 22050 frames. 88200 frames make exactly 4 beats and flag
  // 0; 90000 also round to 4 but are 1800 frames off, so the flag becomes 4.
  const uint32_t beats = static_cast<uint32_t>(std::lround(RenderedFrames / framesPerBeat));
  WriteAcidChunk(s, std::fabs(RenderedFrames - beats * framesPerBeat) > 2 ? 4 : 0, beats);
}

void WriteStrc(TStream& s) {
  const auto beats = std::count_if(SliceMarkers.begin(), SliceMarkers.end(), [](const TSliceMarker& m) { return m.IsKind("beat"); });
  if (beats == 0) return;
  // The extra entry is the one at position 0 written ahead of the loop, so three beat markers give
  // a count of 4.
  const uint32_t count = static_cast<uint32_t>(beats) + 1;
  TChunk c;
  c.U32(28).U32(count).U32(0).U32(0).U32(1).U32(10).U32(0);
  c.U32(2).U64(0).U32(0).U32(0).U32(0);
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t at = i - 1 < SliceMarkers.size() ? SliceMarkers[i - 1].Position : 0;
    c.U32(0).U64(at).U32(0).U32(0).U32(0);
  }
  c.Write(s, "strc");
}

void WriteMarkers(TStream& s, int32_t baseNote) {
  if (SliceMarkers.empty()) return;
  TChunk cue;
  cue.U32(static_cast<uint32_t>(SliceMarkers.size()));
  for (size_t i = 0; i < SliceMarkers.size(); ++i) {
    TSliceMarker& m = SliceMarkers[i];
    // Ids must be set before the label list and the trigger notes, which refer to them. A beat, a
    // region and a beat get 1, 0x10001 and 3, so the two ranges stay apart for fewer than 0x10000
    // markers.
    m.CueId = static_cast<int32_t>(i) + (m.IsKind("beat") ? 1 : 0x10000);
    cue.U32(static_cast<uint32_t>(m.CueId)).U32(m.Position).Id("data").U32(0).U32(0).U32(m.Position);
  }
  cue.Write(s, "cue ");
  // The list is built in memory because its size has to be known when the enclosing chunk is
  // written.
  TMemoryStream list;
  list.WriteBuffer("adtl", 4);
  SetRIFFWriterStart(0);
  for (size_t i = 0; i < SliceMarkers.size(); ++i) {
    const TSliceMarker& m = SliceMarkers[i];
    WriteRIFFLabelChunk(list, "labl", m.CueId, m.Name.empty() ? "Marker " + std::to_string(i) : m.Name);
    // A region without a length gets its label only. Other kinds get the text chunk even at length
    // 0, and a negative length is written as 0.
    if (m.Length > 0 || !m.IsKind("rgn ")) WriteRIFFLtxtChunk(list, m.CueId, std::max(m.Length, 0), m.Kind);
  }
  SetRIFFWriterStart(0);
  WriteRIFFChunk(s, "LIST", list.Memory(), static_cast<uint32_t>(list.Size()));
  // The cue points and labels are already written, so a longer list loses only its trigger notes.
  if (SliceMarkers.size() > 125) return;
  TChunk tlst;
  tlst.U32(static_cast<uint32_t>(SliceMarkers.size()));
  for (size_t i = 0; i < SliceMarkers.size(); ++i) {
    tlst.Id("cue ").U32(static_cast<uint32_t>(SliceMarkers[i].CueId - 1)).U32(1);
    // Marker i is triggered by key baseNote + i, held to 131.
    tlst.U8(255).U8(static_cast<uint8_t>(std::min<int32_t>(static_cast<int32_t>(i) + baseNote, 131))).U8(0x90).U8(0);
    tlst.U32(0).U32(0);
  }
  tlst.Write(s, "tlst");
}

void WriteInfo(TStream& s, int32_t track) {
  std::string title = ProjectSettings.Title;
  if (Session.Choices.SplitTracks) {
    // With split tracks each file's title carries its track name: without a project title,
    // "song.wav" and track "Bass" give "song (Bass)".
    if (title.empty()) title = std::filesystem::path(Session.Choices.FileName).stem().string();
    title += " (" + GetMixerTrackName(track) + ")";
  }
  const std::pair<const char*, std::string> texts[] = {
      {"INAM", title}, {"IGNR", ProjectSettings.Genre}, {"IART", ProjectSettings.Author},
      {"IENG", ProjectSettings.Author}, {"ISRC", ProjectSettings.WebLink}, {"ICMT", ProjectSettings.Comments},
      {"ISFT", WAVSoftwareText()}};
  TMemoryStream list;
  list.WriteBuffer("INFO", 4);
  SetRIFFWriterStart(0);
  for (const auto& [id, text] : texts)
    if (!text.empty()) WriteRIFFTextChunk(list, id, text);
  SetRIFFWriterStart(0);
  // Four bytes are just the "INFO" type, meaning no text was written.
  if (list.Size() > 4) WriteRIFFChunk(s, "LIST", list.Memory(), static_cast<uint32_t>(list.Size()));
}

}  // namespace

// Gives each remaining beat marker its length and returns the key of the first marker. The markers
// are expected in position order, since a length is the distance to the next beat in the list.
int32_t SettleSliceMarkers() {
  const int64_t end = RenderedSongFrames;
  for (size_t i = 0; i < SliceMarkers.size(); ++i) {
    TSliceMarker& m = SliceMarkers[i];
    if (!m.IsKind("beat")) continue;
    if (int64_t(m.Position) >= end) {
      // Only marked here and erased after the loop, so the indexes of both loops stay valid.
      std::memcpy(m.Kind, "none", 4);
      continue;
    }
    // Stands when no later beat follows: the slice then runs to the song's end.
    m.Length = static_cast<int32_t>(end - m.Position);
    for (size_t j = i + 1; j < SliceMarkers.size(); ++j)
      if (SliceMarkers[j].IsKind("beat")) {
        m.Length = static_cast<int32_t>(SliceMarkers[j].Position - m.Position);
        break;
      }
  }
  SliceMarkers.erase(std::remove_if(SliceMarkers.begin(), SliceMarkers.end(), [](const TSliceMarker& m) { return m.IsKind("none"); }),
                     SliceMarkers.end());
  // The base drops by octaves until the last marker's key is below 132, and never goes under 0.
  // With 100 markers, 60, 48 and 36 put it at 159, 147 and 135; 24 gives 123 and is kept.
  int32_t base = 60;
  const int32_t count = static_cast<int32_t>(SliceMarkers.size());
  while ((count - 1) + base >= 132 && base >= 12) base -= 12;
  return base;
}

// Marker lengths are written as they stand, so SettleSliceMarkers has to run before this.
void WriteRenderChunks(int32_t track, TStream& stream) {
  SetRIFFWriterStart(0);
  WriteSmpl(stream);
  if (Session.Choices.Acidized) {
    WriteAcid(stream);
    WriteStrc(stream);
  }
  WriteMarkers(stream, Session.BaseNote);
  WriteInfo(stream, track);
}

}  // namespace kw
