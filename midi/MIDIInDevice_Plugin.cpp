#include "midi/MIDIInDevice_Plugin.h"

namespace kw {

TMIDIInDevice_Plugin* PluginInDevice = nullptr;

}  // namespace kw
