#include "platform/LargeBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace kw {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// Smaller blocks gain nothing from large pages.
constexpr size_t kLargeBlockMin = size_t(8) << 20;

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
  if (bytes < kLargeBlockMin) return std::malloc(bytes > 0 ? bytes : 1);
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void* ResizeLargeBlock(void* block, size_t bytes) {
  void* p = std::realloc(block, bytes > 0 ? bytes : 1);
  if (p) AdviseLargePages(p, bytes);
  return p;
}

void AdviseLargePages(void* address, size_t bytes) {
  if (!address || bytes < kLargeBlockMin) return;
  // Only whole large pages inside the block can be marked.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(address) + kLargePage - 1) / kLargePage * kLargePage;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) / kLargePage * kLargePage;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void AdviseSequentialRead(const void* address, size_t bytes) {
  if (!address || bytes == 0) return;
  const uintptr_t page = PageSize();
  const uintptr_t first = reinterpret_cast<uintptr_t>(address) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(address) + bytes;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_SEQUENTIAL);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_WILLNEED);
}

}  // namespace kw
