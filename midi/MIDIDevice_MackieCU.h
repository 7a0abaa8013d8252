// A surface that speaks the Mackie Control protocol becomes a mixer console: eight channel
// strips with touch faders, V-pots with LED rings, REC/SOLO/MUTE/SELECT buttons and names on
// the LCD, a ninth fader for the master volume, a jog wheel whose meaning a held button
// chooses, transport and editing buttons, a two-digit assignment display and a ten-digit
// time-code display. A sixth assignment, free controls, turns every control into a numbered
// virtual controller the user links to any parameter. This file holds the display and the
// feedback; what each control does is MIDIDevice_MackieCUInput.cpp. Everything runs on the
// GUI thread and goes out through the linked output; without one input still acts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "midi/MIDIInDevice.h"

namespace kw {

// The controller type of the surface, and the one class registered for it.
constexpr int32_t kMackieControllerType = 17;

struct TMackieStrip {
  int32_t Track = 0;           // mixer modes: the track (-2 the master strip); free: the free strip
  int32_t Base = 0;            // mixer modes: track << 22; free: its first virtual controller
  int32_t KnobEvent = -1;      // turned by the V-pot
  int32_t KnobPushEvent = -1;  // toggled by pushing the V-pot (effects assignment)
  int32_t ResetEvent = -1;     // set to ResetValue by pushing the V-pot
  int32_t ResetValue = 32768;
  int32_t RingMode = 1;        // 0..3 the ring style; 4 dark and the V-pot inactive
  int32_t RingCentre = -1;     // -1, -2 computed; 0, 1 fixed
  int32_t FaderEvent = -1;
  int32_t MeterPeak = 0;       // the highest level since the last send
  int32_t MeterSent = 0;
  std::string FaderName, KnobName;
  int32_t CacheBase = 0;       // first of its six output-cache slots
  bool MeterZeroSent = false;
  bool Dirty = false;
  bool KnobSwitch = false;     // free controls: the V-pot is held down
};

class TMIDIInDevice_MackieCU : public TMIDIInDevice {
 public:
  // Mixer bank 1, smoothing on, clicking on.
  TMIDIInDevice_MackieCU();

  // ---- The device's notices
  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void OnEventValue(int32_t track) override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnIdle() override;
  void AfterRefresh() override;
  void ShowText(const std::string& text, int32_t ms) override;
  void OnTransport() override;

  // ---- The displays and the feedback
  // Line 0 upper, 1 lower; only the changed span is sent.
  void WriteLcdLine(const std::string& text, int32_t line);
  void ClearLcdCache();
  void SendTimeCode(const std::string& text);
  void SendAssignmentDigits(const std::string& text);
  void BuildNamesLine();
  void SetupDisplay();
  void SetAssignment(int32_t n);
  void SendSelectLeds();
  void SendStrip(int32_t i);
  void BuildStrips();
  void SetBank(int32_t n);
  void SendButtonLeds();
  void SendClickSetting();
  void SendBacklightSaver(int32_t n);
  // The ten time-code characters of the song-position display's values.
  static std::string TimeCodeText(bool showsTime, int32_t a, int32_t b, int32_t c);

  // ---- Input (MIDIDevice_MackieCUInput.cpp)
  // A V-pot turn (delta not 0) or push (delta 0) on strip 0..7.
  void TurnKnob(int32_t strip, int32_t delta, float step);
  // Kind 0 patterns, 1 mixer tracks, 2 channels: the selection steps and shows.
  void JogSelect(int32_t kind, int32_t delta);

  // The current bank: the free bank in free-controls mode, else the mixer bank.
  int32_t Bank() const { return Assignment == kFreeAssignment ? FreeBank : MixerBank; }
  bool FreeControls() const { return Assignment == kFreeAssignment; }

  static constexpr int32_t kFreeAssignment = 5;
  static constexpr int32_t kSmoothingOn = 469;
  static constexpr int32_t kStrips = 9;  // 8 strips and the master
  static constexpr int32_t kFreeStrips = 65;

  std::array<std::string, 2> LcdCache;
  std::string NamesLine;
  std::string Message;
  bool MessagePending = false;
  int32_t MessageCountdown = 0;  // passes before the names come back; -1 messages stay
  std::string TimeCodeCache;
  bool ModifierHeld = false;     // note 84
  int32_t HeldJogButton = 0;
  int32_t MixerBank = 1;
  int32_t FreeBank = 0;
  std::array<TMackieStrip, kStrips> Strips;
  std::array<int16_t, kFreeStrips> FreeSliders{};  // 14-bit positions of the free strips
  bool Clicking = true;
  bool Scrub = false;
  bool Flip = false;
  int32_t MeterMode = 0;    // 0 horizontal, 1 vertical, 2 disabled
  int32_t DisplayMode = 0;  // 1 in free-controls mode, else the meter mode
  int32_t Assignment = 0;   // 0 pan, 1 separation, 2 sends, 3 effects, 4 EQ, 5 free controls
  int32_t Smoothing = kSmoothingOn;
  int32_t MeterMax = 13;
  int32_t ActivityHold = 13;
  int32_t HeldButtons = 0;

 private:
  void SendSysExBody(std::initializer_list<uint8_t> body);
  void SendCachedMsg(uint32_t message, size_t slot);
  void SendMeters();
  void HandleNoteOn(TControllerMsg& msg);
  bool HandleWindowNote(TControllerMsg& msg, bool pressed);
  void HandleController(TControllerMsg& msg);
  void HandlePitchBend(TControllerMsg& msg);
  void RunJog(int32_t delta, const TControllerMsg& msg);
  void ShowValueText(const std::string& name, int32_t event, int32_t ms);
  int32_t FreeKey(int32_t number) const;
  void ApplyFreeControl(TControllerMsg& msg, int32_t number, int32_t value, int32_t mode);
};

// The texts the surface shows.
extern const char* const kMackieAssignmentNames[6];
extern const char* const kMackieMeterModeNames[3];
// A UTF-8 text as the display character set shows it: Windows-1252, letters with marks
// without them, other characters a blank.
std::string DisplayTextOfUtf8(const std::string& text);

}  // namespace kw
