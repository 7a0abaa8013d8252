// Controller keyboards whose control port drives the mixer and the transport. The P4 has a
// fader, a data encoder, two rows of eight encoders, transport and mode buttons and a text
// display; it works in a Mixer mode on the selected mixer track and a Knobs mode of five
// pages of tool and free knobs. The Impact sends its controls on channel 16 and shows nothing.
// Set-up messages carry six data bytes and a check byte that brings their sum to 127.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/MIDIInDevice.h"

namespace kw {

constexpr int32_t kPanoramaP4Type = 36;
constexpr int32_t kImpactType = 51;

// The set-up message of six data bytes with its check byte.
std::vector<uint8_t> NektarSetupMessage(std::array<uint8_t, 6> data);

class TMIDIInDevice_PanoramaP4 : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  void RefreshDirty(int32_t flags) override;
  void OnTick(int32_t phase) override;
  void OnIdle() override;
  void AfterRefresh() override;
  void ShowText(const std::string& text, int32_t ms) override;

  // Text of kind to a place of the display: area and position.
  void WriteP4Text(const std::string& text, uint8_t kind, uint8_t position, uint8_t area);
  // The message line, the name line and the mode name, each only when it changed.
  void ShowLines(const std::string& message, const std::string& name, const std::string& mode);
  void SetMode(int32_t m);
  void SetPage(int32_t i);
  void MixerFeedback();
  void SendLeds();
  void SendTime();

  bool Shift = false;
  bool KnobAccel = false;
  int32_t Mode = 0;  // 0 Mixer, 1 Knobs, 3 without display
  std::array<int32_t, 4> Pages{};
  std::array<std::string, 4> Texts;  // time, message line, name line, mode name
  std::array<int32_t, 2> Peaks{};
  int32_t FaderHigh = 0;

 private:
  void HandleControl(TControllerMsg& msg);
  // The link number of a lower encoder on a Knobs page, or its command (below 0 when none).
  void KnobOfPage(int32_t page, int32_t k, int32_t& command, int32_t& link, std::string& name) const;
  int32_t LinkedEvent(int32_t number) const;
  int32_t MixerTarget(std::string& name, double& step) const;
  void SendCachedControl(uint8_t cc, int32_t value, size_t slot);
  void SendControl(uint8_t cc, int32_t value);
};

class TMIDIInDevice_Impact : public TMIDIInDevice {
 public:
  void HandleMessage(TControllerMsg& msg) override;
  void OutputLinked() override;

  bool Shift = false;
};

}  // namespace kw
