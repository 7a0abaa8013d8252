// The long test file the drawing benchmarks share: 10 minutes of stereo 44.1 kHz 16-bit
// audio (220 Hz and 1330 Hz sines at half level) made once per run by sox in the run's
// private temporary folder.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "platform/TempFolder.h"

namespace kwbench {

inline std::string TenMinutesFile() { return kw::RunTempFolder() + "tenminutes.wav"; }

// The file loaded; nullptr when sox could not make it.
inline kw::TWAVSample* TenMinutes() {
  static std::unique_ptr<kw::TWAVSample> sample = [] {
    const std::string file = TenMinutesFile();
    const std::string command = "sox -R -n -r 44100 -b 16 -c 2 '" + file +
                                "' synth 600 sine 220 sine 1330 vol 0.5 2>/dev/null";
    auto s = std::make_unique<kw::TWAVSample>();
    if (std::system(command.c_str()) != 0 || kw::LoadSampleFile(*s, file) != 0) s.reset();
    return s;
  }();
  return sample.get();
}

}  // namespace kwbench
