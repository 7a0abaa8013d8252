// Keyboards and small controllers whose extra buttons and wheels run fixed actions: transport
// commands, tempo nudges, selection steps, or numbered virtual buttons and encoders for the
// user's links. Everything a class does not map takes the generic device's path, so every
// other control stays free for the links.
#pragma once

#include <cstdint>

#include "midi/MIDIInDevice.h"

namespace kw {

class TMIDIInDevice_TascamUS428 : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

// Both DJ consoles: pairs of buttons as one encoder, a pitch wheel for the tempo nudge and a
// shuttle that winds the song position.
class TMIDIInDevice_DJConsoleMK1 : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;

 protected:
  // Virtual buttons, absolute pair, fine encoders, nudge wheel and shuttle of the model.
  virtual bool IsButton(int32_t cc) const { return cc >= 13 && cc <= 18; }
  virtual bool IsAbsolute(int32_t cc) const { return cc == 41 || cc == 42; }
  virtual int32_t AbsoluteNorm(int32_t v) const;
  virtual bool IsEncoder(int32_t cc) const { return cc >= 43 && cc <= 46; }
  virtual bool IsFineEncoder(int32_t cc) const { return cc == 45 || cc == 46; }
  virtual int32_t NudgeNumber() const { return 47; }
  virtual int32_t ShuttleNumber() const { return 48; }
};

class TMIDIInDevice_DJConsoleMK2 : public TMIDIInDevice_DJConsoleMK1 {
 protected:
  bool IsButton(int32_t cc) const override;
  bool IsAbsolute(int32_t cc) const override { return cc == 50 || cc == 51; }
  int32_t AbsoluteNorm(int32_t v) const override;
  bool IsEncoder(int32_t cc) const override { return cc >= 52 && cc <= 55; }
  bool IsFineEncoder(int32_t cc) const override { return IsEncoder(cc); }
  int32_t NudgeNumber() const override { return 57; }
  int32_t ShuttleNumber() const override { return 40; }
};

class TMIDIInDevice_PhotonX25 : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

class TMIDIInDevice_CMEUF : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

// Channel 14 is the program's own: note and controller numbers are command numbers.
class TMIDIInDevice_nanoKONTROL : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
};

class TMIDIInDevice_nanoKEY : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

// A mixer surface whose MIDI channels 1..3 act as layers, with a jog wheel and a marker
// wheel.
class TMIDIInDevice_MixFree : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;

  int32_t MarkerMode = 0;  // 0 jump, 1 select
  bool FreeJog = false;
  double FineFactor = 1.0;

 private:
  void HandleNote(TControllerMsg& msg);
};

class TMIDIInDevice_CakewalkA : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

class TMIDIInDevice_Oxygen : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

class TMIDIInDevice_Kontrolux : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

class TMIDIInDevice_Launchkey : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

// Buttons are notes and cursor keys controllers on channel 15; the buttons light in colours.
class TMIDIInDevice_LaunchControl : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;

 private:
  void SendLight(uint8_t note, uint8_t velocity, size_t slot);
};

class TMIDIInDevice_KeyPad : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
};

}  // namespace kw
