// How a channel turns live input, previews and pattern notes into queued note events, the
// held-key modes of the sustain controller and the arpeggio tables of the note layers.
#include <algorithm>
#include <cmath>

#include "audio/MMap.h"
#include "audio/mt19937.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/PublicChannel.h"
#include "midi/StepEditing.h"
#include "song/EventIDs.h"
#include "song/LiveRec.h"
#include "song/ModelSwitches.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw {

// ChordTable is defined beside its loader, the chord map (song/NoteToolsShape).

TKbVelTo KbVelTo[2] = {{kVelToVelocity, nullptr}, {kVelToRelease, nullptr}};

namespace {
constexpr int32_t kDefaultNoteBytes = static_cast<int32_t>(0x80806440u);
int32_t NoteByte(int32_t packed, int k) { return (static_cast<uint32_t>(packed) >> (8 * k)) & 0xFF; }
int32_t WithByte(int32_t packed, int k, int32_t v) {
  const uint32_t mask = 0xFFu << (8 * k);
  return static_cast<int32_t>((static_cast<uint32_t>(packed) & ~mask) | (static_cast<uint32_t>(v & 0xFF) << (8 * k)));
}
// The buffer of notes played live keeps its newest 1365 notes once it passes 34816 bytes.
constexpr int kPlayedNotesKeep = 32768, kPlayedNotesSlack = 2048;

// The played value through the link's curve, in its target's range (mod X and Y run to 255,
// velocity, pan and release to 128).
int32_t LinkedVelocity(const TKbVelTo& link, int32_t played) {
  const int32_t m = std::clamp(played, 0, 128);
  const float y = link.Curve ? link.Curve->VelTable[size_t(m)] : float(m) / 128.0f;
  const float lane = link.Target >= kVelToModX ? 255.0f : 128.0f;
  return std::clamp(int32_t(std::lround(lane * std::clamp(y, 0.0f, 1.0f))), 0, int32_t(lane));
}

// A live note into the song's recording (when recording runs) and always into the buffer of
// notes played live: a note-on opens a held note, a note-off closes the held note of its key.
void RecordLiveNote(TPublicChannel* c, int32_t key, bool off, int32_t release, int32_t second, int32_t packed) {
  const int32_t id = c->HolderID() + 0x4000;
  auto write = [&](TNoteRecChannel* notes, int32_t position) {
    if (off) notes->CloseHeldNote(position, id, 0, key, static_cast<uint8_t>(release), MinNoteLength);
    else notes->AddNoteFields(position, id, kHeldLength, key, static_cast<uint32_t>(second), static_cast<uint32_t>(packed));
  };
  TSongLockScope song;
  if (AutomationRecording && RecordedNotes) {
    UpdateRecordOffset();
    write(RecordedNotes, CurrentRecordPosition());
  }
  if (PlayedNotes) {
    write(PlayedNotes, EngineTick);
    if (!off) PlayedNotes->TrimFront(kPlayedNotesKeep, kPlayedNotesSlack);
  }
}

// Step editing: a note-on opens a note at the step position; when the last held key goes up
// the cursor moves one step on and the open notes end there and join the pattern.
void StepEditLiveNote(TPublicChannel* c, int32_t key, bool off, int32_t release, int32_t second, int32_t packed) {
  if (!RecordedNotes) return;
  if (!off) {
    {
      TSongLockScope song;
      RecordedNotes->AddNoteFields(GetSongPos(), c->HolderID() + 0x4000, kHeldLength, key, static_cast<uint32_t>(second),
                                   static_cast<uint32_t>(packed));
    }
    ++StepEditHeldKeys;
    return;
  }
  if (StepEditHeldKeys <= 0) return;
  if (--StepEditHeldKeys == 0) StepEditMove(1, false);
  if (StepEditHeldKeys != 0) return;
  {
    TSongLockScope song;
    const int32_t step = GetSongPos();
    for (int i = 0; i < RecordedNotes->Count; ++i) {
      TNoteEvent* n = RecordedNotes->Note(i);
      if (n->Length < kHeldLength) continue;
      if (n->Pos < step) {
        n->Length = step - n->Pos;
      } else {
        n->Length = n->Pos - step;
        n->Pos = step;
      }
      n->Release = static_cast<uint8_t>(release);
    }
  }
  MergeRecordedEvents();
}

}  // namespace

bool CutGroupVoiceIDs(const TChannel* c, TQueuedNote& e) {
  if (c->Kind != ckSampler && c->Kind != ckAudioClip) return false;
  if (c->CutGroup == 0 && c->CutByGroup == 0) return false;
  const TChanWAVSample* s = c->Sample.get();
  if (s && s->LoopOn && s->Loop.RegionStart >= 0) return false;
  if (s && s->EnvLFO[elVolume].EnvOn) return false;
  e.VoiceID = c->CutGroup * 32;
  e.MatchID = c->CutByGroup * 32;
  return true;
}

void TPublicChannel::NoteOn(int32_t key, int32_t packed, int32_t flags, int32_t slot) {
  TQueuedNote e{};
  e.Channel = this;
  e.Source = -1;
  if (!CutGroupVoiceIDs(this, e)) e.VoiceID = e.MatchID = VoiceID(key, slot);
  e.Start = EngineTick;
  e.End = kOpenUntilNoteOff;
  e.Params[npPan] = (NoteByte(packed, 0) - 64) / 64.0f;
  e.Params[npGain] = ChannelGainCurve(NoteByte(packed, 1) * 0.01);
  e.Params[npPitch] = key * 100.0f;
  e.Params[npModX] = (NoteByte(packed, 2) - 128) / 128.0f;
  e.Params[npModY] = (NoteByte(packed, 3) - 128) / 128.0f;
  e.Flags = flags | (TempoSyncedLoad ? nfPreview : 0);
  e.Slot = slot;
  e.Release = 0.5f;
  TMixerLockScope lock;
  QueueEvent(e);
}

void TPublicChannel::NoteOff(int32_t key, int32_t release, int32_t slot) {
  const int32_t id = VoiceID(key, slot);
  if (release < 0) ReleaseVoiceRangeNoValue(id, id + 31);
  else ReleaseVoiceRange(id, id + 31, release / 128.0f);
}

void TPublicChannel::SetHeldKeyMode(int32_t mode) {
  if ((mode == 0) == (HeldKeyMode == 0)) return;
  HeldKeyMode = mode;
  if (mode != 0) {
    std::fill(KeyStates, KeyStates + 132, uint8_t(2));
    return;
  }
  for (int32_t k = 0; k < 132; ++k)
    if (KeyStates[k] & 1) LiveNote(k, -64);
}

void TPublicChannel::LiveNote(int32_t noteWord, int32_t velocity) {
  int32_t packed = kDefaultNoteBytes;
  int32_t release = 64, colour = 0;
  const bool off = velocity < 1;
  // The synthetic note-off of held-key mode 1 passes the held-key step.
  const bool synthetic = noteWord >= 0 && velocity == static_cast<int32_t>(0x80000001u);
  if (noteWord < 0) {
    if (off) release = -velocity;
    else packed = WithByte(packed, 1, velocity);
    colour = (noteWord >> 16) & 0xFF;
    noteWord &= 0x7FFFFFFF;
  } else if (!synthetic) {
    // Played notes go through the Settings dialog's velocity links.
    const TKbVelTo& link = KbVelTo[off ? 1 : 0];
    if (link.Target > 0) {
      const int32_t v = LinkedVelocity(link, off ? -velocity : velocity);
      if (off) release = v;
      else {
        static constexpr int kTargetByte[5] = {1, 1, 0, 2, 3};
        packed = WithByte(packed, kTargetByte[std::min(link.Target, 4)], v);
      }
    }
  }
  const int32_t key = noteWord & ~0x00FF0000 & ~0x40000000;
  // A note only to be played is neither step-edited, held nor recorded.
  const bool playOnly = (noteWord & 0x40000000) != 0;
  const int32_t second = (colour << 24) | (release << 16) | 120;
  if (!playOnly && StepEditing && !synthetic) StepEditLiveNote(this, key, off, release, second, packed);
  if (!playOnly && HeldKeyMode > 0 && key >= 0 && key < 132) {
    if (HeldKeyMode == 1) {
      if (!off && KeyStates[key] != 2) LiveNote(key, static_cast<int32_t>(0x80000001u));
      if (!synthetic) {
        KeyStates[key] = off ? 1 : 0;
        if (off) return;
      }
    } else if (!off) {
      KeyStates[key] = 0;
    } else if (KeyStates[key] != 0) {
      KeyStates[key] = 1;
      return;
    }
  }
  if (!playOnly && !synthetic) RecordLiveNote(this, key, off, release, second, packed);
  if (off) NoteOff(key, synthetic ? -1 : release, -1);
  else NoteOn(key, packed, colour, -1);
}

void TPublicChannel::MidiNote(int32_t key, int32_t velocity, int32_t slot) {
  const int32_t packed = WithByte(kDefaultNoteBytes, 1, std::min(velocity, 255));
  if (AutomationRecording && RecordedNotes) {
    TSongLockScope song;
    UpdateRecordOffset();
    const int32_t id = HolderID() + 0x4000;
    if (velocity > 0) RecordedNotes->AddNoteFields(CurrentRecordPosition(), id, kHeldLength, key, 0x400078u, static_cast<uint32_t>(packed));
    else RecordedNotes->CloseHeldNote(CurrentRecordPosition(), id, 0, key, static_cast<uint8_t>(std::min(-velocity, 255)), MinNoteLength);
  }
  if (velocity > 0) NoteOn(key, packed, 0, slot);
  else NoteOff(key, -velocity, slot);
}

void TPublicChannel::PreviewRootNoteOn() { NoteOn(Sample ? Sample->RootNote : 60, kDefaultNoteBytes, 0, -1); }
void TPublicChannel::PreviewRootNoteOff() { NoteOff(Sample ? Sample->RootNote : 60, -1, -1); }

void PlayChannelPreviewNote(TChannel* channel, int32_t length) {
  if (!channel) return;
  int32_t key = channel->Sample ? channel->Sample->RootNote : 60;
  if (channel->Kind == ckVorn7 || channel->Kind == ckPlugin || channel->Kind == ckLayer) {
    static const int32_t kOffsets[7] = {-5, -3, -1, 0, 2, 4, 5};
    const uint32_t pick = GlobalRandom ? GlobalRandom->Next() % 7 : 3;
    key = std::clamp(key + kOffsets[pick], 0, 131);
  }
  ReleasePluginVoices(channel);
  QueueChannelNote(channel, 0, 0, length < 0 ? TicksPerBeat * 12 : length, key, 1.0f);
}

void TPublicChannel::PlayPatternNote(int32_t startTick, const TNoteEvent& n, int32_t source) {
  TQueuedNote e{};
  e.Channel = this;
  e.Source = source;
  e.Start = startTick + TimeShiftLength;
  NoteEventToQueued(n, e);
  e.Flags |= 0x400000;
  const int32_t length = n.Length;
  if ((n.Flags & 0x0F) == 8) {
    e.End = n.Length;  // a slide target: the third word is the target's end
    e.VoiceID = kNoVoiceID;
    e.MatchID = 0;
  } else {
    e.End = length == 0 ? kOpenUntilNoteOff : startTick + TimeShiftLength + length;
    if (!CutGroupVoiceIDs(this, e)) {
      e.VoiceID = CutGroup * 32;
      e.MatchID = CutByGroup == CutGroup && length > 0 ? 0 : CutByGroup * 32;
    }
  }
  TMixerLockScope lock;
  if (e.Start != EngineTick || e.VoiceID == kNoVoiceID) QueueEvent(e);
  else StartVoice(e);
}

void ReleaseLiveNotes(TPublicChannel* c) {
  if (!c) return;
  {
    TSongLockScope song;
    const int32_t id = c->HolderID() + 0x4000;
    auto closeAll = [&](TNoteRecChannel* notes, int32_t position) { notes->CloseHeldNotes(position, id, 64, MinNoteLength); };
    if (AutomationRecording && RecordedNotes && RecordedNotes->Count > 0) {
      UpdateRecordOffset();
      closeAll(RecordedNotes, CurrentRecordPosition());
    }
    if (PlayedNotes) closeAll(PlayedNotes, EngineTick);
  }
  ReleaseVoiceRangeNoValue(c->VoiceID(127, -1), c->VoiceID(0, -1) + 31);
}

bool TPublicChannel::SetSelected(bool on) {
  const bool was = Selected != 0;
  Selected = on && InShownGroup(this);
  if (was && !Selected) ReleaseLiveNotes(this);
  return Selected != 0;
}

// ---- Layer slots and arpeggios -----------------------------------------------------------

namespace {
// Arpeggio settings as the table uses them: octaves 0..6, repeats 1..6 (project values are
// not checked on reading).
int32_t ArpRangeOf(const TChannel* c) { return std::clamp(c->Block.ArpRange, 0, 6); }
int32_t ArpRepeatOf(const TChannel* c) { return std::clamp(c->Block.ArpRepeat, 1, 6); }
// Automatic chords of up to this many held notes build their tables without allocating.
constexpr int32_t kArpHeldReserve = 16;
}  // namespace

void MarkLayerSlotDirty(TChannel* c, int32_t slot) {
  if (slot < 0 || slot >= kNoteLayers) return;
  c->Layers[slot].Rebuild = true;
  // The table is built on the audio thread: room for the largest table of the settings is
  // made here, beside the settings change.
  if (c->Block.ArpDirection != 0) {
    size_t notes = kArpHeldReserve;
    for (const auto& chord : ChordTable) notes = std::max(notes, chord.size() + 1);
    const size_t entries = 2 * static_cast<size_t>(std::max(1, ArpRangeOf(c)) * ArpRepeatOf(c)) * notes;
    if (c->Layers[slot].ArpTable.capacity() < entries) c->Layers[slot].ArpTable.reserve(entries);
  }
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    TMixVoice* v = VoicePool[i];
    if (v->Channel == c && v->Layer == slot && v->NextStep != kNoTick) v->Restart = true;
  }
}

void BuildArpTable(TChannel* c, int32_t slot) {
  TChannelLayer& l = c->Layers[slot];
  l.ArpTable.clear();
  int32_t q = 1;
  l.ChordInUse = c->Block.ArpChord;
  const std::vector<int32_t>* chord = nullptr;
  // A chord beyond the table plays as automatic.
  if (l.ChordInUse > 0 && l.ChordInUse - 1 >= static_cast<int32_t>(ChordTable.size())) l.ChordInUse = -1;
  if (l.ChordInUse > 0) {
    chord = &ChordTable[static_cast<size_t>(l.ChordInUse - 1)];
  } else if (l.ChordInUse < 0) {
    q = static_cast<int32_t>(l.Held.size());
    if (q == 0) {
      l.ChordInUse = 1;
      // Without a held note and without a table the root plays alone.
      if (!ChordTable.empty()) chord = &ChordTable[0];
    }
  }
  if (chord) q = static_cast<int32_t>(chord->size()) + 1;
  q = std::max(q, 1);
  const int32_t n = q;
  q *= ArpRepeatOf(c);
  const int32_t range = ArpRangeOf(c), dir = c->Block.ArpDirection;
  const int32_t d = std::max(1, range) * q;
  int32_t e = d;
  if (d >= 2 && dir == 3) e = 2 * d - 2;
  else if (d >= 2 && dir == 4) e = 2 * d;
  for (int32_t i = 0; i < e; ++i) {
    int32_t g = i;
    if (d > 1) {
      if (dir == 2) g = d - 1 - i;
      else if (dir == 3 && i >= d) g = 2 * d - i - 2;
      else if (dir == 4 && i >= d) g = 2 * d - i - 1;
    }
    int32_t o = g / q;
    const int32_t r = g % q;
    int32_t k = r % n;
    if (range == 0) {
      k = std::min(k, 5);
      o += k;
    }
    std::array<float, 5> entry{0, 1, 0, 0, 0};
    if (chord) {
      for (int32_t j = 0; j < k && j < static_cast<int32_t>(chord->size()); ++j) entry[2] += (*chord)[static_cast<size_t>(j)] * 100.0f;
    } else if (k < static_cast<int32_t>(l.Held.size())) {
      std::copy(l.Held[static_cast<size_t>(k)]->StartParams, l.Held[static_cast<size_t>(k)]->StartParams + 5, entry.begin());
    }
    entry[2] += o * 1200.0f;
    l.ArpTable.push_back(entry);
  }
  l.Rebuild = false;
}

}  // namespace kw
