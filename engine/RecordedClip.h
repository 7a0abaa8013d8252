// The channel a finished disk recording becomes in song mode: made from the program's audio
// track template, routed where the recorded track sends, the file loaded, in the "Audio"
// group. The playlist places its clip (the model hooks' CreateRecordedClip).
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TPublicChannel;

// Null when no channel could be added or the file did not load (the channel is removed).
TPublicChannel* AddRecordedClipChannel(int32_t track, const std::string& fileName);

}  // namespace kw
