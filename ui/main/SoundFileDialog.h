// The sound-file dialog's filter: the sound types the channels load, one entry each, then
// "Supported sound file" with all of them; with or without the program's state files.
#pragma once

#include <string>

namespace kw {

std::string SoundFileFilter(bool withStateFiles);

}  // namespace kw
