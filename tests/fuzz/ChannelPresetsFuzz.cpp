// Fuzz target of a channel's preset files: any bytes as a step preset (text lines of "FXID="
// and "Val="), as a synthesizer preset (134 raw bytes) and as the browser's text-file hint
// (plain or rich text).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ChannelLoad.h"
#include "engine/PreviewChannel.h"
#include "engine/PublicChannel.h"
#include "song/SongClock.h"

namespace {

using namespace kw;

std::string WriteInput(const uint8_t* data, size_t size, const char* extension) {
  const std::string name = (std::filesystem::temp_directory_path() /
                            ("kw_preset_fuzz_" + std::to_string(::getpid()) + extension)).string();
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CurrentPattern = 1;
  TPublicChannel channel;
  const std::string steps = WriteInput(data, size, ".tpr");
  LoadStepPreset(channel, steps);
  ShowTextFileHint(steps);
  std::filesystem::remove(steps);
  const std::string preset = WriteInput(data, size, ".vn7");
  channel.Vorn7 = std::make_unique<TVorn7>();
  LoadVorn7Preset(channel, preset);
  std::filesystem::remove(preset);
  return 0;
}
