// A channel of the song's channel list: the channel with its index (and so its HolderID),
// its filter group, step grid, colours, the clip flag and the held-key states of live input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Channel.h"

namespace kw {

class TSSGrid;
class TVelMap;
struct TNoteEvent;

class TPublicChannel : public TChannel {
 public:
  TPublicChannel();
  ~TPublicChannel() override;
  int32_t HolderID() const override { return Index << 16; }
  void SetIndex(int32_t index) { Index = index; }
  int32_t ListIndex() const override { return Index; }

  // Clip flag off, the channel's events of its synthesizer and articulator ranges deleted,
  // then the contents.
  void ClearContents() override;
  // A new kind: contents cleared, the kind's objects made and its defaults applied; the
  // same kind changes nothing but the kind lists.
  void SetKind(int32_t kind, bool rename) override;
  void UpdatePitch() override;
  void SetStretchTime(int32_t time, bool refresh) override;
  bool RecalcAll() override;
  bool AcceptsSamples() const override;
  // Synthesizer presets (".vn7": the channel becomes a synthesizer), step presets (".tpr"),
  // scores and MIDI files first; then the common load (the file goes first in the recent
  // files unless a project is loading, the project is marked modified).
  bool LoadFile(const std::string& fileName, int32_t mode) override;
  // The tempo question for the channel's sample as an undo step; the stretch length follows.
  void DetectTempo();
  void SampleChanged() override;
  void NoteStarted() override { ActivityLevel = 1.0f; }
  int32_t VoiceID(int32_t note, int32_t slot) const override {
    return -(0x33000 + 0x11000 * Index + 4096 * slot + 32 * note);
  }
  void AddSoundingNotes(int32_t n) override { __atomic_fetch_add(&SoundingNotes, n, __ATOMIC_RELAXED); }
  // A new name is told to the host (the channel list changed).
  void SetName(const std::string& name) override;
  void SetColor(uint32_t colour) override;
  // A random muted colour, as new channels get.
  void RandomChannelColor();
  TSSGrid* Grid() const { return StepGrid.get(); }
  // The channel makes audio of its own.
  bool OutputsAudio() const;

  // Recalculations the event-ID dispatch asks for after a setting changed.
  virtual void RecalcVolume();
  virtual void RecalcPanning();
  virtual void RecalcSoundSettings();
  virtual void RecalcTimings();
  virtual void RecalcTracking();
  virtual void RecalcLayerWeights();
  // The 16 arpeggiator states are marked changed.
  virtual void ArpStatesChanged();
  // Releases the channel's voices (those not held by live input).
  virtual void ReleaseVoices();

  // ---- Notes (live input, previews and patterns).
  void NoteOn(int32_t key, int32_t packed, int32_t flags, int32_t slot);
  virtual void NoteOff(int32_t key, int32_t release, int32_t slot);
  // Velocity <= 0 is a note off whose magnitude is the release.
  virtual void LiveNote(int32_t noteWord, int32_t velocity);
  // The hold pedal: 0 up, 1 hold, 2 sostenuto; nothing when the on/off state stays.
  virtual void SetHoldPedal(int32_t state);
  // The enable button set up or down; with click its handler applies it (the channel plays
  // while the button is down).
  void SetEnableButtonDown(bool down, bool click);
  void MidiNote(int32_t key, int32_t velocity, int32_t slot);
  void PlayPatternNote(int32_t startTick, const TNoteEvent& note, int32_t source);
  void PreviewRootNoteOn();
  void PreviewRootNoteOff();
  void SetHeldKeyMode(int32_t mode);
  // Selected := on and in the shown group; live notes released when it was deselected.
  bool SetSelected(bool on);
  void SetFilterGroup(int32_t group) { FilterGroup = group; }
  // Solo across the channels (of the same filter group with sameGroup).
  void ToggleSolo(bool sameGroup);
  // The name dialog at a screen point (name, colour, icon); false when cancelled.
  using TChannel::RenameDialog;
  bool RenameDialog(int x, int y);
  // The piano roll of the channel's notes (editor key HolderID + 0x4000): opened or closed
  // (false when no window did either), shown, or looked for.
  bool TogglePianoRoll();
  void ShowPianoRoll();
  bool IsPianoRollOpen() const;
  int32_t PianoRollKey() const { return HolderID() + 0x4000; }

  int32_t Index = 0;
  int32_t FilterGroup = 0;
  int32_t SoundingNotes = 0;      // notes shown as playing (locked adds from the voices)
  int32_t PianoRollViews = 0;     // piano roll windows showing the channel's notes
  float ActivityLevel = 0;
  uint32_t LightColor = 0, PaleColor = 0;
  int32_t HeldKeyMode = 0;
  int32_t HoldPedal = 0;
  uint8_t KeyStates[132];         // 2 untouched since the mode was set, 0 down, 1 held
  uint8_t ClipChannel = 0;        // an audio or automation clip source
  // The channel's notes in the pattern the step grids show: count, lowest and highest key.
  int32_t PatNoteCount = 0, PatLowKey = 131, PatHighKey = 0;
  std::unique_ptr<TSSGrid> StepGrid;

 protected:
  // A plugin a project names that is not installed keeps the channel's kind (the holder
  // keeps its state for the next save); otherwise the channel becomes a sampler.
  void PluginLoadFailed() override;
};

// The default colour of a channel kind (red in the low byte).
uint32_t ChannelKindColour(int32_t kind);
// The colour made fit for a channel: saturation at most 0.45, lightness 0.18..0.52.
uint32_t NormalizeChannelColor(uint32_t colour);
// A mixer track without a user name takes the channel's icon, a colour of the channel's hue
// as bright as the default track colour, and the channel's name.
void LinkMixerTrackLook(const TPublicChannel* channel, int32_t track);
// Releases the live notes (slot -1) of a channel.
void ReleaseLiveNotes(TPublicChannel* channel);
// The channel plays its root key (synthesizers, plugins and layers a few semitones about it,
// so repeated previews do not all sound alike) for length ticks; a negative length is 12 beats.
void PlayChannelPreviewNote(TChannel* channel, int32_t length);

// Where a live note's velocity goes: index 0 the note-on velocity, 1 the release velocity.
// Target 0 or below: nowhere (the note keeps the default byte, the release 64); 1 the velocity,
// 2 the pan (for a release: the release itself), 3 mod X, 4 mod Y. The played value (0..128)
// goes through the curve (null: the straight line) and is scaled to the target's range.
struct TKbVelTo {
  int32_t Target = 0;
  TVelMap* Curve = nullptr;
};
constexpr int32_t kVelToNone = -1, kVelToVelocity = 1, kVelToPan = 2, kVelToRelease = 2, kVelToModX = 3,
                  kVelToModY = 4;
// The Settings dialog sets the targets, the main window lends the curves.
extern TKbVelTo KbVelTo[2];

}  // namespace kw
