// The host's messages about the song: positions in bars, steps and ticks and in other
// units, the play range, a plugin's notes written into a pattern, and the song's events of
// a plugin's parameters deleted or converted.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "engine/TarloHostInternal.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw::hostimpl {

namespace {

constexpr int32_t kLastParam = 0x7FFF;

// A float parameter as a byte of a note: rounded, held to lo..hi (NaN gives lo).
uint8_t NoteByteOf(double x, int32_t lo, int32_t hi) {
  if (!(x >= lo)) return static_cast<uint8_t>(lo);
  if (x >= hi) return static_cast<uint8_t>(hi);
  return static_cast<uint8_t>(std::lround(x));
}

// A plugin's note as the pattern stores it; false when it is skipped (no length left).
bool MakeNote(const TarloNoteItem& n, int32_t id, int64_t rangeStart, int64_t rangeEnd, TNoteEvent& e) {
  const int64_t pos = rangeStart + n.Position;
  const int64_t end = std::min<int64_t>(pos + n.Length, rangeEnd);
  if (n.Length <= 0 || end - pos <= 0 || pos < INT32_MIN || pos > INT32_MAX) return false;
  std::memset(&e, 0, sizeof e);
  e.Pos = static_cast<int32_t>(pos);
  e.SetId(id);
  e.Length = static_cast<int32_t>(end - pos);
  e.Key = static_cast<int16_t>(std::clamp<int32_t>(n.Key, 0, 124));
  e.Pan = NoteByteOf(n.Pan + 64.0, 0, 128);
  e.Velocity = NoteByteOf(n.Velocity * 128.0, 0, 128);
  e.ModX = NoteByteOf(n.ModX * 128.0 + 128, 0, 255);
  e.ModY = NoteByteOf(n.ModY * 128.0 + 128, 0, 255);
  e.FinePitch = NoteByteOf(120.0 + n.FinePitch / 10, 0, 240);
  e.Release = 64;
  e.FlagsByte = static_cast<uint8_t>(n.Colour);
  return true;
}

// The piano roll's time selection when it shows the channel.
bool PianoRollSelection(const TPublicChannel* c, int32_t& start, int32_t& end) {
  return ModelHooks().PianoRollChannel() == c->Index && ModelHooks().EditorTimeSelection(ekPianoRoll, start, end) &&
         end > start;
}

// The walk routine of message 54 and its ID range.
int32_t ConvertLow = 0, ConvertHigh = -1;
void ConvertValueToFloat(TEventHead* item) {
  const TRecChannel* c = CurrentRecChannel;
  if (!c || c->ItemSize != static_cast<int>(sizeof(TRecEvent))) return;
  if (item->Id < ConvertLow || item->Id > ConvertHigh) return;
  auto* e = reinterpret_cast<TRecEvent*>(item);
  const float f = static_cast<float>(std::ldexp(static_cast<double>(e->Value), -20));
  std::memcpy(&e->Value, &f, 4);
}

// p (ticks) in a unit: 0 beats, 1 and 2 milliseconds (1 with the clock's speed factor),
// other units leave the value as it is.
void TicksInUnit(int32_t unit, double p, double* value) {
  const double tempo = SongTempo > 0 ? SongTempo : 1;
  switch (unit) {
    case 0: *value = p / SongPPQ; break;
    case 1: *value = p * 60000 * TempoNudge / (SongPPQ * tempo); break;
    case 2: *value = p * 60000 / (SongPPQ * tempo); break;
    default: break;
  }
}

}  // namespace

void SplitTickPosition(int32_t tick, int32_t* out) {
  if (!out) return;
  const int64_t perBar = std::max(TicksPerBar, 1), perStep = std::max(TicksPerStep, 1);
  // Biased so that the division rounds down for ticks before the song's start.
  const int64_t bar = (tick + perBar * 16384) / perBar - 16384;
  const int64_t rest = tick - bar * perBar;
  out[0] = static_cast<int32_t>(bar);
  out[1] = static_cast<int32_t>(rest / perStep);
  out[2] = static_cast<int32_t>(rest % perStep);
}

void PositionInUnit(bool playClock, int32_t unit, double* value) {
  if (!value) return;
  const double offset = *value;
  if (unit == 3) {
    const double frames = playClock ? static_cast<double>(OutputDeviceFramePosition())
                                    : static_cast<double>(static_cast<uint32_t>(SampleCounter));
    *value = FramesToMs(frames + offset);
    return;
  }
  double p = playClock ? GetPlayPosF() : GetSongPosF();
  if (offset != 0 && SamplesPerTick > 0) p += offset / SamplesPerTick;
  TicksInUnit(unit, p, value);
}

int32_t PlayRangeInUnit(int32_t unit, double* values) {
  if (!values) return 0;
  const int32_t ends[2] = {PlayRangeStart, PlayRangeEnd};
  for (int i = 0; i < 2; ++i) {
    const double offset = values[i];
    if (unit == 3) {
      values[i] = FramesToMs(TicksToSamplesF(ends[i]) + offset);
      continue;
    }
    double p = ends[i];
    if (offset != 0 && SamplesPerTick > 0) p += offset / SamplesPerTick;
    TicksInUnit(unit, p, &values[i]);
  }
  int32_t start = 0, end = 0;
  return ModelHooks().EditorTimeSelection(ekPlaylist, start, end) && end > start ? 1 : 0;
}

void DumpNoteList(TExPlugin* sender, const TarloNoteList* list) {
  if (!list) return;
  if (list->Pattern > 0) ModelHooks().SelectPattern(list->Pattern);
  TPublicChannel* c = ChannelOf(sender);
  if (!c) c = GetSelectedChannel(1, 0);
  if (!c) return;
  SaveUndo("score dumping", 3);
  int64_t start = 0, end = 0x7FFFFFFF;
  int32_t s = 0, e = 0;
  if ((list->Flags & 2) && PianoRollSelection(c, s, e)) start = s, end = e;
  const int32_t id = c->HolderID() + 0x4000;
  {
    TMixerLockScope mixer;
    TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, true);
    if (!notes) return;
    if (list->Flags & 1) notes->DeleteInRange(id, id, static_cast<int32_t>(start), static_cast<int32_t>(end - 1));
    // The notes run on past the record's one declared item.
    const TarloNoteItem* items = list->Notes;
    TNoteEvent note;
    for (int32_t i = 0; i < list->Count; ++i)
      if (MakeNote(items[i], id, start, end, note)) notes->AddEvent(&note);
  }
  RepaintStepGrids();
  PatternDataChanged();
  RequestGUIUpdate(TRefresh::ProjectModified);
  UpdateWorkTime();
}

void DeleteParamEvents(TExPlugin* holder, int32_t first, int32_t last) {
  if (!holder) return;
  last = std::min(last, kLastParam);
  if (first <= last) {
    TMixerLockScope mixer;
    DeleteSongEventsOfIds(holder->ParamEventIDBase() + first, holder->ParamEventIDBase() + last, false);
  }
  holder->SetTweakedParam(-1);
}

void ConvertParamEventsToFloat(TExPlugin* holder, int32_t first, int32_t last) {
  if (!holder) return;
  last = std::min(last, kLastParam);
  if (first > last) return;
  TMixerLockScope mixer;
  ConvertLow = holder->ParamEventIDBase() + first;
  ConvertHigh = holder->ParamEventIDBase() + last;
  const int32_t flags = WalkFlags;
  WalkFlags = flags | kWalkSkipLinks;
  ForEachSongEvent(ConvertValueToFloat);
  WalkFlags = flags;
}

}  // namespace kw::hostimpl
