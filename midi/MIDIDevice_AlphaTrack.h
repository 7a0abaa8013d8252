// A one-strip surface with a two-line display: a touch fader, three touch-sensitive encoders
// and REC/SOLO/MUTE for the selected mixer track, five modes for the encoders, transport
// buttons and a touch strip that nudges the tempo, shuttles or jogs. Buttons are notes on
// channel 1, the fader pitch bend on channel 1 and the strip pitch bend on channel 10. The
// display helpers here serve the transport remote of the same maker too.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "midi/MIDIInDevice.h"

namespace kw {

constexpr int32_t kAlphaTrackType = 16;

class TMIDIInDevice_AlphaTrack : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnSongPos() override;

  // Both lines; only the changed spans go out.
  void ShowLines(const std::string& line1, const std::string& line2);
  void SendFader();
  void SendLeds();

  std::array<std::string, 2> DisplayCache;
  bool Shift = false;
  bool FaderTouched = false;
  int32_t StripMode = 0;  // 0 idle, 1 nudge, 2 shuttle; negative with shift: jog
  int32_t StripOrigin = kNoStripOrigin;
  int32_t Mode = 0;       // 0 pan, 1 sends, 2 EQ, 3 free knobs, 4 navigation

  static constexpr int32_t kNoStripOrigin = 0x7FFFFFFF;

 private:
  // The event an encoder turns in modes 0..2, -1 none; its name, reset value (-1 none), step.
  int32_t EncoderTarget(int32_t k, std::string& name, int32_t& reset, double& step) const;
  void HandleNoteOn(TControllerMsg& msg);
  bool HandleWindowNote(TControllerMsg& msg, bool pressed);
  void HandleEncoderButton(TControllerMsg& msg, int32_t k, bool touch, bool pressed);
  void HandleEncoder(TControllerMsg& msg);
  void HandleStrip(TControllerMsg& msg, int32_t m);
  void ShowTargetValue(const std::string& name);
};

// ---- What the display surfaces share

// Two display lines of width characters each, the second from position width: the changed
// spans of both, UTF-8 shown in the display's character set.
void SurfaceShowTwoLines(TMIDIInDevice& device, const uint8_t header[6], int32_t width,
                         std::array<std::string, 2>& cache, const std::string& line1, const std::string& line2);

// The song position as the main window's display shows it.
std::string SurfacePositionText();
// A tick position as bar:step:tick.
std::string SurfaceTickText(int32_t ticks);
// Kind 0 channels, 1 mixer tracks, 2 patterns (as SelectionStep): the label and the selected one's name.
std::string SurfaceSelectionLabel(int32_t kind);
std::string SurfaceSelectionName(int32_t kind);
// The song-position slider's fraction 0..1; false without a slider.
bool SurfaceSliderFraction(double& fraction);
// Undo (back: one level further back): the display's two lines.
void SurfaceUndo(bool back, std::string& line1, std::string& line2);
// REC (0), SOLO (8) and MUTE (16) of the selected mixer track; false for other notes.
bool SurfaceTrackButton(TControllerMsg& msg, bool pressed, bool shift);
// The active editor's time selection as two lines: prefix + start, to + end once one exists.
bool SurfaceSelectionLines(const std::string& prefix, const std::string& to, std::string& line1, std::string& line2);

}  // namespace kw
