// Fuzz target of the generic mapping files: any bytes as a port's own file and as a controller
// type's preset file, read into the mapping, resolved and written back to another folder.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/HostGlobals.h"
#include "midi/GenericMidiMapping.h"

namespace {

using namespace kw;

void WriteMappingInput(const std::string& file, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root =
      (std::filesystem::temp_directory_path() / ("kw_mapping_fuzz_" + std::to_string(::getpid()))).string() + "/";
  const std::string previous = ProgramFolders.Mapping;
  ProgramFolders.Mapping = root + "in/";
  WriteMappingInput(root + "in/Generic/local/Port 3.kwmapping", data, size);
  WriteMappingInput(root + "in/Generic/controller presets/Novation Launchpad.kwmapping", data, size);
  ReloadGenericMapping(true);
  for (int32_t number : {0, 7, 256})
    for (int32_t channel : {0, 15}) MappingTargetOfKey(number + channel * 65536 + 4 * 4194304);
  SaveMappingFiles(root + "out/");
  FreeGenericMapping();
  ProgramFolders.Mapping = previous;
  std::filesystem::remove_all(root);
  return 0;
}
