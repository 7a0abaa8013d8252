#include "midi/MIDIControllers.h"

#include <atomic>

namespace kw {

namespace {
TMIDIControllerFamily gDefaults;
std::atomic<TMIDIControllerFamily*> gFamily{&gDefaults};
}  // namespace

bool TMIDIControllerFamily::MatchOutputPort(const TMIDIInDevice& input, const TMIDIOutDevice& output) {
  return !input.Name.empty() && input.Name == output.Name;
}

TMIDIControllerFamily& MIDIControllers() { return *gFamily.load(); }

TMIDIControllerFamily* SetMIDIControllers(TMIDIControllerFamily* family) {
  TMIDIControllerFamily* previous = gFamily.exchange(family ? family : &gDefaults);
  return previous == &gDefaults ? nullptr : previous;
}

TMIDIInDevice_QmRemote::TMIDIInDevice_QmRemote() {
  Kind = kDeviceKindRemote;
  Type = kRemoteClientType;
  Port = 250;
}

}  // namespace kw
