// A surface without displays on the loopback ports: what it hands to the links, the commands
// it offers and the main-window buttons and tempo nudges it presses are recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "midi/SurfaceFixture.h"
#include "engine/SongTransport.h"
#include "song/ModelSwitches.h"

namespace kw::test {

// The links take every message and keep it.
class TRecordedLinks : public TMIDIControllerFamily {
 public:
  void ApplyLinks(TMIDIInDevice&, TControllerMsg& msg) override {
    Got.push_back(msg);
    msg.Result = 1;
  }
  std::vector<TControllerMsg> Got;
};

class TButtonHooks : public TSurfaceTransportHooks {
 public:
  // The step-edit button's state follows (the buttons that read it).
  void ToggleModeButton(int32_t button) override {
    Toggled.push_back(button);
    if (button == 4) StepEditing = !StepEditing;
  }
  void SetTempoNudge(double factor) override {
    Nudges.push_back(factor);
    TTransportHooks::SetTempoNudge(factor);
  }
  void SelectChannelRelative(int32_t delta) override { ChannelSteps.push_back(delta); }
  bool RecordButtonDown() override { return RecordDown; }
  bool SongPositionSlider(int32_t& position, int32_t& start, int32_t& end) override {
    position = SliderPosition;
    start = SliderStart;
    end = SliderEnd;
    return SliderEnd > SliderStart;
  }
  int32_t MixerVolumePosition(int32_t track) override { return VolumePosition; }
  std::string AddAutoMarker(const std::string& name) override { return AutoMarker ? AutoMarker(name) : std::string(); }
  std::function<std::string(const std::string&)> AutoMarker;
  int32_t SliderPosition = 0, SliderStart = 0, SliderEnd = 0;
  int32_t VolumePosition = -1;
  std::vector<int32_t> Toggled;
  std::vector<double> Nudges;
  std::vector<int32_t> ChannelSteps;
  bool RecordDown = false;
};

class MappedSurfaceFixture : public SurfaceFixture {
 protected:
  void OpenMapped(int32_t type, const std::string& name) {
    OpenSurface(type, name);
    Install();
    Take();
  }
  // The recording links and hooks in place of the fixture's.
  void Install() {
    SetMIDIControllers(&Links);
    SetTransportHooks(&Buttons);
  }
  // The same ports listed again as a surface of another type.
  void Retype(int32_t type, const std::string& name) {
    LinkSurface(Ports, type, name + " A", name + " B");
    Take();
  }
  void TearDown() override {
    SurfaceFixture::TearDown();
    StepEditing = false;
    TempoNudge = 1.0;
  }
  void Cc(uint8_t cc, uint8_t v, uint8_t channel = 0) { Play({uint8_t(0xB0 | channel), cc, v}); }
  // The messages the links took since the last call.
  std::vector<TControllerMsg> Linked() {
    std::vector<TControllerMsg> got;
    got.swap(Links.Got);
    return got;
  }
  std::vector<std::pair<int32_t, int32_t>> Commands() {
    std::vector<std::pair<int32_t, int32_t>> got;
    got.swap(Buttons.Commands);
    return got;
  }
  std::vector<double> Nudges() {
    std::vector<double> got;
    got.swap(Buttons.Nudges);
    return got;
  }
  TMIDIInDevice& Device() { return *MIDIInDevices.at(0); }
  TRecordedLinks Links;
  TButtonHooks Buttons;
};

}  // namespace kw::test
