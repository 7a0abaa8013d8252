// How much of a block of memory the process holds already, as the system reports it: a block
// written before is all there, a new one not yet touched has none of its pages.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kw::test {

// The share of the block's pages resident (0..1); -1 when the system cannot say.
inline double ResidentShare(void* block, size_t bytes) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages((bytes + page - 1) / page);
  if (pages.empty() || mincore(block, bytes, pages.data()) != 0) return -1;
  return double(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) / pages.size();
}

}  // namespace kw::test
