// Replays a fuzz target over every file of a corpus folder, so the normal test run checks
// the damaged inputs under the sanitizers without libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/LayerUnits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  unsetenv("DISPLAY");  // replays stay headless whatever desktop started them
  // --shard=I/N replays every Nth input from the Ith of the sorted list, so a large corpus can
  // be spread over several tests.
  size_t shard = 0, shards = 1;
  int first = 1;
  if (argc > 1 && std::strncmp(argv[1], "--shard=", 8) == 0) {
    if (std::sscanf(argv[1] + 8, "%zu/%zu", &shard, &shards) != 2 || shards == 0 || shard >= shards) {
      std::fprintf(stderr, "bad shard %s\n", argv[1]);
      return 2;
    }
    first = 2;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--shard=I/N] corpus-folder...\n", argv[0]);
    return 2;
  }
  if (!kw::test::InitializeLayerUnits()) return 1;
  std::vector<std::filesystem::path> inputs;
  for (int i = first; i < argc; ++i) {
    std::filesystem::path dir(argv[i]);
    if (!std::filesystem::exists(dir)) {
      std::fprintf(stderr, "no corpus at %s\n", argv[i]);
      return 1;
    }
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  size_t count = 0;
  for (size_t i = shard; i < inputs.size(); i += shards) {
    std::ifstream in(inputs[i], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++count;
  }
  std::printf("replayed %zu inputs\n", count);
  return count > 0 ? 0 : 1;
}
